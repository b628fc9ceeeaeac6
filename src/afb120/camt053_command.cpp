// afb120 camt053: findings first, then the document, streamed to OUT.
#include "afb120/camt053_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "camt/camt053_writer.h"
#include "io/clock.h"
#include "io/output_buffer.h"
#include "io/output_file.h"

namespace afb120 {
namespace {

void print_finding(std::FILE* out, const std::string& path,
                   const Finding& finding) {
  const char* kind = finding.severity == Severity::Error ? "error" : "warning";
  if (finding.line == 0) {
    std::fprintf(out, "%s: %s: %s\n", path.c_str(), kind,
                 finding.message.c_str());
  } else {
    std::fprintf(out, "%s:%llu: %s: %s\n", path.c_str(),
                 static_cast<unsigned long long>(finding.line), kind,
                 finding.message.c_str());
  }
}

int parse_options(const Camt053CommandOptions& options, Camt053Options* parsed,
                  std::FILE* diagnostics) {
  if (options.version == "02") {
    parsed->version = Camt053Version::V02;
  } else if (options.version == "08") {
    parsed->version = Camt053Version::V08;
  } else {
    std::fprintf(diagnostics,
                 "afb120 camt053: --version must be 02 or 08, not \"%s\"\n",
                 options.version.c_str());
    return CAMT053_EXIT_USAGE;
  }
  if (options.country == "FR") {
    parsed->country = IbanCountry::Fr;
  } else if (options.country == "MC") {
    parsed->country = IbanCountry::Mc;
  } else {
    std::fprintf(diagnostics,
                 "afb120 camt053: --country must be FR or MC, not \"%s\"\n",
                 options.country.c_str());
    return CAMT053_EXIT_USAGE;
  }
  if (options.output_path.empty()) {
    std::fprintf(diagnostics, "afb120 camt053: -o OUT is required\n");
    return CAMT053_EXIT_USAGE;
  }
  return CAMT053_EXIT_OK;
}

int write_output(const std::string& path,
                 const std::vector<Statement>& statements,
                 const Camt053Options& options, std::FILE* diagnostics) {
  // Statements are money data: a new file is the owner's only, as relvex's
  // and finsta's are.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) {
    std::fprintf(diagnostics, "%s: error: cannot create: %s\n", path.c_str(),
                 std::strerror(errno));
    return CAMT053_EXIT_FAILED;
  }
  struct stat status {};
  // Only a regular file is removed after a failed write, never a device
  // such as /dev/stdout named as OUT.
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  int error = 0;
  {
    relvex::OutputBuffer out(fd);
    Camt053Failure failure;
    // The statements were checked: only a write can fail here.
    if (write_camt053(statements, options, out, &failure) != CAMT053_OK ||
        out.flush() != 0) {
      error = out.error() != 0 ? out.error() : EIO;
    }
  }
  // close() can report a write that the kernel only now found lost.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    std::fprintf(diagnostics, "%s: error: cannot write: %s\n", path.c_str(),
                 std::strerror(error));
    if (regular) ::unlink(path.c_str());
    return CAMT053_EXIT_FAILED;
  }
  return CAMT053_EXIT_OK;
}

}  // namespace

int run_camt053_command(const Camt053CommandOptions& options,
                        const StatementFile& file, std::FILE* diagnostics) {
  Camt053Options parsed;
  const int usage = parse_options(options, &parsed, diagnostics);
  if (usage != CAMT053_EXIT_OK) return usage;

  std::size_t errors = 0;
  for (const Finding& finding : file.findings) {
    print_finding(diagnostics, options.input_path, finding);
    if (finding.severity == Severity::Error) ++errors;
  }
  if (errors > 0 && !options.force) {
    std::fprintf(diagnostics,
                 "%s: not converted: %zu error%s (--force converts anyway)\n",
                 options.input_path.c_str(), errors, errors == 1 ? "" : "s");
    return CAMT053_EXIT_FAILED;
  }

  std::tm now{};
  if (!relvex::read_local_time(&now)) {
    std::fprintf(diagnostics, "afb120 camt053: error: no local time\n");
    return CAMT053_EXIT_FAILED;
  }
  parsed.created = {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                    now.tm_hour,        now.tm_min,     now.tm_sec};

  const Camt053Failure refusal = check_camt053(file.statements, parsed);
  if (refusal.status != CAMT053_OK) {
    Finding failure{refusal.line, Severity::Error,
                    "cannot write camt.053: " + refusal.error};
    print_finding(diagnostics, options.input_path, failure);
    return CAMT053_EXIT_FAILED;
  }
  return write_output(options.output_path, file.statements, parsed,
                      diagnostics);
}

}  // namespace afb120
