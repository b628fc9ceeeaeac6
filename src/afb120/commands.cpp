// The five subcommands over the toolkit: read, report, write.
#include "afb120/commands.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "afb120/camt053_command.h"
#include "io/clock.h"
#include "io/output_buffer.h"
#include "io/output_file.h"
#include "toolkit/findings_report.h"
#include "toolkit/finsta_writer.h"
#include "toolkit/json_export.h"
#include "toolkit/show.h"
#include "toolkit/statement.h"

namespace afb120 {
namespace {

constexpr int STDOUT = 1;
constexpr int STDERR = 2;

// Asks for huge pages over the whole 2 MiB pages of a fresh buffer: a few
// hundred page faults instead of tens of thousands for a large file, as
// relvex's input. Only advice: the kernel may decline it.
void ask_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (begin + size) & ~(HUGE_PAGE - 1);
  if (last > first) {
    (void)::madvise(reinterpret_cast<void*>(first), last - first,
                    MADV_HUGEPAGE);
  }
}

// Reads the whole file at path into *bytes. Returns 0 or the errno of the
// failing call.
[[nodiscard]] int read_whole_file(const std::string& path, std::string* bytes) {
  relvex::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  bytes->clear();
  // One buffer of the file's size: growing it as it fills would hold two
  // copies at once.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes->reserve(static_cast<std::size_t>(info.st_size));
    ask_huge_pages(bytes->data(), static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
}

// Every message of the program leaves through here; a lost write makes the
// run fail.
[[nodiscard]] bool put(int fd, std::string_view text) {
  return relvex::write_all(fd, text.data(), text.size()) == 0;
}

void tell(std::string_view text) { (void)put(STDERR, text); }

std::string cannot_read(const std::string& file, int error) {
  return file + ": error: cannot read: " + std::strerror(error) + "\n";
}

// Reads and parses file, or says why it cannot on standard error.
[[nodiscard]] bool load(const std::string& file, StatementFile* statements) {
  std::string bytes;
  const int error = read_whole_file(file, &bytes);
  if (error != 0) {
    tell(cannot_read(file, error));
    return false;
  }
  *statements = read_statement_file(std::move(bytes));
  return true;
}

}  // namespace

int run_check(const std::vector<std::string>& files, bool strict) {
  FindingCounts total;
  bool ok = true;
  for (const std::string& file : files) {
    std::string bytes;
    const int error = read_whole_file(file, &bytes);
    if (error != 0) {
      ok = put(STDOUT, cannot_read(file, error)) && ok;
      ++total.errors;
      continue;
    }
    const StatementFile statements = read_statement_file(std::move(bytes));
    ok = put(STDOUT, findings_text(file, statements.findings)) && ok;
    const FindingCounts counts = count_findings(statements.findings);
    total.errors += counts.errors;
    total.warnings += counts.warnings;
  }
  ok = put(STDOUT, summary_line(files.size(), total)) && ok;
  const bool failed = total.errors > 0 || (strict && total.warnings > 0);
  return failed || !ok ? EXIT_FINDINGS : EXIT_CLEAN;
}

int run_show(const std::string& file) {
  StatementFile statements;
  if (!load(file, &statements)) return EXIT_FINDINGS;
  relvex::OutputBuffer out(STDOUT);
  const bool written = write_show(file, statements, out) == 0;
  return out.flush() == 0 && written ? EXIT_CLEAN : EXIT_FINDINGS;
}

int run_json(const std::string& file) {
  StatementFile statements;
  if (!load(file, &statements)) return EXIT_FINDINGS;
  relvex::OutputBuffer out(STDOUT);
  const bool written = write_json(statements, out) == 0;
  return out.flush() == 0 && written ? EXIT_CLEAN : EXIT_FINDINGS;
}

int run_finsta(const std::string& file, const std::string& output, bool force) {
  StatementFile statements;
  if (!load(file, &statements)) return EXIT_FINDINGS;
  const FindingCounts counts = count_findings(statements.findings);
  if (counts.errors > 0) {
    tell(findings_text(file, statements.findings));
    if (!force) {
      tell("afb120: " + file + " has " + std::to_string(counts.errors) +
           (counts.errors == 1 ? " error" : " errors") +
           "; nothing written (--force writes it anyway)\n");
      return EXIT_FINDINGS;
    }
  }
  relvex::Timestamp timestamp{};
  if (!relvex::format_timestamp(timestamp)) {
    tell("afb120: the clock gives no local time; nothing written\n");
    return EXIT_FINDINGS;
  }
  // Statements that cannot be written are known before anything is: the
  // output is created only when something goes into it.
  const bool any_writable =
      std::any_of(statements.statements.begin(), statements.statements.end(),
                  [](const Statement& statement) {
                    return statement_is_writable(statement);
                  });
  relvex::UniqueFd output_fd;
  if (any_writable && output != "-") {
    output_fd.reset(relvex::create_output_file(output.c_str()));
    if (output_fd.get() < 0) {
      tell("afb120: " + output + ": cannot write: " + std::strerror(errno) +
           "\n");
      return EXIT_FINDINGS;
    }
  }
  relvex::SegmentWriter writer(output == "-" ? STDOUT : output_fd.get());
  FinstaReport report;
  const int result = write_finsta(statements, timestamp, writer, &report);
  for (const std::size_t index : report.left_out) {
    tell("afb120: " + file + ":" +
         std::to_string(statements.statements[index].opening.line()) +
         ": statement " + std::to_string(index + 1) +
         " left out: no closing balance, or a value that does not decode\n");
  }
  if (result == FINSTA_NOTHING_TO_WRITE) {
    tell("afb120: " + file +
         ": no statement can be written; nothing written\n");
    return EXIT_FINDINGS;
  }
  // close() can report a write that the kernel only now found lost.
  int error = result == FINSTA_OK ? 0 : writer.error();
  if (error == 0 && output_fd.get() >= 0 && ::close(output_fd.release()) != 0) {
    error = errno;
  }
  if (error != 0) {
    tell("afb120: " + output + ": cannot write: " + std::strerror(error) +
         "\n");
    return EXIT_FINDINGS;
  }
  return EXIT_CLEAN;
}

int run_camt053(const Camt053CommandOptions& options) {
  StatementFile statements;
  if (!load(options.input_path, &statements)) return EXIT_FINDINGS;
  return run_camt053_command(options, statements, stderr);
}

}  // namespace afb120
