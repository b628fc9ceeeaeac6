// SPDX-License-Identifier: MIT
// ISO bank transaction codes (domain, family, sub-family) for every CFONB
// interbank operation code and sign.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace afb120 {

struct DomainCode {
  std::string_view cfonb;  // the two characters of positions 33-34
  char direction;          // 'C' credits only, 'D' debits only, '*' either
  std::string_view domain;
  std::string_view family;
  std::string_view sub_family;
};

// The CFONB operation codes: 01 to 99, A1 to A6, B1 to B6 and C1 to C5.
inline constexpr std::size_t CFONB_CODE_COUNT = 99 + 6 + 6 + 5;

// Families are seen from the account owner: RCDT a transfer received, ICDT
// one sent, RDDT a direct debit paid by us, IDDT one we collected. A code
// whose direction is double has a row per sign. Every code has a row for
// either sign: where no ISO family is known for a code, or for a code of
// one direction under the other sign, PMNT/NTAV/NTAV says so ("not
// available"), so that no reader finds the domain missing.
inline constexpr std::array<DomainCode, 172> CFONB_DOMAIN_CODES{{
    {"01", 'D', "PMNT", "ICHQ", "CCHQ"}, {"01", 'C', "PMNT", "NTAV", "NTAV"},
    {"02", 'C', "PMNT", "RCHQ", "CCHQ"}, {"02", 'D', "PMNT", "NTAV", "NTAV"},
    {"03", 'D', "PMNT", "RCHQ", "UPCQ"}, {"03", 'C', "PMNT", "NTAV", "NTAV"},
    {"04", 'C', "PMNT", "CNTR", "CDPT"}, {"04", 'D', "PMNT", "NTAV", "NTAV"},
    {"05", 'C', "PMNT", "RCDT", "ESCT"}, {"05", 'D', "PMNT", "NTAV", "NTAV"},
    {"06", 'D', "PMNT", "ICDT", "ESCT"}, {"06", 'C', "PMNT", "NTAV", "NTAV"},
    {"07", 'D', "PMNT", "DRFT", "STAM"}, {"07", 'C', "PMNT", "NTAV", "NTAV"},
    {"08", 'D', "PMNT", "RDDT", "PMDD"}, {"08", 'C', "PMNT", "NTAV", "NTAV"},
    {"09", 'C', "PMNT", "IDDT", "PMDD"}, {"09", 'D', "PMNT", "NTAV", "NTAV"},
    {"10", 'D', "PMNT", "IDDT", "UPDD"}, {"10", 'C', "PMNT", "RDDT", "UPDD"},
    {"11", '*', "PMNT", "CCRD", "POSD"}, {"12", 'C', "PMNT", "ICDT", "RRTN"},
    {"12", 'D', "PMNT", "NTAV", "NTAV"}, {"13", 'C', "PMNT", "RCDT", "PRCT"},
    {"13", 'D', "PMNT", "NTAV", "NTAV"}, {"14", 'D', "PMNT", "ICDT", "PRCT"},
    {"14", 'C', "PMNT", "NTAV", "NTAV"}, {"15", 'C', "PMNT", "CNTR", "CHKD"},
    {"15", 'D', "PMNT", "NTAV", "NTAV"}, {"16", '*', "PMNT", "NTAV", "NTAV"},
    {"17", '*', "PMNT", "NTAV", "NTAV"}, {"18", 'C', "PMNT", "RCDT", "OTHR"},
    {"18", 'D', "PMNT", "NTAV", "NTAV"}, {"19", '*', "PMNT", "NTAV", "NTAV"},
    {"20", '*', "PMNT", "NTAV", "NTAV"}, {"21", 'D', "PMNT", "ICDT", "OTHR"},
    {"21", 'C', "PMNT", "NTAV", "NTAV"}, {"22", '*', "PMNT", "RDDT", "PMDD"},
    {"23", '*', "PMNT", "NTAV", "NTAV"}, {"24", '*', "PMNT", "IDDT", "PMDD"},
    {"25", '*', "PMNT", "NTAV", "NTAV"}, {"26", '*', "PMNT", "IDDT", "UPDD"},
    {"27", 'D', "PMNT", "IDDT", "UPDD"}, {"27", 'C', "PMNT", "RDDT", "UPDD"},
    {"28", 'D', "PMNT", "CCRD", "POSD"}, {"28", 'C', "PMNT", "NTAV", "NTAV"},
    {"29", 'D', "PMNT", "CCRD", "CWDL"}, {"29", 'C', "PMNT", "NTAV", "NTAV"},
    {"30", 'C', "PMNT", "MCRD", "POSP"}, {"30", 'D', "PMNT", "NTAV", "NTAV"},
    {"31", 'C', "PMNT", "DRFT", "STAM"}, {"31", 'D', "PMNT", "NTAV", "NTAV"},
    {"32", 'C', "PMNT", "DRFT", "DDFT"}, {"32", 'D', "PMNT", "NTAV", "NTAV"},
    {"33", 'D', "PMNT", "DRFT", "UDFT"}, {"33", 'C', "PMNT", "NTAV", "NTAV"},
    {"34", '*', "PMNT", "NTAV", "NTAV"}, {"35", 'C', "PMNT", "DRFT", "STAM"},
    {"35", 'D', "PMNT", "NTAV", "NTAV"}, {"36", '*', "PMNT", "NTAV", "NTAV"},
    {"37", 'C', "PMNT", "DRFT", "DDFT"}, {"37", 'D', "PMNT", "NTAV", "NTAV"},
    {"38", 'D', "PMNT", "MCRD", "UPCT"}, {"38", 'C', "PMNT", "NTAV", "NTAV"},
    {"39", 'C', "PMNT", "RCDT", "XBCT"}, {"39", 'D', "PMNT", "NTAV", "NTAV"},
    {"40", '*', "PMNT", "NTAV", "NTAV"}, {"41", 'D', "PMNT", "ICDT", "XBCT"},
    {"41", 'C', "PMNT", "RCDT", "XBCT"}, {"42", '*', "PMNT", "NTAV", "NTAV"},
    {"43", '*', "PMNT", "NTAV", "NTAV"}, {"44", 'D', "PMNT", "ICDT", "XBCT"},
    {"44", 'C', "PMNT", "NTAV", "NTAV"}, {"45", 'C', "PMNT", "RCDT", "XBCT"},
    {"45", 'D', "PMNT", "NTAV", "NTAV"}, {"46", '*', "PMNT", "NTAV", "NTAV"},
    {"47", '*', "PMNT", "NTAV", "NTAV"}, {"48", '*', "PMNT", "NTAV", "NTAV"},
    {"49", '*', "PMNT", "NTAV", "NTAV"}, {"50", '*', "PMNT", "NTAV", "NTAV"},
    {"51", '*', "PMNT", "NTAV", "NTAV"}, {"52", '*', "PMNT", "NTAV", "NTAV"},
    {"53", '*', "PMNT", "NTAV", "NTAV"}, {"54", '*', "PMNT", "NTAV", "NTAV"},
    {"55", '*', "PMNT", "NTAV", "NTAV"}, {"56", '*', "PMNT", "NTAV", "NTAV"},
    {"57", '*', "PMNT", "NTAV", "NTAV"}, {"58", '*', "PMNT", "NTAV", "NTAV"},
    {"59", '*', "PMNT", "NTAV", "NTAV"}, {"60", '*', "PMNT", "NTAV", "NTAV"},
    {"61", 'D', "ACMT", "MDOP", "INTR"}, {"61", 'C', "ACMT", "MCOP", "INTR"},
    {"62", 'D', "ACMT", "MDOP", "CHRG"}, {"62", 'C', "PMNT", "NTAV", "NTAV"},
    {"63", 'C', "ACMT", "MCOP", "INTR"}, {"63", 'D', "PMNT", "NTAV", "NTAV"},
    {"64", 'D', "ACMT", "MDOP", "COMI"}, {"64", 'C', "PMNT", "NTAV", "NTAV"},
    {"65", 'D', "ACMT", "MDOP", "COME"}, {"65", 'C', "PMNT", "NTAV", "NTAV"},
    {"66", 'D', "ACMT", "MDOP", "COMT"}, {"66", 'C', "PMNT", "NTAV", "NTAV"},
    {"67", 'D', "ACMT", "MDOP", "TAXE"}, {"67", 'C', "PMNT", "NTAV", "NTAV"},
    {"68", '*', "PMNT", "NTAV", "NTAV"}, {"69", '*', "PMNT", "NTAV", "NTAV"},
    {"70", '*', "PMNT", "NTAV", "NTAV"}, {"71", '*', "PMNT", "NTAV", "NTAV"},
    {"72", '*', "PMNT", "NTAV", "NTAV"}, {"73", '*', "PMNT", "NTAV", "NTAV"},
    {"74", '*', "PMNT", "NTAV", "NTAV"}, {"75", '*', "PMNT", "NTAV", "NTAV"},
    {"76", '*', "PMNT", "NTAV", "NTAV"}, {"77", '*', "PMNT", "NTAV", "NTAV"},
    {"78", '*', "PMNT", "NTAV", "NTAV"}, {"79", '*', "PMNT", "NTAV", "NTAV"},
    {"80", '*', "PMNT", "NTAV", "NTAV"}, {"81", '*', "PMNT", "NTAV", "NTAV"},
    {"82", '*', "PMNT", "NTAV", "NTAV"}, {"83", '*', "PMNT", "NTAV", "NTAV"},
    {"84", '*', "PMNT", "NTAV", "NTAV"}, {"85", '*', "PMNT", "NTAV", "NTAV"},
    {"86", '*', "PMNT", "NTAV", "NTAV"}, {"87", '*', "PMNT", "NTAV", "NTAV"},
    {"88", '*', "PMNT", "NTAV", "NTAV"}, {"89", '*', "PMNT", "NTAV", "NTAV"},
    {"90", 'D', "PMNT", "MDOP", "IADD"}, {"90", 'C', "PMNT", "NTAV", "NTAV"},
    {"91", '*', "PMNT", "NTAV", "NTAV"}, {"92", '*', "CAMT", "ACCB", "SWEP"},
    {"93", '*', "CAMT", "ACCB", "SWEP"}, {"94", '*', "CAMT", "ACCB", "SWEP"},
    {"95", '*', "CAMT", "ACCB", "SWEP"}, {"96", '*', "PMNT", "NTAV", "NTAV"},
    {"97", '*', "PMNT", "NTAV", "NTAV"}, {"98", '*', "PMNT", "NTAV", "NTAV"},
    {"99", 'C', "ACMT", "MCOP", "ADJT"}, {"99", 'D', "ACMT", "MDOP", "ADJT"},
    {"A1", 'C', "PMNT", "IDDT", "ESDD"}, {"A1", 'D', "PMNT", "NTAV", "NTAV"},
    {"A2", 'C', "PMNT", "IDDT", "BBDD"}, {"A2", 'D', "PMNT", "NTAV", "NTAV"},
    {"A3", 'C', "PMNT", "RDDT", "UPDD"}, {"A3", 'D', "PMNT", "NTAV", "NTAV"},
    {"A4", 'C', "PMNT", "RDDT", "UPDD"}, {"A4", 'D', "PMNT", "NTAV", "NTAV"},
    {"A5", 'D', "PMNT", "IDDT", "PRDD"}, {"A5", 'C', "PMNT", "NTAV", "NTAV"},
    {"A6", 'D', "PMNT", "IDDT", "PRDD"}, {"A6", 'C', "PMNT", "NTAV", "NTAV"},
    {"B1", 'D', "PMNT", "RDDT", "ESDD"}, {"B1", 'C', "PMNT", "NTAV", "NTAV"},
    {"B2", 'D', "PMNT", "RDDT", "BBDD"}, {"B2", 'C', "PMNT", "NTAV", "NTAV"},
    {"B3", 'D', "PMNT", "IDDT", "UPDD"}, {"B3", 'C', "PMNT", "NTAV", "NTAV"},
    {"B4", 'D', "PMNT", "IDDT", "UPDD"}, {"B4", 'C', "PMNT", "NTAV", "NTAV"},
    {"B5", 'C', "PMNT", "RDDT", "PRDD"}, {"B5", 'D', "PMNT", "NTAV", "NTAV"},
    {"B6", 'C', "PMNT", "RDDT", "PRDD"}, {"B6", 'D', "PMNT", "NTAV", "NTAV"},
    {"C1", 'D', "PMNT", "IRCT", "ESCT"}, {"C1", 'C', "PMNT", "NTAV", "NTAV"},
    {"C2", 'C', "PMNT", "RRCT", "ESCT"}, {"C2", 'D', "PMNT", "NTAV", "NTAV"},
    {"C3", 'C', "PMNT", "IRCT", "RPCR"}, {"C3", 'D', "PMNT", "NTAV", "NTAV"},
    {"C4", 'D', "PMNT", "RRCT", "RPCR"}, {"C4", 'C', "PMNT", "NTAV", "NTAV"},
    {"C5", 'C', "PMNT", "IRCT", "RRTN"}, {"C5", 'D', "PMNT", "NTAV", "NTAV"},
}};

// The row for a code and the entry's sign, or nullptr for a code that is
// not a CFONB one: the entry then carries that code alone.
[[nodiscard]] const DomainCode* find_domain_code(std::string_view cfonb,
                                                 bool credit);

}  // namespace afb120
