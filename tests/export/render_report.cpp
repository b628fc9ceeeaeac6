// SPDX-License-Identifier: MIT
// The tests' way to a report page before any command writes one:
//   render_report [--locale fr|en] [--max-movements N] OUT FILE...
// reads each FILE whole, writes the page to OUT ("-": standard output).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/report.h"
#include "io/output_buffer.h"

// Parses the options, reads the inputs, renders the page in memory and then writes it out. Nothing
// is written to OUT unless rendering succeeded. It returns 2 for wrong usage and 1 when reading or
// writing fails.
int main(int argc, char** argv) {
  afb120::ReportOptions options;
  int at = 1;
  // Options come in pairs with their value. A lone "-" for OUT has no second dash, so it ends the
  // loop.
  for (; at + 1 < argc && argv[at][0] == '-' && argv[at][1] == '-'; at += 2) {
    const std::string option = argv[at];
    if (option == "--locale") {
      // A locale that is not recognised leaves the default in place.
      options.locale =
          afb120::parse_report_locale(argv[at + 1]).value_or(options.locale);
    } else if (option == "--max-movements") {
      options.max_movements = std::stoul(argv[at + 1]);
    } else {
      std::fprintf(stderr, "render_report: unknown option %s\n", argv[at]);
      return 2;
    }
  }
  if (argc - at < 2) {
    std::fputs("usage: render_report [options] OUT FILE...\n", stderr);
    return 2;
  }
  const std::string out_path = argv[at++];
  std::vector<afb120::StatementFile> read;
  std::vector<std::string> names;
  for (int i = at; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "render_report: cannot read %s\n", argv[i]);
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    read.push_back(afb120::read_statement_file(bytes.str()));
    names.emplace_back(argv[i]);
  }
  // Built after the reading loop, because read may move its elements as it grows and these entries
  // point at them.
  std::vector<afb120::ReportFile> files;
  for (std::size_t i = 0; i < read.size(); ++i) {
    files.push_back({names[i], &read[i]});
  }
  std::string html;
  relvex::OutputBuffer out(&html);
  if (afb120::write_report(files, options, out) != 0 || out.flush() != 0) {
    return 1;
  }
  if (out_path == "-") {
    std::fwrite(html.data(), 1, html.size(), stdout);
    return 0;
  }
  std::ofstream file(out_path, std::ios::binary);
  file << html;
  return file ? 0 : 1;
}
