// The steps and words that finsta and camt053 share.
#include "afb120/converting.h"

#include <unistd.h>

#include <cstring>

#include "afb120/exit_status.h"
#include "afb120/input_file.h"
#include "io/safe_output.h"
#include "toolkit/counted.h"

namespace afb120 {
namespace {

// Carries a conversion from its input path to its finished output. run_converting turns away an
// output that is the input, loads the file and hands it to the caller's convert, which can use the
// small reporting helpers here and then write_output. write_output opens the destination, lets a
// callback fill the descriptor, and commits only once the input has been checked again and the
// callback has reported no error. Messages go through the one Printer handed along, so they come
// out in the order of these steps.
std::string output_name(const std::string& output_path) {
  return output_path == "-" ? std::string("<stdout>") : output_path;
}

}  // namespace

int run_converting(
    const std::string& input_path, const std::string& output_path,
    std::uint64_t max_input_bytes, const ReadOptions& read,
    const std::function<int(const StatementFile&, Printer&)>& convert) {
  Printer err(STDERR_FILENO);
  if (output_is_input(input_path, output_path, err)) return EXIT_FAILED;
  // Owns the statements that convert receives by reference; they last only until this function
  // returns, so convert must not keep references to them.
  LoadedFile loaded;
  if (!load_statement_file(input_path, max_input_bytes, err, &loaded, read)) {
    return EXIT_FAILED;
  }
  return convert(loaded.file, err);
}

bool output_is_input(const std::string& input_path,
                     const std::string& output_path, Printer& printer) {
  // Standard output has no path to look up, so only a named output is compared.
  if (output_path == "-") return false;
  const relvex::FileIdentity input =
      input_path == "-" ? relvex::identity_of_fd(STDIN_FILENO)
                        : relvex::identity_of_path(input_path.c_str());
  if (!relvex::same_file(input,
                         relvex::identity_of_path(output_path.c_str()))) {
    return false;
  }
  printer.error(
      output_name(output_path),
      "is the input " + display_name(input_path) + " itself; nothing written");
  return true;
}

bool refuse_for_errors(std::string_view name, std::size_t errors, bool force,
                       Printer& printer) {
  if (errors == 0 || force) return false;
  printer.line(std::string(name) +
               ": not converted: " + counted(errors, "error") +
               "; nothing written (--force writes the statements that can be "
               "written)");
  return true;
}

std::string error_at(const StatementFile& file, std::uint64_t line,
                     std::string_view fallback) {
  // Warnings on the same line are passed over: a line with a warning and then an error gives the
  // error's message.
  for (const Finding& finding : file.findings) {
    if (finding.line == line && finding.severity == Severity::Error) {
      return finding.message;
    }
  }
  return std::string(fallback);
}

void report_left_out(Printer& printer, std::string_view name, std::size_t index,
                     std::uint64_t line, std::string_view why) {
  // The index counts from 0 but people count from 1, so index 0 is printed as statement 1.
  printer.finding(name, {line, Severity::Warning,
                         "statement " + std::to_string(index + 1) +
                             " left out: " + std::string(why)});
}

void report_nothing_to_write(Printer& printer, std::string_view name) {
  printer.error(name, "no statement can be written; nothing written");
}

void report_no_clock(Printer& printer) {
  printer.error("afb120", "the clock gives no local time; nothing written");
}

bool write_output(const std::string& output_path, std::string_view input_name,
                  const StatementFile& input,
                  const std::function<int(int fd)>& write, Printer& printer) {
  const std::string name = output_name(output_path);
  relvex::SafeOutput output;
  if (output.open(output_path) != relvex::SAFE_OUTPUT_OK) {
    printer.error(
        name, "cannot create: " + std::string(std::strerror(output.error())) +
                  "; nothing written");
    return false;
  }
  // Standard output and devices keep what reached them before a failure.
  const std::string outcome =
      output.replaces_file() ? "; nothing written" : std::string();
  // The result is held back, not reported at once, because the check for a shrunken input must
  // speak first.
  const int error = write(output.fd());
  // Bytes that vanished read as zeros: whatever was written of them is not
  // the file's, and that is said before any failure of the write.
  if (report_if_shrank(
          input_name, input,
          output.replaces_file() ? "; nothing written" : WRITTEN_MAY_BE_WRONG,
          printer)) {
    output.abandon();
    return false;
  }
  // This errno comes from the callback's return value; failures of open and commit are read from
  // output.error() instead.
  if (error != 0) {
    output.abandon();
    printer.error(
        name, "cannot write: " + std::string(std::strerror(error)) + outcome);
    return false;
  }
  // Runs only after both checks have passed, since it is the step that puts the new content in
  // place of an existing file.
  const int committed = output.commit();
  if (committed == relvex::SAFE_OUTPUT_CANNOT_REPLACE) {
    printer.error(name, "cannot replace it: " +
                            std::string(std::strerror(output.error())) +
                            outcome);
    return false;
  }
  if (committed != relvex::SAFE_OUTPUT_OK) {
    printer.error(
        name, "cannot write: " + std::string(std::strerror(output.error())) +
                  outcome);
    return false;
  }
  return true;
}

}  // namespace afb120
