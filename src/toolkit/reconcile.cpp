// Reconciliation of one statement.
#include "toolkit/reconcile.h"

namespace afb120 {
namespace {

Amount exact(std::int64_t minor, int decimals) {
  Amount amount{};
  amount.minor = minor;
  amount.decimals = decimals;
  amount.valid = true;
  return amount;
}

}  // namespace

Reconciliation reconcile(const Statement& statement) {
  Reconciliation result;
  const Amount opening = statement.opening.amount();
  const Amount closing = statement.closing.amount();
  if (!statement.closed || !opening.valid || !closing.valid ||
      closing.decimals != opening.decimals) {
    return result;
  }
  const int decimals = opening.decimals;
  std::int64_t sum = 0;
  for (const Movement movement : statement.movements) {
    const Amount amount = movement.amount();
    if (!amount.valid || amount.decimals != decimals ||
        __builtin_add_overflow(sum, amount.minor, &sum)) {
      return result;
    }
  }
  std::int64_t expected = 0;
  std::int64_t difference = 0;
  if (__builtin_add_overflow(opening.minor, sum, &expected) ||
      __builtin_sub_overflow(closing.minor, expected, &difference)) {
    return result;
  }
  result.computable = true;
  result.balanced = difference == 0;
  result.opening = opening;
  result.movements = exact(sum, decimals);
  result.expected = exact(expected, decimals);
  result.closing = closing;
  result.difference = exact(difference, decimals);
  return result;
}

}  // namespace afb120
