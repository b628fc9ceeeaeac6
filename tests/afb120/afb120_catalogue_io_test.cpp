// SPDX-License-Identifier: MIT
// The hostile catalogue of afb120, continued: a run signalled while it
// writes OUT, an OUT that is a redirected standard output, a FIFO, a socket
// or a device, a run with few descriptors, and a pipe that never ends. Each
// case checks the exit status, the whole of standard error and standard
// output, what OUT holds (or what its reader got) afterwards, that no
// temporary file is left, and that the input keeps its bytes, mode and inode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/output_file.h"
#include "support/cli_run.h"
#include "support/files.h"
#include "support/worked_example.h"

namespace afb120 {
namespace {

namespace fs = std::filesystem;
using relvex::testing::CliOptions;
using relvex::testing::CliRun;
using relvex::testing::read_file;
using relvex::testing::run_program;
using relvex::testing::TempDir;
using relvex::testing::write_file;

constexpr const char* OLD_CONTENT = "previous content, left alone\n";
constexpr const char* FINSTA_TIME = "20240315140509";
constexpr const char* CAMT_TIME = "20260117063000";
constexpr unsigned OLD_MODE = 0640;

const std::string STATEMENT = read_file(AFB120_EXAMPLE_STATEMENT);
const std::string INTERCHANGE = relvex::testing::worked_example_interchange();
const std::string DOCUMENT = read_file(CAMT053_EXPECTED_DOCUMENT);

// A descriptor the case's reader holds while the run writes to it.
using SharedFd = std::shared_ptr<relvex::UniqueFd>;

struct Scenario {
  std::vector<std::string> args;  // run in the case's folder
  std::string input;              // a file that must stay as it was
  CliOptions options;
  std::vector<std::string> environment;
  std::string output;  // the file whose end state is checked; empty: none
  std::optional<std::string> output_bytes;  // what it holds; none: absent
  unsigned output_mode = 0600;
  bool output_kept = false;  // the same inode afterwards as before
  // What OUT's reader got, or what OUT is afterwards, when it is no file.
  std::function<std::string()> received;
  std::string expected_received;
  // 0 or more: the run's peak resident set may exceed that of a run on the
  // bundled statement by at most this much.
  long max_resident_over_small_kib = -1;
  std::string skip;  // not empty: why the case cannot run here
};

using Setup = std::function<Scenario(const fs::path& dir)>;

struct Case {
  const char* name;
  Setup setup;
  int status;
  std::string err;  // the whole of standard error
  std::string out;  // the whole of standard output
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

bool under_wrapper() { return std::getenv("RELVEX_CLI_WRAPPER") != nullptr; }

constexpr bool SANITIZED = RELVEX_SANITIZED != 0;

// The statement as in.afb, converted by the arguments.
Scenario converting(const fs::path& dir, std::vector<std::string> args) {
  write_file(dir / "in.afb", STATEMENT);
  Scenario s;
  s.args = std::move(args);
  s.input = "in.afb";
  return s;
}

// OUT already holding OLD_CONTENT, which must still hold it afterwards.
void over_previous(const fs::path& dir, Scenario& s, const std::string& out) {
  write_file(dir / out, OLD_CONTENT);
  ::chmod((dir / out).c_str(), OLD_MODE);
  s.output = out;
  s.output_bytes = OLD_CONTENT;
  s.output_mode = OLD_MODE;
  s.output_kept = true;
}

// A run that pauses with every byte of OUT in its temporary file, then gets
// the signal there.
Setup signalled_before_commit(std::string subcommand, std::string out,
                              bool previous, int signal_number) {
  return [=](const fs::path& dir) {
    Scenario s = converting(dir, {subcommand, "in.afb", "-o", out});
    if (previous) {
      over_previous(dir, s, out);
    } else {
      s.output = out;  // absent
    }
    const fs::path marker = dir / "paused";
    s.environment = {"RELVEX_TEST_PAUSE_BEFORE_COMMIT=" + marker.string()};
    s.options.signal = signal_number;
    s.options.signal_when = [marker] { return fs::exists(marker); };
    return s;
  };
}

// One statement of `pairs` pairs of movements that cancel out (+250.00 and
// -250.00): a file of about 240 bytes a pair that reconciles, so that the
// run writes for long enough to be signalled while it writes.
std::string large_statement(std::size_t pairs) {
  constexpr std::size_t RECORD = 120;
  const std::string opening = STATEMENT.substr(0, RECORD);
  const std::string credit = STATEMENT.substr(RECORD, RECORD);
  std::string debit = credit;
  std::string closing = STATEMENT.substr(4 * RECORD, RECORD);
  // The amount's last character carries its sign: '{' +0, '}' -0.
  debit.replace(debit.find("0000000002500{"), 14, "0000000002500}");
  closing.replace(closing.find("0000000095000{"), 14, "0000000100000{");
  std::string bytes = opening;
  bytes.reserve(RECORD * (2 * pairs + 2));
  for (std::size_t i = 0; i < pairs; ++i) bytes += credit + debit;
  return bytes + closing;
}

// True once a hidden temporary of out in dir holds some bytes.
bool temporary_is_written(const fs::path& dir, const std::string& out) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("." + out + ".") && entry.file_size(error) > 0 &&
        !error) {
      return true;
    }
  }
  return false;
}

