// Arguments, banner, conversion, result line.
#include "app/relvex_main.h"

#include <cstdio>

#include "convert/conversion.h"

namespace relvex {

int relvex_main(int argc, char** argv) {
  std::fputs("Simple AFB 120 -> KVX/FINSTA  Convertor\n", stdout);
  std::fputs("No REC05 Management- ONE LIN - Simple BUS\n", stdout);
  std::fputs("by ZORBEL, Version 0.0 \n", stdout);
  if (argc < 4) {
    std::fputs("Syntax relvex mode inputfile outputfile\n", stdout);
    return 2;
  }
  // argv[1], the mode, is required but changes nothing.
  const int result = convert_statement(argv[3], argv[2]);
  std::printf("Conversion result: (%d)", result);
  return result;
}

}  // namespace relvex
