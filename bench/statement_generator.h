// SPDX-License-Identifier: MIT
// Synthetic AFB 120 statements for the benchmarks: an opening balance, N
// movements each followed by one complement, and a closing balance that
// agrees with them.
//
// Two shapes. The easy one is the benchmark's first input: one account's
// plain labels, complements that repeat their movement's header. The
// realistic one is what generated files and several banks' files look like:
// every complement's header differs from its movement's (its operation date
// is the day before), labels hold the EDIFACT service characters
// (' + : ?), complements of several qualifiers; and, on request, a line feed
// in every label, which only raw records can carry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace relvex::bench {

inline constexpr std::size_t RECORD_SIZE = 120;
using RecordBytes = std::array<char, RECORD_SIZE>;

struct StatementShape {
  bool realistic = false;
  bool label_line_feeds = false;  // realistic only
};

// Builds the records of one or more statements of one account in order,
// each statement opening on the balance the one before closed on. Each
// call fills one record.
class StatementGenerator {
 public:
  StatementGenerator() = default;
  explicit StatementGenerator(StatementShape shape) : shape_(shape) {}

  // Starts statement number `statement` (0-based): its opening balance.
  void opening(RecordBytes& record, std::uint64_t statement = 0);
  // Movement number index (0-based); adds its amount to the running balance.
  void movement(std::uint64_t index, RecordBytes& record);
  void complement(std::uint64_t index, RecordBytes& record) const;
  // The closing balance of every movement generated so far.
  void closing(RecordBytes& record) const;

 private:
  StatementShape shape_;
  std::uint64_t statement_ = 0;
  std::int64_t balance_cents_ = OPENING_CENTS;
  static constexpr std::int64_t OPENING_CENTS = 100'000'000;
};

// The whole statement in memory, for in-process benchmarks.
[[nodiscard]] std::string statement_bytes(std::uint64_t movements);

}  // namespace relvex::bench
