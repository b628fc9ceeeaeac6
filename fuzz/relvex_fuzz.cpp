// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes as the statement, the whole conversion in
// memory through the program's own writer, and the invariants of
// conversion_invariants.h asserted on every run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string fault = relvex::hostile::conversion_fault(
      {reinterpret_cast<const char*>(data), size});
  if (!fault.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