// standard output appended to log, which holds OLD_CONTENT: what the run
// writes to its descriptor link ends up after it, in the same file.
Setup through_standard_output(std::string subcommand, std::string link) {
  return [=](const fs::path& dir) {
    Scenario s = converting(dir, {subcommand, "in.afb", "-o", link});
    over_previous(dir, s, "log");
    s.output_bytes = std::string(OLD_CONTENT) +
                     (subcommand == "camt053" ? DOCUMENT : INTERCHANGE);
    s.options.standard_output = dir / "log";
    return s;
  };
}

// Everything a descriptor gives until its end (or, not blocking, until it
// has nothing more now).
std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

Scenario into_fifo(const fs::path& dir) {
  Scenario s = converting(dir, {"finsta", "in.afb", "-o", "fifo"});
  if (::mkfifo((dir / "fifo").c_str(), 0600) != 0) {
    s.skip = "no FIFO can be made here";
    return s;
  }
  // Open before the run, so that the writer's open does not wait; the pipe
  // holds the whole interchange.
  auto reader = std::make_shared<relvex::UniqueFd>(
      ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK));
  s.received = [reader, dir] {
    const bool fifo = fs::is_fifo(dir / "fifo");
    return (fifo ? "" : "(no longer a FIFO) ") + read_all(reader->get());
  };
  s.expected_received = INTERCHANGE;
  return s;
}

