// Whether a statement's movements lead from its opening to its closing
// balance, in exact minor units.
#pragma once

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

[[nodiscard]] Reconciliation reconcile(const Statement& statement);

}  // namespace afb120
