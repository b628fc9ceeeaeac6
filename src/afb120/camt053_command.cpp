// afb120 camt053: findings first, then the document, streamed to OUT.
#include "afb120/camt053_command.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "afb120/converting.h"
#include "afb120/exit_status.h"
#include "afb120/input_file.h"
#include "io/clock.h"
#include "io/output_buffer.h"

namespace afb120 {
namespace {

// The index of the statement that holds line: from its opening balance to
// the record before the next one. statements.size() when none does.
std::size_t statement_at(const std::vector<Statement>& statements,
                         std::uint64_t line) {
  for (std::size_t i = statements.size(); i-- > 0;) {
    if (statements[i].opening.line() <= line) return i;
  }
  return statements.size();
}

// Where a left-out statement sat in the file, for its number in messages.
std::size_t index_in_file(const StatementFile& file, const Statement& kept) {
  return statement_at(file.statements, kept.opening.line());
}

}  // namespace

int run_camt053(const Camt053CommandOptions& options, const ReadOptions& read) {
  return run_converting(options.input_path, options.output_path,
                        options.max_input_bytes, read,
                        [&options](const StatementFile& file, Printer& err) {
                          return convert_camt053(options, file, err);
                        });
}

int convert_camt053(const Camt053CommandOptions& options,
                    const StatementFile& file, Printer& printer) {
  const std::string name = display_name(options.input_path);
  printer.findings(name, file.findings);
  if (refuse_for_errors(name, count_findings(file.findings).errors,
                        options.force, printer)) {
    return EXIT_FAILED;
  }

  std::tm now{};
  if (!relvex::read_local_time(&now)) {
    report_no_clock(printer);
    return EXIT_FAILED;
  }
  Camt053Options parsed;
  parsed.version = options.version;
  parsed.country = options.country;
  parsed.created = {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                    now.tm_hour,        now.tm_min,     now.tm_sec};

  Camt053Failure refusal = check_camt053(file.statements, parsed);
  // Forced, each statement the document cannot carry is left out in turn;
  // the copy is made only then, since most files have none.
  std::vector<Statement> kept;
  const std::vector<Statement>* written = &file.statements;
  while (refusal.status != CAMT053_OK) {
    // The check read every value: over a file cut shorter since its load it
    // read zeros, and its refusal is not the file's.
    if (report_if_shrank(name, file, "; nothing written", printer)) {
      return EXIT_FAILED;
    }
    const std::size_t at = statement_at(*written, refusal.line);
    if (refusal.line == 0 || at == written->size()) {
      printer.error(name, "cannot write camt.053: " + refusal.error +
                              "; nothing written");
      return EXIT_FAILED;
    }
    const std::string why =
        error_at(file, refusal.line, "cannot write camt.053: " + refusal.error);
    if (!options.force) {
      printer.finding(name, {refusal.line, Severity::Error, why});
      (void)refuse_for_errors(name, 1, false, printer);
      return EXIT_FAILED;
    }
    if (written == &file.statements) {
      kept = file.statements;
      written = &kept;
    }
    report_left_out(printer, name, index_in_file(file, kept[at]), refusal.line,
                    why);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
    if (kept.empty()) {
      report_nothing_to_write(printer, name);
      return EXIT_FAILED;
    }
    refusal = check_camt053(kept, parsed);
  }

  const bool ok = write_output(
      options.output_path, name, file,
      [&](int fd) {
        relvex::OutputBuffer out(fd);
        Camt053Failure failure;
        // The statements were checked: only a write can fail here.
        if (write_camt053(*written, parsed, out, &failure) != CAMT053_OK ||
            out.flush() != 0) {
          return out.error() != 0 ? out.error() : EIO;
        }
        return 0;
      },
      printer);
  return ok ? EXIT_OK : EXIT_FAILED;
}

}  // namespace afb120
