// libFuzzer target: arbitrary bytes as a statement file through afb120's
// reader and every output (check, show, json, finsta, camt.053 .02 and .08,
// MT940 split and read back, OFX 2.2 and 1.0.2),
// the invariants of toolkit_invariants.h asserted on every run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string fault = afb120::testing::toolkit_fault(
      {reinterpret_cast<const char*>(data), size});
  if (!fault.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
