// The gathering segment writer: whole texts only, written when the next would
// not fit, failures reported; and whole runs whose output, successful or
// failed, is byte for byte what one write per writing step leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "finsta/segment_writer.h"

namespace relvex {
namespace {

// Checks a writer that gathers segment texts in a buffer, first alone and then inside whole
// conversions. The writer tests set segment_writer_capacity where they need a small buffer, write
// short texts, and read the file back between calls to see when bytes leave the buffer. The run
// tests convert generated statements twice, at capacity 0 and at a gathering capacity, and require
// equal results and bytes, also when the statement is bad or the disk refuses data. The capacity
// is a global shared by all of this, so a changed value has to be put back before other code
// relies on the default.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary folder, a file name inside it, and the writer capacity put
// back after each test.
class WriterTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "relvex-writer-XXXXXX";
    // mkdtemp writes the final name into pattern itself, so dir_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Also reached when a test stops at a failed assertion, so a small capacity does not leak into
    // the next test.
    segment_writer_capacity = SEGMENT_BUFFER_SIZE;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(std::string_view name) const {
    return dir_ + "/" + std::string(name);
  }
  // Opens a new output file as the run does.
  UniqueFd create(const std::string& file) const {
    // O_TRUNC matters where a loop reuses a file name: each round starts from an empty file.
    return UniqueFd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
  }

