// SPDX-License-Identifier: MIT
// In-process conversion of a statement held in memory, in movements per
// second: the run without process start, file system or page cache. The
// figure includes the run's copy of the input into its record file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "convert/conversion.h"
#include "statement_generator.h"

namespace {

void ConvertInMemory(benchmark::State& state) {
  const auto movements = static_cast<std::uint64_t>(state.range(0));
  const std::string input = relvex::bench::statement_bytes(movements);
  const relvex::Timestamp timestamp{"20240315140509"};
  std::string output;
  for (auto _ : state) {
    output.clear();  // keeps its capacity: no growth inside the timing
    const relvex::RunReport report =
        relvex::convert_statement_in_memory(input, &output, timestamp);
    if (report.result != relvex::RESULT_OK) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["movements/s"] =
      benchmark::Counter(static_cast<double>(movements),
                         benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}
BENCHMARK(ConvertInMemory)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
