// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes as a statement file through afb120's
// reader, check, and one output format (show, json, csv, finsta, camt053,
// mt940 or ofx, named by AFB120_FUZZ_FORMAT; all of them when it is unset), the
// invariants of toolkit_invariants.h asserted on every run. One format a run
// keeps each input cheap enough for fuzzing to reach far; `make fuzz` runs
// each format in turn, listed by AFB120_FUZZ_FORMAT=list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolkit_invariants.h"

namespace {

std::string_view fuzzed_format;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("AFB120_FUZZ_FORMAT");
  if (name == nullptr || *name == '\0') return 0;
  const std::string_view wanted(name);
  for (const std::string_view format : afb120::testing::fuzzed_formats()) {
    if (wanted == "list")
      std::printf("%.*s\n", static_cast<int>(format.size()), format.data());
    if (format == wanted) fuzzed_format = format;
  }
  if (wanted == "list") std::exit(0);
  if (fuzzed_format.empty()) {
    std::fprintf(stderr,
                 "afb120_fuzz: no format named %s (AFB120_FUZZ_FORMAT=list "
                 "lists them)\n",
                 name);
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string fault = afb120::testing::toolkit_fault(
      {reinterpret_cast<const char*>(data), size}, fuzzed_format);
  if (!fault.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
