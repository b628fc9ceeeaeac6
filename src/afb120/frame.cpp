// SPDX-License-Identifier: MIT
// The steps and words that every converting subcommand shares.
#include "afb120/frame.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "afb120/exit_status.h"
#include "afb120/input_file.h"
#include "io/clock.h"
#include "io/output_buffer.h"
#include "io/safe_output.h"
#include "toolkit/counted.h"
#include "toolkit/terminal_text.h"

namespace afb120 {
namespace {

std::string output_name(const std::string& output_path) {
  return output_path == "-" ? std::string("<stdout>") : output_path;
}

// The name of the run in messages about all of it: its file's, or the
// program's when it reads several.
std::string_view run_name(std::span<const ExportFile> files) {
  return files.size() == 1 ? std::string_view(files[0].name)
                           : std::string_view("afb120");
}

// Says, for the first input that shrank since it was read, that it did.
bool report_if_any_shrank(std::span<const ExportFile> files,
                          std::string_view outcome, Printer& printer) {
  for (const ExportFile& file : files) {
    if (report_if_shrank(file.name, *file.file, outcome, printer)) return true;
  }
  return false;
}

bool any_error(std::span<const ExportFile> files) {
  for (const ExportFile& file : files) {
    if (count_findings(file.file->findings).errors > 0) return true;
  }
  return false;
}

// Every statement of the stream, file by file.
std::vector<ExportStatement> stream_of(std::span<const ExportFile> files) {
  std::vector<ExportStatement> stream;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<Statement>& statements = files[f].file->statements;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      stream.push_back({&statements[i], f, i + 1});
    }
  }
  return stream;
}

RunTime run_time_of(const std::tm& now) {
  return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
          now.tm_hour,        now.tm_min,     now.tm_sec};
}

// "NAME:LINE: warning: statement N left out: WHY".
void report_left_out(Printer& printer, std::string_view name,
                     std::size_t number, std::uint64_t line,
                     std::string_view why) {
  printer.finding(name, {line, Severity::Warning,
                         "statement " + std::to_string(number) +
                             " left out: " + std::string(why)});
}

// The layer between a format and a terminal: the output's text with the
// controls of toolkit/terminal_text.h escaped, as ls quotes names for a
// terminal and not for a pipe.
class TerminalSink final : public relvex::ByteSink, public Utf8Sink {
 public:
  explicit TerminalSink(int fd) : out_(fd) {}

  int take(std::string_view bytes) override {
    return filter_.write(bytes, *this) != 0 ? failure() : 0;
  }
  int write(std::string_view utf8) override { return out_.write(utf8); }
  // Hands on what waited for more and flushes: 0 or the errno.
  [[nodiscard]] int finish() {
    return filter_.finish(*this) != 0 || out_.flush() != 0 ? failure() : 0;
  }
  [[nodiscard]] std::uint64_t escaped() const { return filter_.escaped(); }

 private:
  [[nodiscard]] int failure() const {
    return out_.error() != 0 ? out_.error() : EIO;
  }

  relvex::OutputBuffer out_;
  TerminalFilter filter_;
};

// The format's output on fd: 0 or the errno of the failed write.
int write_to(Format& format, const ExportInput& input,
             const ExportContext& context, relvex::OutputBuffer& out) {
  if (format.write(input, context, out) != Status::ok || out.flush() != 0) {
    return out.error() != 0 ? out.error() : EIO;
  }
  return 0;
}

bool write_through(Format& format, const std::string& output,
                   const ExportInput& input, const ExportContext& context,
                   Printer& printer) {
  std::uint64_t escaped = 0;
  const bool written = write_output(
      output, input.files,
      [&](int fd) {
        if (::isatty(fd) == 0) {
          relvex::OutputBuffer out(fd);
          return write_to(format, input, context, out);
        }
        TerminalSink terminal(fd);
        relvex::OutputBuffer out(&terminal);
        int error = write_to(format, input, context, out);
        if (error == 0) error = terminal.finish();
        escaped = terminal.escaped();
        return error;
      },
      printer);
  // Once, after the output: what was changed, and how to have it whole.
  if (escaped > 0) {
    printer.finding(
        output_name(output),
        {0, Severity::Warning,
         "is a terminal: " +
             counted(static_cast<std::size_t>(escaped), "control character") +
             " shown escaped; write to a file or a pipe to "
             "keep them"});
  }
  return written;
}

}  // namespace

