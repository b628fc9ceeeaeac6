// SPDX-License-Identifier: MIT
// Arguments, banner, conversion, result line; the cause of a failure and
// the warnings of a success on standard error.
#include "app/relvex_main.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "convert/conversion.h"
#include "convert/diagnostics.h"

namespace relvex {

int relvex_main(int argc, char** argv) {
  // Past the file-size limit (ulimit -f) a write would raise SIGXFSZ and
  // kill the run without a word; ignored, the write fails with EFBIG and
  // the run ends like any failed write, with result 2 and its message.
  std::signal(SIGXFSZ, SIG_IGN);
  std::fputs("Simple AFB 120 -> KVX/FINSTA  Convertor\n", stdout);
  std::fputs("No REC05 Management- ONE LIN - Simple BUS\n", stdout);
  std::fputs("by ZORBEL, Version 0.0 \n", stdout);
  if (argc < 4) {
    std::fputs("Syntax relvex mode inputfile outputfile\n", stdout);
    return 2;
  }
  // argv[1], the mode, is required but changes nothing.
  const RunReport report = convert_statement_reported(argv[3], argv[2]);
  // The cause goes to standard error between the banner and the result line,
  // so that on a terminal it reads in that order.
  const std::string diagnostic = describe_run(report, argv[2], argv[3]);
  if (!diagnostic.empty()) {
    std::fflush(stdout);
    std::fputs(diagnostic.c_str(), stderr);
  }
  std::printf("Conversion result: (%d)", report.result);
  return report.result;
}

}  // namespace relvex
