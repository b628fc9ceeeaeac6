// Lookup in the CFONB to ISO bank transaction code table.
#include "camt/bank_transaction_codes.h"

namespace afb120 {

const DomainCode* find_domain_code(std::string_view cfonb, bool credit) {
  const char direction = credit ? 'C' : 'D';
  for (const DomainCode& row : CFONB_DOMAIN_CODES) {
    if (row.cfonb == cfonb &&
        (row.direction == '*' || row.direction == direction)) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace afb120