Scenario into_socket(const fs::path& dir) {
  Scenario s = converting(dir, {"camt053", "in.afb", "-o", "socket"});
  const std::string path = (dir / "socket").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  auto listening =
      std::make_shared<relvex::UniqueFd>(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (path.size() >= sizeof(address.sun_path) || listening->get() < 0) {
    s.skip = "no Unix socket can be bound here";
    return s;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::bind(listening->get(), reinterpret_cast<sockaddr*>(&address),
             sizeof(address)) != 0 ||
      ::listen(listening->get(), 1) != 0) {
    s.skip = "no Unix socket can be bound here";
    return s;
  }
  s.received = [listening, dir] {
    // The run connected and closed: its bytes wait in the connection.
    relvex::UniqueFd accepted(
        ::accept4(listening->get(), nullptr, nullptr, SOCK_NONBLOCK));
    const bool socket = fs::is_socket(dir / "socket");
    return (socket ? "" : "(no longer a socket) ") +
           (accepted.get() < 0 ? std::string("(no connection)")
                               : read_all(accepted.get()));
  };
  s.expected_received = DOCUMENT;
  return s;
}

Setup with_descriptors(long limit, std::vector<std::string> args,
                       std::string out = {},
                       std::optional<std::string> bytes = {}) {
  return [=](const fs::path& dir) {
    Scenario s = converting(dir, args);
    s.options.max_open_files = limit;
    s.output = out;
    s.output_bytes = bytes;
    if (under_wrapper()) s.skip = "the wrapper needs descriptors of its own";
    if (SANITIZED) s.skip = "the sanitizer needs descriptors of its own";
    return s;
  };
}

// /dev/zero never ends: refused at the cap, having held no more than the
// cap and one block of the reading (16 MiB) on top of a small run.
constexpr long ENDLESS_SLACK_KIB = 64 * 1024;

std::vector<Case> catalogue() {
  return {
      // A signal with OUT written aside: the temporary goes, OUT stays as
      // it was, and the run ends as the signal would have ended it.
      {"FinstaInterruptedBeforeCommitKeepsTheGoodOutput",
       signalled_before_commit("finsta", "out.edi", true, SIGINT), 128 + SIGINT,
       "", ""},
      {"Camt053TerminatedBeforeCommitLeavesNoOutput",
       signalled_before_commit("camt053", "out.xml", false, SIGTERM),
       128 + SIGTERM, "", ""},
      {"CsvHungUpBeforeCommitKeepsTheGoodOutput",
       signalled_before_commit("csv", "out.csv", true, SIGHUP), 128 + SIGHUP,
       "", ""},
      {"FinstaGivenSigpipeBeforeCommitLeavesNoOutput",
       signalled_before_commit("finsta", "out.edi", false, SIGPIPE),
       128 + SIGPIPE, "", ""},
      {"Camt053TerminatedWhileWritingALargeStatement",
       [](const fs::path& dir) {
         write_file(dir / "in.afb", large_statement(20000));
         Scenario s;
         s.args = {"camt053", "in.afb", "-o", "out.xml"};
         s.input = "in.afb";
         over_previous(dir, s, "out.xml");
         s.options.signal = SIGTERM;
         s.options.signal_when = [dir] {
           return temporary_is_written(dir, "out.xml");
         };
         return s;
       },
       128 + SIGTERM, "", ""},

      // An OUT that is not a regular file is written where it is.
      {"FinstaToDevStdoutAppendsToTheRedirectedFile",
       through_standard_output("finsta", "/dev/stdout"), 0, "", ""},
      {"Camt053ToDevFdOneAppendsToTheRedirectedFile",
       through_standard_output("camt053", "/dev/fd/1"), 0, "", ""},
      {"FinstaToProcSelfFdOneAppendsToTheRedirectedFile",
       through_standard_output("finsta", "/proc/self/fd/1"), 0, "", ""},
      {"FinstaIntoAFifo", into_fifo, 0, "", ""},
      {"Camt053IntoASocket", into_socket, 0, "", ""},
      {"FinstaToDevNull",
       [](const fs::path& dir) {
         Scenario s = converting(dir, {"finsta", "in.afb", "-o", "/dev/null"});
         s.received = [] {
           return std::string(fs::is_character_file("/dev/null")
                                  ? "a character device"
                                  : "no longer a device");
         };
         s.expected_received = "a character device";
         return s;
       },
       0, "", ""},

      // The input is opened once: three standard streams and one more.
      {"CheckWithFourDescriptors", with_descriptors(4, {"check", "in.afb"}), 0,
       "", "1 file checked: 0 errors, 0 warnings\n"},
      {"FinstaToStandardOutputWithFourDescriptors",
       with_descriptors(4, {"finsta", "in.afb", "-o", "-"}), 0, "",
       INTERCHANGE},
      // The input stays open to tell whether it shrinks while OUT is
      // written, so a file OUT needs a fifth.
      {"FinstaToAFileWithFourDescriptors",
       with_descriptors(4, {"finsta", "in.afb", "-o", "out.edi"}, "out.edi"), 1,
       "out.edi: error: cannot create: Too many open files; nothing written\n",
       ""},
      {"Camt053ToAFileWithFiveDescriptors",
       with_descriptors(5, {"camt053", "in.afb", "-o", "out.xml"}, "out.xml",
                        DOCUMENT),
       0, "", ""},

      // A pipe or device that never ends.
      {"CheckOfDevZeroHoldsNoMoreThanItsCap",
       [](const fs::path&) {
         Scenario s;
         s.args = {"check", "--max-input-bytes", "128MiB", "/dev/zero"};
         s.max_resident_over_small_kib = 128 * 1024 + ENDLESS_SLACK_KIB;
         return s;
       },
       1, "",
       "/dev/zero: error: cannot read: it holds more than 134217728 bytes "
       "(--max-input-bytes)\n"
       "1 file checked: 1 error, 0 warnings\n"},
      {"FinstaOfEndlessStandardInputHoldsNoMoreThanItsCap",
       [](const fs::path&) {
         Scenario s;
         s.args = {"finsta", "--max-input-bytes", "64MiB", "-", "-o",
                   "out.edi"};
         s.options.standard_input = "/dev/zero";
         s.output = "out.edi";
         s.max_resident_over_small_kib = 64 * 1024 + ENDLESS_SLACK_KIB;
         return s;
       },
       1,
       "<stdin>: error: cannot read: it holds more than 67108864 bytes "
       "(--max-input-bytes)\n",
       ""},
  };
}

std::vector<std::string> clock_for(const std::vector<std::string>& args) {
  const bool camt = !args.empty() && args[0] == "camt053";
  return {"RELVEX_TEST_TIME=" + std::string(camt ? CAMT_TIME : FINSTA_TIME)};
}

// The peak resident set of a run on the bundled statement: what the
// program, its libraries and any sanitizer take before any input.
long small_run_resident_kib() {
  static const long resident = [] {
    const TempDir temp;
    write_file(temp.path() / "in.afb", STATEMENT);
    return run_program(AFB120_FIXED_CLOCK, {"check", "in.afb"}, {}, temp.path(),
                       CliOptions{})
        .max_resident_kib;
  }();
  return resident;
}

std::vector<std::string> hidden_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

class Afb120IoCatalogue : public ::testing::TestWithParam<Case> {};

TEST_P(Afb120IoCatalogue, EndsCleanlyAndKeepsTheInput) {
  const Case& c = GetParam();
  const TempDir temp;
  ASSERT_TRUE(temp.ok());
  const fs::path& dir = temp.path();
  Scenario s = c.setup(dir);
  if (!s.skip.empty()) GTEST_SKIP() << s.skip;

  const fs::path input = dir / s.input;
  struct stat input_before {};
  const bool has_input =
      !s.input.empty() && ::stat(input.c_str(), &input_before) == 0;
  const std::string input_bytes = has_input ? read_file(input) : "";
  const fs::path output = dir / s.output;
  struct stat output_before {};
  if (s.output_kept) {
    ASSERT_EQ(::stat(output.c_str(), &output_before), 0);
  }

  std::vector<std::string> environment = clock_for(s.args);
  environment.insert(environment.end(), s.environment.begin(),
                     s.environment.end());
  const CliRun run =
      run_program(AFB120_FIXED_CLOCK, s.args, environment, dir, s.options);

  EXPECT_EQ(run.status, c.status) << run.wrapper_log;
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, c.out);

  if (!s.output.empty()) {
    struct stat after {};
    const bool exists = ::lstat(output.c_str(), &after) == 0;
    if (!s.output_bytes) {
      EXPECT_FALSE(exists) << s.output << " was made";
    } else {
      ASSERT_TRUE(exists) << s.output << " is gone";
      EXPECT_TRUE(S_ISREG(after.st_mode));
      EXPECT_EQ(read_file(output), *s.output_bytes);
      EXPECT_EQ(after.st_mode & 07777, s.output_mode);
      if (s.output_kept) {
        EXPECT_EQ(after.st_ino, output_before.st_ino)
            << s.output << " was replaced";
      }
    }
  }
  if (s.received) {
    EXPECT_EQ(s.received(), s.expected_received);
  }
  EXPECT_EQ(hidden_files(dir), std::vector<std::string>{})
      << "a temporary file is left";

  if (s.max_resident_over_small_kib >= 0 && !under_wrapper()) {
    EXPECT_LE(run.max_resident_kib,
              small_run_resident_kib() + s.max_resident_over_small_kib)
        << "KiB at the peak of the run";
  }

  if (has_input) {
    struct stat after {};
    ASSERT_EQ(::stat(input.c_str(), &after), 0) << "the input is gone";
    EXPECT_EQ(after.st_ino, input_before.st_ino) << "the input was replaced";
    EXPECT_EQ(after.st_mode, input_before.st_mode);
    EXPECT_TRUE(read_file(input) == input_bytes) << "the input changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Afb120IoCatalogue,
                         ::testing::ValuesIn(catalogue()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace afb120
