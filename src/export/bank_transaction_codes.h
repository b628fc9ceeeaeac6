// ISO bank transaction codes (domain, family, sub-family) for the CFONB
// interbank operation codes whose meaning has one clear ISO counterpart.
#pragma once

#include <array>
#include <string_view>

namespace afb120 {

struct DomainCode {
  std::string_view cfonb;  // the two characters of positions 33-34
  char direction;          // 'C' credits only, 'D' debits only, '*' either
  std::string_view domain;
  std::string_view family;
  std::string_view sub_family;
};

// Families are seen from the account owner: RCDT a transfer received, ICDT
// one sent, RDDT a direct debit paid by us, IDDT one we collected. A code
// whose direction is double has a row per sign.
inline constexpr std::array<DomainCode, 69> CFONB_DOMAIN_CODES{{
    {"01", 'D', "PMNT", "ICHQ", "CCHQ"}, {"02", 'C', "PMNT", "RCHQ", "CCHQ"},
    {"03", 'D', "PMNT", "RCHQ", "UPCQ"}, {"04", 'C', "PMNT", "CNTR", "CDPT"},
    {"05", 'C', "PMNT", "RCDT", "ESCT"}, {"06", 'D', "PMNT", "ICDT", "ESCT"},
    {"07", 'D', "PMNT", "DRFT", "STAM"}, {"08", 'D', "PMNT", "RDDT", "PMDD"},
    {"09", 'C', "PMNT", "IDDT", "PMDD"}, {"10", 'D', "PMNT", "IDDT", "UPDD"},
    {"10", 'C', "PMNT", "RDDT", "UPDD"}, {"11", '*', "PMNT", "CCRD", "POSD"},
    {"12", 'C', "PMNT", "ICDT", "RRTN"}, {"13", 'C', "PMNT", "RCDT", "PRCT"},
    {"14", 'D', "PMNT", "ICDT", "PRCT"}, {"15", 'C', "PMNT", "CNTR", "CHKD"},
    {"18", 'C', "PMNT", "RCDT", "OTHR"}, {"21", 'D', "PMNT", "ICDT", "OTHR"},
    {"22", '*', "PMNT", "RDDT", "PMDD"}, {"24", '*', "PMNT", "IDDT", "PMDD"},
    {"26", '*', "PMNT", "IDDT", "UPDD"}, {"27", 'D', "PMNT", "IDDT", "UPDD"},
    {"27", 'C', "PMNT", "RDDT", "UPDD"}, {"28", 'D', "PMNT", "CCRD", "POSD"},
    {"29", 'D', "PMNT", "CCRD", "CWDL"}, {"30", 'C', "PMNT", "MCRD", "POSP"},
    {"31", 'C', "PMNT", "DRFT", "STAM"}, {"32", 'C', "PMNT", "DRFT", "DDFT"},
    {"33", 'D', "PMNT", "DRFT", "UDFT"}, {"35", 'C', "PMNT", "DRFT", "STAM"},
    {"37", 'C', "PMNT", "DRFT", "DDFT"}, {"38", 'D', "PMNT", "MCRD", "UPCT"},
    {"39", 'C', "PMNT", "RCDT", "XBCT"}, {"41", 'D', "PMNT", "ICDT", "XBCT"},
    {"41", 'C', "PMNT", "RCDT", "XBCT"}, {"44", 'D', "PMNT", "ICDT", "XBCT"},
    {"45", 'C', "PMNT", "RCDT", "XBCT"}, {"61", 'D', "ACMT", "MDOP", "INTR"},
    {"61", 'C', "ACMT", "MCOP", "INTR"}, {"62", 'D', "ACMT", "MDOP", "CHRG"},
    {"63", 'C', "ACMT", "MCOP", "INTR"}, {"64", 'D', "ACMT", "MDOP", "COMI"},
    {"65", 'D', "ACMT", "MDOP", "COME"}, {"66", 'D', "ACMT", "MDOP", "COMT"},
    {"67", 'D', "ACMT", "MDOP", "TAXE"}, {"90", 'D', "PMNT", "MDOP", "IADD"},
    {"92", '*', "CAMT", "ACCB", "SWEP"}, {"93", '*', "CAMT", "ACCB", "SWEP"},
    {"94", '*', "CAMT", "ACCB", "SWEP"}, {"95", '*', "CAMT", "ACCB", "SWEP"},
    {"99", 'C', "ACMT", "MCOP", "ADJT"}, {"99", 'D', "ACMT", "MDOP", "ADJT"},
    {"A1", 'C', "PMNT", "IDDT", "ESDD"}, {"A2", 'C', "PMNT", "IDDT", "BBDD"},
    {"A3", 'C', "PMNT", "RDDT", "UPDD"}, {"A4", 'C', "PMNT", "RDDT", "UPDD"},
    {"A5", 'D', "PMNT", "IDDT", "PRDD"}, {"A6", 'D', "PMNT", "IDDT", "PRDD"},
    {"B1", 'D', "PMNT", "RDDT", "ESDD"}, {"B2", 'D', "PMNT", "RDDT", "BBDD"},
    {"B3", 'D', "PMNT", "IDDT", "UPDD"}, {"B4", 'D', "PMNT", "IDDT", "UPDD"},
    {"B5", 'C', "PMNT", "RDDT", "PRDD"}, {"B6", 'C', "PMNT", "RDDT", "PRDD"},
    {"C1", 'D', "PMNT", "IRCT", "ESCT"}, {"C2", 'C', "PMNT", "RRCT", "ESCT"},
    {"C3", 'C', "PMNT", "IRCT", "RPCR"}, {"C4", 'D', "PMNT", "RRCT", "RPCR"},
    {"C5", 'C', "PMNT", "IRCT", "RRTN"},
}};

// The row for a code and the entry's sign, or nullptr: the entry then
// carries the CFONB code alone.
[[nodiscard]] const DomainCode* find_domain_code(std::string_view cfonb,
                                                 bool credit);

}  // namespace afb120
