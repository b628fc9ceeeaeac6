// SPDX-License-Identifier: MIT
// Whether a statement's movements lead from its opening to its closing
// balance, in exact minor units.
#pragma once

#include <cstdint>

#include "toolkit/statement.h"

namespace afb120 {

struct Reconciliation {
  // False when the figures cannot be compared: no closing balance, an amount
  // that does not decode, records of differing decimals, or a sum beyond the
  // 64-bit range.
  bool computable = false;
  bool balanced = false;
  Amount opening;
  Amount movements;  // the sum of the movements
  Amount expected;   // opening plus movements
  Amount closing;
  Amount difference;  // closing minus expected
};

// The sum of a statement's movements taken one by one, for the writers that
// walk them anyway: one pass over the records instead of two.
class Reconciler {
 public:
  explicit Reconciler(const Amount& opening) : opening_(opening) {}

  void add(const Amount& movement) {
    if (!movement.valid || movement.decimals != opening_.decimals) {
      usable_ = false;
      return;
    }
    if (__builtin_add_overflow(sum_, movement.minor, &sum_)) overflow_ = true;
  }
  // False once a movement does not decode or has other decimals than the
  // opening balance.
  [[nodiscard]] bool all_usable() const { return usable_; }

  // The result against the closing balance; not computable when there is none
  // (closed false).
  [[nodiscard]] Reconciliation result(const Amount& closing, bool closed) const;

 private:
  Amount opening_;
  std::int64_t sum_ = 0;
  bool usable_ = true;
  bool overflow_ = false;
};

[[nodiscard]] Reconciliation reconcile(const Statement& statement);

}  // namespace afb120
