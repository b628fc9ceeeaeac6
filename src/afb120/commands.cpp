// SPDX-License-Identifier: MIT
// afb120 check: read, report.
#include "afb120/commands.h"

#include <unistd.h>

#include "afb120/exit_status.h"
#include "afb120/messages.h"

namespace afb120 {

// Loads and reports the paths one at a time, adding each file's findings to a single total that
// feeds both the summary and the exit status.
int run_check(const std::vector<std::string>& files, bool strict,
              std::uint64_t max_input_bytes, const ReadOptions& read) {
  Printer out(STDOUT_FILENO);
  FindingCounts total;
  for (const std::string& path : files) {
    LoadedFile loaded;
    if (!load_statement_file(path, max_input_bytes, out, &loaded, read)) {
      // A file that cannot be loaded counts as one error, and the loop goes on so that later files
      // are still reported.
      ++total.errors;
      continue;
    }
    out.findings(display_name(path), loaded.file.findings);
    const FindingCounts counts = count_findings(loaded.file.findings);
    total.errors += counts.errors;
    total.warnings += counts.warnings;
  }
  out.summary(files.size(), total);
  const bool failed = total.errors > 0 || (strict && total.warnings > 0);
  return failed || !out.ok() ? EXIT_FAILED : EXIT_OK;
}

}  // namespace afb120
