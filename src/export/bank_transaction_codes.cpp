// Lookup in the CFONB to ISO bank transaction code table.
#include "export/bank_transaction_codes.h"

namespace afb120 {

static_assert([] {
  for (const DomainCode& row : CFONB_DOMAIN_CODES) {
    if (row.cfonb.size() != 2) return false;
  }
  return true;
}());

const DomainCode* find_domain_code(std::string_view cfonb, bool credit) {
  const char direction = credit ? 'C' : 'D';
  if (cfonb.size() != 2) return nullptr;  // every code has two characters
  for (const DomainCode& row : CFONB_DOMAIN_CODES) {
    if (row.cfonb[0] == cfonb[0] && row.cfonb[1] == cfonb[1] &&
        (row.direction == '*' || row.direction == direction)) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace afb120
