// SPDX-License-Identifier: MIT
// The gathering segment writer: whole texts only, written when the next would
// not fit, failures reported.
#include "finsta/segment_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "support/file_size_limit.h"
#include "support/files.h"

namespace relvex {
namespace {

using testing::FileSizeLimit;
using testing::read_file;

// A temporary folder with the output file file_ in it, opened as the run
// opens a new output, and the writer capacity put back after each test.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    file_ = dir_.file("out");
    fd_.reset(::open(file_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    ASSERT_GT(fd_.get(), 0);
  }
  void TearDown() override { segment_writer_capacity = SEGMENT_BUFFER_SIZE; }

  testing::TempDir dir_;
  std::string file_;
  UniqueFd fd_;
};

TEST_F(WriterTest, HoldsWholeTextsUntilTheNextWouldNotFit) {
  segment_writer_capacity = 10;
  SegmentWriter writer(fd_.get());
  ASSERT_EQ(writer.write_segments("AAAA'"), 0);
  ASSERT_EQ(writer.write_segments("BBBB'"), 0);
  EXPECT_EQ(read_file(file_), "") << "10 bytes fit a 10-byte buffer";
  ASSERT_EQ(writer.write_segments("CC'"), 0);
  EXPECT_EQ(read_file(file_), "AAAA'BBBB'") << "written before CC' is held";
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(read_file(file_), "AAAA'BBBB'CC'");
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(read_file(file_), "AAAA'BBBB'CC'") << "a second flush adds nothing";
}

TEST_F(WriterTest, LineFeedBecomesCrLfAndCountsTowardsTheFit) {
  segment_writer_capacity = 6;
  SegmentWriter writer(fd_.get());
  ASSERT_EQ(writer.write_segments("A\nB'"), 0);  // 5 bytes once translated
  EXPECT_EQ(read_file(file_), "");
  ASSERT_EQ(writer.write_segments("C'"), 0);  // 5 + 2 exceeds 6
  EXPECT_EQ(read_file(file_), "A\r\nB'");
  ASSERT_EQ(writer.write_segments("\n\n\n\n'"), 0);  // 9 bytes: fits no buffer
  EXPECT_EQ(read_file(file_), "A\r\nB'C'\r\n\r\n\r\n\r\n'");
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(read_file(file_), "A\r\nB'C'\r\n\r\n\r\n\r\n'");
}

TEST_F(WriterTest, ReferenceCapacityWritesEachTextAtOnce) {
  segment_writer_capacity = 0;
  SegmentWriter writer(fd_.get());
  ASSERT_EQ(writer.write_segments("UNH+1'"), 0);
  EXPECT_EQ(read_file(file_), "UNH+1'");
  ASSERT_EQ(writer.write_segments("RFF+ZZZ:A\nB'"), 0);
  EXPECT_EQ(read_file(file_), "UNH+1'RFF+ZZZ:A\r\nB'");
}

// Text composed in reserved room is taken by the same rules as text given
// to write_segments, whatever the capacity; text never committed is never
// written.
TEST_F(WriterTest, ReservedTextFollowsTheRulesOfWriteSegments) {
  struct Piece {
    std::string_view text;
    bool reserved;  // composed in place rather than given
  };
  const Piece pieces[] = {
      {"AAAA'", true},         {"BBBB'", false}, {"CC'", true}, {"D\nE'", true},
      {"FFFFFFFFFFFF'", true}, {"G'", false},    {"HH'", true},
  };
  for (const std::size_t capacity :
       {std::size_t{0}, std::size_t{6}, std::size_t{10}, SEGMENT_BUFFER_SIZE}) {
    segment_writer_capacity = capacity;
    const std::string given_file = dir_.file("given");
    const std::string reserved_file = dir_.file("reserved");
    UniqueFd given_fd(
        ::open(given_file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    UniqueFd reserved_fd(
        ::open(reserved_file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    ASSERT_GT(given_fd.get(), 0);
    ASSERT_GT(reserved_fd.get(), 0);
    SegmentWriter given(given_fd.get());
    SegmentWriter reserved(reserved_fd.get());
    for (const Piece& piece : pieces) {
      ASSERT_EQ(given.write_segments(piece.text), 0);
      if (piece.reserved) {
        // Room for more than is used, and a reservation dropped unused.
        ASSERT_NE(reserved.reserve(SEGMENT_RESERVE_MAX), nullptr);
        char* room = reserved.reserve(64);
        ASSERT_NE(room, nullptr);
        std::memcpy(room, piece.text.data(), piece.text.size());
        const bool line_feed = piece.text.find('\n') != std::string_view::npos;
        ASSERT_EQ(reserved.commit(piece.text.size(), line_feed), 0);
      } else {
        ASSERT_EQ(reserved.write_segments(piece.text), 0);
      }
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
  EXPECT_EQ(writer.reserve(SEGMENT_RESERVE_MAX + 1), nullptr);
}

TEST_F(WriterTest, MovedWriterKeepsWhatItHeld) {
  std::string memory;
  SegmentWriter writer;
  SegmentWriter source(&memory);
  ASSERT_EQ(source.write_segments("UNB'"), 0);
  writer = std::move(source);
  ASSERT_EQ(writer.write_segments("UNH'"), 0);
  EXPECT_EQ(memory, "");
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(memory, "UNB'UNH'");
}

TEST_F(WriterTest, FailedWriteIsReportedAndSticks) {
  for (const std::size_t capacity : {std::size_t{0}, SEGMENT_BUFFER_SIZE}) {
    segment_writer_capacity = capacity;
    UniqueFd fd(::open("/dev/full", O_WRONLY));
    ASSERT_GT(fd.get(), 0);
    SegmentWriter writer(fd.get());
    // Held text fails when it is written: at once without a buffer, at the
    // flush with one.
    const int taken = writer.write_segments("UNB'");
    const int flushed = writer.flush();
    EXPECT_EQ(capacity == 0 ? taken : flushed, -1) << capacity;
    EXPECT_EQ(writer.error(), ENOSPC) << capacity;
    EXPECT_EQ(writer.write_segments("UNH'"), -1) << capacity;
    EXPECT_EQ(writer.flush(), -1) << capacity;
  }
}

// Over afb120's sink, the writer's full buffers pass through it: after what
// the sink held, in order, whatever the capacity; a failed write sticks in
// both.
TEST_F(WriterTest, OverASinkWhatTheSinkHeldLeavesFirst) {
  for (const std::size_t capacity :
       {std::size_t{0}, std::size_t{6}, SEGMENT_BUFFER_SIZE}) {
    segment_writer_capacity = capacity;
    const std::string file = dir_.file("sink");
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    ASSERT_GT(fd.get(), 0);
    OutputBuffer sink(fd.get());
    ASSERT_EQ(sink.write("UNA'"), 0);
    SegmentWriter writer(&sink);
    ASSERT_EQ(writer.write_segments("UNB'"), 0);
    ASSERT_EQ(writer.write_segments("UNH+1'"), 0);
    ASSERT_EQ(sink.write("-"), 0);  // after what the writer handed on
    ASSERT_EQ(writer.write_segments("A\nB'"), 0);
    ASSERT_EQ(writer.flush(), 0);
    ASSERT_EQ(sink.flush(), 0);
    const std::string handed = capacity == 0   ? "UNA'UNB'UNH+1'-A\r\nB'"
                               : capacity == 6 ? "UNA'UNB'-UNH+1'A\r\nB'"
                                               : "UNA'-UNB'UNH+1'A\r\nB'";
    EXPECT_EQ(read_file(file), handed) << capacity;
  }
  UniqueFd full(::open("/dev/full", O_WRONLY));
  ASSERT_GT(full.get(), 0);
  OutputBuffer sink(full.get());
  SegmentWriter writer(&sink);
  ASSERT_EQ(writer.write_segments("UNB'"), 0);
  EXPECT_EQ(writer.flush(), -1);
  EXPECT_EQ(writer.error(), ENOSPC);
  EXPECT_EQ(writer.write_segments("UNH'"), -1);
  EXPECT_TRUE(sink.failed());
}

TEST_F(WriterTest, ShortWriteIsAFailure) {
  SegmentWriter writer(fd_.get());
  ASSERT_EQ(writer.write_segments("AAAA'BBBB'"), 0);
  {
    FileSizeLimit limit(7);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(writer.flush(), -1);
  }
  EXPECT_EQ(writer.error(), EFBIG);
  EXPECT_EQ(read_file(file_), "AAAA'BB");
}

}  // namespace
}  // namespace relvex
