// SPDX-License-Identifier: MIT
// Reconciliation of one statement.
#include "toolkit/reconcile.h"

namespace afb120 {
namespace {

// Sets valid without checking anything, so it is only for totals that have passed the overflow
// checks.
Amount exact(std::int64_t minor, int decimals) {
  Amount amount{};
  amount.minor = minor;
  amount.decimals = decimals;
  amount.valid = true;
  return amount;
}

}  // namespace

Reconciliation Reconciler::result(const Amount& closing, bool closed) const {
  Reconciliation result;
  // Each early return hands back the default result, whose computable is false. overflow_ must be
  // tested before sum_ is used, since a sum that overflowed has wrapped.
  if (!closed || !opening_.valid || !closing.valid ||
      closing.decimals != opening_.decimals || !usable_ || overflow_) {
    return result;
  }
  const int decimals = opening_.decimals;
  std::int64_t expected = 0;
  std::int64_t difference = 0;
  // In minor units, opening 10000 and movements -2500 give expected 7500; a closing balance of
  // 7400 then leaves a difference of -100.
  if (__builtin_add_overflow(opening_.minor, sum_, &expected) ||
      __builtin_sub_overflow(closing.minor, expected, &difference)) {
    return result;
  }
  result.computable = true;
  result.balanced = difference == 0;
  result.opening = opening_;
  result.movements = exact(sum_, decimals);
  result.expected = exact(expected, decimals);
  result.closing = closing;
  result.difference = exact(difference, decimals);
  return result;
}

Reconciliation reconcile(const Statement& statement) {
  Reconciler reconciler(statement.opening.amount());
  // An unusable movement does not end the loop; the reconciler remembers it and result() refuses.
  for (const Movement movement : statement.movements) {
    reconciler.add(movement.amount());
  }
  return reconciler.result(statement.closing.amount(), statement.closed);
}

}  // namespace afb120