int run_format(Format& format, const FrameOptions& options) {
  Printer err(STDERR_FILENO);
  for (const std::string& input : options.inputs) {
    if (output_is_input(input, options.output, err)) return EXIT_FAILED;
  }
  std::vector<LoadedFile> loaded(options.inputs.size());
  std::vector<ExportFile> files;
  files.reserve(options.inputs.size());
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    if (!load_statement_file(options.inputs[i], options.max_input_bytes, err,
                             &loaded[i], options.read)) {
      return EXIT_FAILED;
    }
    files.push_back({display_name(options.inputs[i]), &loaded[i].file});
  }
  return convert_files(format, options, files, err);
}

int convert_files(Format& format, const FrameOptions& options,
                  std::span<const ExportFile> files, Printer& printer) {
  const FormatTraits traits = format.traits();
  ExportContext context = options.context;
  const std::vector<ExportStatement> stream = stream_of(files);

  if (!traits.refuses_errors) {
    if (!traits.holds_findings) {
      for (const ExportFile& file : files) {
        printer.findings(file.name, file.file->findings);
      }
    }
    const bool written = write_through(format, options.output, {files, stream},
                                       context, printer);
    return written && !any_error(files) ? EXIT_OK : EXIT_FAILED;
  }

  // The clock is read before the checks, which may need it; a clock that
  // fails is said after the findings and any refusal, when it matters.
  bool clock_read = true;
  if (traits.reads_clock) {
    std::tm now{};
    clock_read = relvex::read_local_time(&now);
    if (clock_read) {
      context.now = run_time_of(now);
      context.zone.utc_offset_minutes = static_cast<int>(now.tm_gmtoff / 60);
      if (now.tm_zone != nullptr) context.zone.name = now.tm_zone;
    }
  }
  const std::string run_refusal =
      clock_read ? format.check_run(context, stream.size()) : std::string();
  std::vector<Verdict> verdicts;
  verdicts.reserve(stream.size());
  for (const ExportStatement& entry : stream) {
    verdicts.push_back(format.check(entry, files, context));
  }
  // The checks decode every value: over a file cut shorter since its load
  // they read zeros, and nothing they found is the file's.
  if (report_if_any_shrank(files, "; nothing written", printer)) {
    return EXIT_FAILED;
  }
  // Findings first, in line order; then the statements the format cannot
  // write that no finding of the reader names.
  for (const ExportFile& file : files) {
    printer.findings(file.name, file.file->findings);
  }
  if (!options.force) {
    std::vector<std::size_t> refusals(files.size(), 0);
    for (std::size_t i = 0; i < stream.size(); ++i) {
      if (verdicts[i].writable || verdicts[i].refusal.empty()) continue;
      const ExportFile& file = files[stream[i].file];
      printer.finding(file.name,
                      {verdicts[i].line, Severity::Error, verdicts[i].refusal});
      ++refusals[stream[i].file];
    }
    bool refused = false;
    for (std::size_t f = 0; f < files.size(); ++f) {
      const std::size_t errors =
          count_findings(files[f].file->findings).errors + refusals[f];
      refused =
          refuse_for_errors(files[f].name, errors, false, printer) || refused;
    }
    if (refused) return EXIT_FAILED;
  }
  if (!clock_read) {
    printer.error("afb120", "the clock gives no local time; nothing written");
    return EXIT_FAILED;
  }
  if (!run_refusal.empty()) {
    printer.error(run_name(files), run_refusal + "; nothing written");
    return EXIT_FAILED;
  }

  std::vector<ExportStatement> accepted;
  accepted.reserve(stream.size());
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const ExportFile& file = files[stream[i].file];
    if (verdicts[i].writable) {
      for (const Finding& note : verdicts[i].notes) {
        printer.finding(file.name, note);
      }
      accepted.push_back(stream[i]);
    } else {
      report_left_out(printer, file.name, stream[i].number, verdicts[i].line,
                      verdicts[i].reason);
    }
  }
  if (accepted.empty()) {
    printer.error(run_name(files),
                  "no statement can be written; nothing written");
    return EXIT_FAILED;
  }
  return write_through(format, options.output, {files, accepted}, context,
                       printer)
             ? EXIT_OK
             : EXIT_FAILED;
}

bool output_is_input(const std::string& input_path,
                     const std::string& output_path, Printer& printer) {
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

bool write_output(const std::string& output_path,
                  std::span<const ExportFile> inputs,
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
  const int error = write(output.fd());
  // Bytes that vanished read as zeros: whatever was written of them is not
  // the file's, and that is said before any failure of the write.
  if (report_if_any_shrank(
          inputs,
          output.replaces_file() ? "; nothing written" : WRITTEN_MAY_BE_WRONG,
          printer)) {
    output.abandon();
    return false;
  }
  if (error != 0) {
    output.abandon();
    printer.error(
        name, "cannot write: " + std::string(std::strerror(error)) + outcome);
    return false;
  }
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
