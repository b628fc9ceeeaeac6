// Synthetic AFB 120 statements for the benchmarks: an opening balance, N
// movements each followed by one complement, and a closing balance that
// agrees with them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace relvex::bench {

inline constexpr std::size_t RECORD_SIZE = 120;
using RecordBytes = std::array<char, RECORD_SIZE>;

// Builds the records of one statement in order. Each call fills one record.
class StatementGenerator {
 public:
  void opening(RecordBytes& record) const;
  // Movement number index (0-based); adds its amount to the running balance.
  void movement(std::uint64_t index, RecordBytes& record);
  void complement(std::uint64_t index, RecordBytes& record) const;
  // The closing balance of every movement generated so far.
  void closing(RecordBytes& record) const;

 private:
  std::int64_t balance_cents_ = OPENING_CENTS;
  static constexpr std::int64_t OPENING_CENTS = 100'000'000;
};

// The whole statement in memory, for in-process benchmarks.
[[nodiscard]] std::string statement_bytes(std::uint64_t movements);

}  // namespace relvex::bench