  std::string dir_;
};

TEST_F(WriterTest, HoldsWholeTextsUntilTheNextWouldNotFit) {
  segment_writer_capacity = 10;
  const std::string file = path("out");
  UniqueFd fd = create(file);
  // A failed open gives -1; stopping here keeps the writer from being tried on a bad descriptor.
  ASSERT_GT(fd.get(), 0);
  SegmentWriter writer(fd.get());
  ASSERT_EQ(writer.write_segments("AAAA'"), 0);
  ASSERT_EQ(writer.write_segments("BBBB'"), 0);
  EXPECT_EQ(read_file(file), "") << "10 bytes fit a 10-byte buffer";
  // 10 held bytes plus 3 would make 13, over the capacity of 10, so the held 10 go out first and
  // CC' waits alone.
  ASSERT_EQ(writer.write_segments("CC'"), 0);
  EXPECT_EQ(read_file(file), "AAAA'BBBB'") << "written before CC' is held";
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(read_file(file), "AAAA'BBBB'CC'");
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(read_file(file), "AAAA'BBBB'CC'") << "a second flush adds nothing";
}

TEST_F(WriterTest, LineFeedBecomesCrLfAndCountsTowardsTheFit) {
  segment_writer_capacity = 6;
  const std::string file = path("out");
  UniqueFd fd = create(file);
  ASSERT_GT(fd.get(), 0);
  SegmentWriter writer(fd.get());
  ASSERT_EQ(writer.write_segments("A\nB'"), 0);  // 5 bytes once translated
  EXPECT_EQ(read_file(file), "");
  ASSERT_EQ(writer.write_segments("C'"), 0);  // 5 + 2 exceeds 6
  EXPECT_EQ(read_file(file), "A\r\nB'");
  // Four line feeds become 8 bytes, and the quote makes 9, over the capacity of 6. The held C'
  // must leave first to keep the order, and the long text follows at once without waiting for a
  // flush.
  ASSERT_EQ(writer.write_segments("\n\n\n\n'"), 0);  // 9 bytes: fits no buffer
  EXPECT_EQ(read_file(file), "A\r\nB'C'\r\n\r\n\r\n\r\n'");
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(read_file(file), "A\r\nB'C'\r\n\r\n\r\n\r\n'");
}

TEST_F(WriterTest, ReferenceCapacityWritesEachTextAtOnce) {
  // With no room to hold anything, a text is in the file as soon as write_segments returns.
  segment_writer_capacity = 0;
  const std::string file = path("out");
  UniqueFd fd = create(file);
  ASSERT_GT(fd.get(), 0);
  SegmentWriter writer(fd.get());
  ASSERT_EQ(writer.write_segments("UNH+1'"), 0);
  EXPECT_EQ(read_file(file), "UNH+1'");
  ASSERT_EQ(writer.write_segments("RFF+ZZZ:A\nB'"), 0);
  EXPECT_EQ(read_file(file), "UNH+1'RFF+ZZZ:A\r\nB'");
}

// Text composed in reserved room is taken by the same rules as text given
// to write_segments, whatever the capacity; text never committed is never
// written.
TEST_F(WriterTest, ReservedTextFollowsTheRulesOfWriteSegments) {
  struct Piece {
    std::string_view text;
    bool reserved;  // composed in place rather than given
  };
  // Picked to meet the different rules: at capacity 10 the first two fill the buffer exactly, CC'
  // forces it out, the line feed text counts 5 bytes once translated, and the 13-byte text fits no
  // buffer of 6 or 10.
  const Piece pieces[] = {
      {"AAAA'", true},         {"BBBB'", false}, {"CC'", true}, {"D\nE'", true},
      {"FFFFFFFFFFFF'", true}, {"G'", false},    {"HH'", true},
  };
  for (const std::size_t capacity :
       {std::size_t{0}, std::size_t{6}, std::size_t{10}, SEGMENT_BUFFER_SIZE}) {
    segment_writer_capacity = capacity;
    const std::string given_file = path("given");
    const std::string reserved_file = path("reserved");
    UniqueFd given_fd = create(given_file);
    UniqueFd reserved_fd = create(reserved_file);
    ASSERT_GT(given_fd.get(), 0);
    ASSERT_GT(reserved_fd.get(), 0);
    SegmentWriter given(given_fd.get());
    SegmentWriter reserved(reserved_fd.get());
    // Both writers get the same texts; only the way they are handed over differs.
    for (const Piece& piece : pieces) {
      ASSERT_EQ(given.write_segments(piece.text), 0);
      if (piece.reserved) {
        // Room for more than is used, and a reservation dropped unused.
        ASSERT_NE(reserved.reserve(SEGMENT_RESERVE_MAX), nullptr);
        // Replaces the reservation just dropped. If that one had left anything behind, the two
        // files would differ.
        char* room = reserved.reserve(64);
        ASSERT_NE(room, nullptr);
        std::memcpy(room, piece.text.data(), piece.text.size());
        // commit is told whether the text holds a line feed. The size passed is the untranslated
        // one: 4 for D\nE', which reaches the file as 5 bytes.
        const bool line_feed = piece.text.find('\n') != std::string_view::npos;
        ASSERT_EQ(reserved.commit(piece.text.size(), line_feed), 0);
      } else {
        ASSERT_EQ(reserved.write_segments(piece.text), 0);
      }
      // Compared after each piece, not just at the end, so the moment at which bytes leave the
      // buffer has to agree too.
      EXPECT_EQ(read_file(reserved_file), read_file(given_file))
          << "capacity " << capacity << ", after " << piece.text;
    }
    ASSERT_EQ(given.flush(), 0);
    ASSERT_EQ(reserved.flush(), 0);
    EXPECT_EQ(read_file(reserved_file),
              "AAAA'BBBB'CC'D\r\nE'FFFFFFFFFFFF'G'HH'")
        << "capacity " << capacity;
  }
  std::string memory;
  SegmentWriter writer(&memory);
  // A request above the limit is refused with null, so callers must keep to SEGMENT_RESERVE_MAX or
  // test the pointer.
  EXPECT_EQ(writer.reserve(SEGMENT_RESERVE_MAX + 1), nullptr);
}

TEST_F(WriterTest, MovedWriterKeepsWhatItHeld) {
  std::string memory;
  SegmentWriter writer;
  SegmentWriter source(&memory);
  ASSERT_EQ(source.write_segments("UNB'"), 0);
  // The held UNB' has to move along with the target string; otherwise the final text would lack it
  // or lose its order.
  writer = std::move(source);
  ASSERT_EQ(writer.write_segments("UNH'"), 0);
  EXPECT_EQ(memory, "");
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(memory, "UNB'UNH'");
}

TEST_F(WriterTest, FailedWriteIsReportedAndSticks) {
  for (const std::size_t capacity : {std::size_t{0}, SEGMENT_BUFFER_SIZE}) {
    segment_writer_capacity = capacity;
    // Writes to this Linux device fail with ENOSPC, which stands in for a full disk.
    UniqueFd fd(::open("/dev/full", O_WRONLY));
    ASSERT_GT(fd.get(), 0);
    SegmentWriter writer(fd.get());
    // Held text fails when it is written: at once without a buffer, at the
    // flush with one.
    const int taken = writer.write_segments("UNB'");
    const int flushed = writer.flush();
    EXPECT_EQ(capacity == 0 ? taken : flushed, -1) << capacity;
    EXPECT_EQ(writer.error(), ENOSPC) << capacity;
    // After a failure nothing more is accepted, so a later text cannot land behind a gap.
    EXPECT_EQ(writer.write_segments("UNH'"), -1) << capacity;
    EXPECT_EQ(writer.flush(), -1) << capacity;
  }
}

// A file size limit makes the kernel accept part of a write, then refuse
// the rest with EFBIG: a real short write.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignored, it lets write return EFBIG instead.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Starts from the current limits and lowers only the soft one. The hard limit stays, so the
    // destructor may raise the soft limit again without privileges.
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Puts the limit back before the signal handler, so that no write can exceed the lowered limit
  // while the default action is in force. The limit covers the whole process, so objects of this
  // class belong in a short scope.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the limit and the handler a second time, possibly too early.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

TEST_F(WriterTest, ShortWriteIsAFailure) {
  const std::string file = path("out");
  UniqueFd fd = create(file);
  ASSERT_GT(fd.get(), 0);
  SegmentWriter writer(fd.get());
  ASSERT_EQ(writer.write_segments("AAAA'BBBB'"), 0);
  {
    // Of the 10 held bytes the kernel takes 7, AAAA'BB, and refuses the other 3.
    FileSizeLimit limit(7);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(writer.flush(), -1);
  }
  EXPECT_EQ(writer.error(), EFBIG);
  EXPECT_EQ(read_file(file), "AAAA'BB");
}

// Statements built record by record; columns are 1-based as in the layouts.
using Record = std::string;

// Starts from 120 spaces and overwrites fields in place, so column 3 lands at index 2. A field
// running past column 120 would lengthen the record and shift those after it.
Record record_with(
    std::string_view code,
    std::vector<std::pair<std::size_t, std::string_view>> fields) {
  Record record(120, ' ');
  record.replace(0, 2, code);
  for (const auto& [column, text] : fields) {
    record.replace(column - 1, text.size(), text);
  }
  return record;
}

// The amount is 14 characters, columns 91 to 104, its last one carrying both the final digit and
// the sign.
Record balance(std::string_view code, std::string_view date,
               std::string_view amount) {
  return record_with(code, {{3, "12345"},
                            {12, "00011"},
                            {17, "EUR"},
                            {20, "2"},
                            {22, "00012345678"},
                            {35, date},
                            {91, amount}});
}

// The default amount reads 25000 minor units, which with the 2 decimals set at column 20 is the
// 250.00 found in the output.
Record movement(std::string_view label, std::string_view operation_code = "05",
                std::string_view date = "050324",
                std::string_view amount = "0000000002500{") {
  return record_with("04", {{3, "12345"},
                            {12, "00011"},
                            {17, "EUR"},
                            {20, "2"},
                            {22, "00012345678"},
                            {33, operation_code},
                            {35, date},
                            {43, "060324"},
                            {49, label},
                            {82, "0000001"},
                            {91, amount}});
}

Record complement() {
  return record_with("05", {{35, "050324"}, {46, "LIB"}, {49, "DETAIL"}});
}

// These balances stay the same whatever movements lie between them. Both 2 and 20000 movements are
// expected to give RESULT_OK, so conversion does not depend on the sums agreeing.
const Record OPENING = balance("01", "010324", "0000000100000{");
const Record CLOSING = balance("07", "150324", "0000000095000{");

// An opening balance, `count` movements each with a complement (the one at
// index `odd_at`, if any, replaced by `odd`), and the closing balance.
std::string statement(int count, int odd_at = -1, const Record& odd = {}) {
  // The second label holds the characters that EDIFACT reserves, and the last consists of
  // apostrophes, its segment terminator, so escaping is exercised and output lengths vary from one
  // movement to the next.
  const std::string_view labels[] = {"PAYMENT INVOICE 12", "O'NEIL+CO: RENT?",
                                     "TRANSFER ABROAD",
                                     "''''''''''''''''''"
                                     "'''''''''''''"};
  std::string bytes = OPENING;
  for (int i = 0; i < count; ++i) {
    // The odd record takes the place of a movement and its complement. The index counts from 0: at
    // 15000, exactly 15000 movements come before it. The default of -1 matches none.
    if (i == odd_at) {
      bytes += odd;
      continue;
    }
    bytes += movement(labels[i % 4], i % 2 == 0 ? "05" : "43");
    bytes += complement();
  }
  return bytes + CLOSING;
}

// Fixed, because the time is written into the output and two runs could otherwise differ.
const Timestamp TIME{"20240315140509"};

struct Outcome {
  int result;
  std::uint64_t movements;
  std::string output;
};

// Adds whole conversions to the folder and cleanup of WriterTest. convert() writes the input and
// runs it; the two halves are also separate, so a test can write a large input before it limits
// file sizes.
class GatheredRunTest : public WriterTest {
 protected:
  Outcome convert(const std::string& input_bytes, std::size_t capacity,
                  const std::string& output) {
    write_input(input_bytes);
    return run(capacity, output);
  }
  void write_input(const std::string& input_bytes) {
    std::ofstream(path("in.afb"), std::ios::binary) << input_bytes;
  }
  // Converts the input last written.
  Outcome run(std::size_t capacity, const std::string& output) {
    segment_writer_capacity = capacity;
    const RunReport report =
        convert_statement_at(output.c_str(), path("in.afb").c_str(), TIME);
    // Put back at once, so the capacity applies to this run alone.
    segment_writer_capacity = SEGMENT_BUFFER_SIZE;
    // Reading /dev/full yields zero bytes without end, so its output is reported as empty rather
    // than read.
    return {report.result, report.movements,
            output == "/dev/full" ? "" : read_file(output)};
  }
};

// The capacities compared with the reference (0: one write per step): the
// run's own, and small ones that make the buffer fill many times over.
constexpr std::size_t GATHERING_CAPACITIES[] = {SEGMENT_BUFFER_SIZE, 4096, 100};

struct RunCase {
  std::string name;
  std::string input;
  int result;
};

// Pairs inputs with the result they must give. Failures are placed at the start, after a few
// movements and after thousands, so that some strike while text is held and others long after the
// first buffer was written. Cutting the 3-movement statement at 7 * 120 bytes keeps the opening
// balance and 3 movements with their complements, and drops the closing balance. The bad date has
// a letter O among its digits and the bad amount an X.
std::vector<RunCase> run_cases() {
  return {
      {"small statement", statement(2), RESULT_OK},
      {"no movement", OPENING + CLOSING, RESULT_OK},
      {"20000 movements", statement(20000), RESULT_OK},
      {"label with a line feed", OPENING + movement("LINE\nFEED") + CLOSING,
       RESULT_OK},
      {"empty file", "", RESULT_NO_RECORD},
      {"first record not 01", CLOSING + OPENING, RESULT_BAD_STATEMENT},
      {"no closing balance", statement(3).substr(0, 7 * 120),
       RESULT_BAD_STATEMENT},
      {"03 record after 15000 movements",
       statement(20000, 15000, record_with("03", {})), RESULT_BAD_STATEMENT},
      {"unknown code after 3 movements", statement(5, 3, record_with("0X", {})),
       RESULT_BAD_STATEMENT},
      {"bad amount at movement 12000",
       statement(20000, 12000,
                 movement("BAD AMOUNT", "05", "050324", "00000000025X0{")),
       RESULT_BAD_STATEMENT},
      {"bad date at movement 9000",
       statement(20000, 9000, movement("BAD DATE", "05", "05O324")),
       RESULT_BAD_STATEMENT},
  };
}

TEST_F(GatheredRunTest, OutputIsWhatOneWritePerStepLeaves) {
  for (const RunCase& c : run_cases()) {
    const Outcome reference = convert(c.input, 0, path("reference.edi"));
    // Checked first: if the reference itself gave the wrong result, agreeing with it would prove
    // nothing.
    ASSERT_EQ(reference.result, c.result) << c.name;
    for (const std::size_t capacity : GATHERING_CAPACITIES) {
      const Outcome gathered = convert(c.input, capacity, path("gathered.edi"));
      EXPECT_EQ(gathered.result, reference.result) << c.name << " " << capacity;
      EXPECT_EQ(gathered.movements, reference.movements)
          << c.name << " " << capacity;
      // Compared inside EXPECT_TRUE, with sizes in the message, so a mismatch does not print both
      // whole outputs.
      EXPECT_TRUE(gathered.output == reference.output)
          << c.name << " at capacity " << capacity << ": "
          << gathered.output.size() << " bytes against "
          << reference.output.size();
    }
  }
}

TEST_F(GatheredRunTest, FailedLargeRunEndsAfterTheLastCompleteGroup) {
  // Independent of the reference: the failing record is the 15001st movement
  // place, so 15000 groups precede it, long after the first buffer left.
  const Outcome outcome =
      convert(statement(20000, 15000, record_with("03", {})),
              SEGMENT_BUFFER_SIZE, path("out.edi"));
  ASSERT_EQ(outcome.result, RESULT_BAD_STATEMENT);
  // Many buffers have gone out before the failure. The part still held must be written as well, or
  // the output could not end with group 15000.
  EXPECT_GT(outcome.output.size(), 10 * SEGMENT_BUFFER_SIZE);
  EXPECT_NE(outcome.output.find("SEQ++15000'"), std::string::npos);
  EXPECT_EQ(outcome.output.find("SEQ++15001'"), std::string::npos);
  EXPECT_EQ(outcome.output.find("UNT+"), std::string::npos);
  const std::string_view last_group = "BUS+1:ZZZ+IN:'MOA+348:250.00:EUR'";
  // Guards the subtraction below, which would wrap around on a shorter output.
  ASSERT_GE(outcome.output.size(), last_group.size());
  EXPECT_EQ(outcome.output.substr(outcome.output.size() - last_group.size()),
            last_group);
}

TEST_F(GatheredRunTest, WriteFailureGivesTwoWhateverTheCapacity) {
  // The large statement fills the buffer many times over, so its write fails in the middle of the
  // run and not just at the final flush.
  const std::string inputs[] = {statement(2), statement(20000)};
  for (const std::string& input : inputs) {
    for (const std::size_t capacity : {std::size_t{0}, SEGMENT_BUFFER_SIZE}) {
      const Outcome outcome = convert(input, capacity, "/dev/full");
      EXPECT_EQ(outcome.result, RESULT_BAD_STATEMENT)
          << input.size() << " bytes in, capacity " << capacity;
    }
  }
}

TEST_F(GatheredRunTest, ShortWriteMidRunLeavesTheReferenceBytes) {
  // The limit falls inside the second buffer and inside some segment: both
  // writers stop at the same byte, and both give 2.
  constexpr rlim_t LIMIT = 100'000;
  // Written before the limit applies: 40002 records of 120 bytes make 4800240 bytes, far over it.
  write_input(statement(20000));
  // Declared outside the block so that the outcomes can be checked once the limit is lifted.
  Outcome reference{}, gathered{};
  {
    FileSizeLimit limit(LIMIT);
    ASSERT_TRUE(limit.ok());
    reference = run(0, path("reference.edi"));
    gathered = run(SEGMENT_BUFFER_SIZE, path("gathered.edi"));
  }
  EXPECT_EQ(reference.result, RESULT_BAD_STATEMENT);
  EXPECT_EQ(gathered.result, RESULT_BAD_STATEMENT);
  // Shows that the limit was really reached; two equal but shorter outputs would not test a short
  // write.
  EXPECT_EQ(reference.output.size(), LIMIT);
  EXPECT_TRUE(gathered.output == reference.output);
}

TEST_F(GatheredRunTest, LabelLineFeedReachesTheFileAsCrLf) {
  const Outcome outcome = convert(OPENING + movement("LINE\nFEED") + CLOSING,
                                  SEGMENT_BUFFER_SIZE, path("out.edi"));
  ASSERT_EQ(outcome.result, RESULT_OK);
  EXPECT_NE(outcome.output.find("'RFF+ZZZ:LINE\r\nFEED'"), std::string::npos)
      << outcome.output;
}

TEST_F(GatheredRunTest, InMemoryRunMatchesTheFile) {
  // A failing statement, so the comparison covers the partial output left by a run that stops
  // early.
  const std::string input = statement(20000, 15000, record_with("03", {}));
  const Outcome from_file = convert(input, 0, path("reference.edi"));
  std::string memory;
  const RunReport report = convert_statement_in_memory(input, &memory, TIME);
  EXPECT_EQ(report.result, from_file.result);
  EXPECT_TRUE(memory == from_file.output)
      << memory.size() << " bytes against " << from_file.output.size();
}

}  // namespace
}  // namespace relvex
