// The CFONB interbank operation codes (positions 33-34 of a movement) and
// what each becomes in the formats that type their entries by a code of
// their own: the MT940 transaction type and the OFX TRNTYPE. Written once
// for both writers and for the README's table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace afb120 {

struct OperationCode {
  std::string_view cfonb;    // the two characters of positions 33-34
  std::string_view meaning;  // in English, for the documentation
  // The three letters an MT940 :61: writes after N (NTRF, NCHK, ...).
  std::string_view swift;
  // The OFX TRNTYPE of a credit (amount zero or more) and of a debit. A
  // code whose kind says nothing of the direction gives CREDIT and DEBIT,
  // since a reader books by the sign of TRNAMT, not by this.
  std::string_view ofx_credit;
  std::string_view ofx_debit;
};

inline constexpr std::array<OperationCode, 105> OPERATION_CODES{{
    {"01", "cheques paid", "CHK", "CHECK", "CHECK"},
    {"02", "cheques deposited", "CLR", "DEP", "DEP"},
    {"03", "unpaid cheques", "RTI", "CREDIT", "DEBIT"},
    {"04", "cash deposits", "MSC", "DEP", "DEP"},
    {"05", "transfers received", "TRF", "XFER", "XFER"},
    {"06", "transfers sent", "TRF", "XFER", "XFER"},
    {"07", "bills of exchange (LCR/BOR) paid", "BOE", "PAYMENT", "PAYMENT"},
    {"08", "direct debits, TIP and remote payments charged", "DDT",
     "DIRECTDEBIT", "DIRECTDEBIT"},
    {"09", "direct debits, TIP and remote payments collected", "DDT", "CREDIT",
     "DEBIT"},
    {"10", "direct debits, TIP and remote payments rejected or unpaid", "RTI",
     "CREDIT", "DEBIT"},
    {"11", "card invoices, cash machines", "MSC", "CREDIT", "POS"},
    {"12", "transfers rejected or returned", "RTI", "CREDIT", "DEBIT"},
    {"13", "treasury transfers received", "TRF", "XFER", "XFER"},
    {"14", "treasury transfers sent", "TRF", "XFER", "XFER"},
    {"15", "cheques deposited at the counter", "CLR", "DEP", "DEP"},
    {"18", "other transfers received", "TRF", "XFER", "XFER"},
    {"21", "other transfers sent", "TRF", "XFER", "XFER"},
    {"22", "TIP charged", "DDT", "DIRECTDEBIT", "DIRECTDEBIT"},
    {"24", "TIP collected", "DDT", "CREDIT", "DEBIT"},
    {"26", "TIP rejected or unpaid", "RTI", "CREDIT", "DEBIT"},
    {"27", "direct debits rejected or unpaid", "RTI", "CREDIT", "DEBIT"},
    {"28", "card payments", "MSC", "POS", "POS"},
    {"29", "cash machine withdrawals", "MSC", "ATM", "ATM"},
    {"30", "card receipts remitted", "MSC", "CREDIT", "DEBIT"},
    {"31", "bills remitted for collection", "BOE", "DEP", "DEP"},
    {"32", "bills or cheques remitted for discount", "BOE", "DEP", "DEP"},
    {"33", "unpaid bills", "RTI", "CREDIT", "DEBIT"},
    {"34", "incidents on bills", "RTI", "CREDIT", "DEBIT"},
    {"35", "LCR/BOR remitted for collection", "BOE", "DEP", "DEP"},
    {"36", "card credit invoice remitted", "MSC", "CREDIT", "DEBIT"},
    {"37", "LCR/BOR remitted for discount", "BOE", "DEP", "DEP"},
    {"38", "card invoice unpaid or rejected", "MSC", "CREDIT", "DEBIT"},
    {"39", "transfers of foreign origin received", "TRF", "XFER", "XFER"},
    {"41", "transfers to or from abroad", "TRF", "XFER", "XFER"},
    {"42", "purchases and sales of currency", "FEX", "CREDIT", "DEBIT"},
    {"43", "other foreign operations", "MSC", "CREDIT", "DEBIT"},
    {"44", "international transfers sent", "TRF", "XFER", "XFER"},
    {"45", "international transfers received", "TRF", "XFER", "XFER"},
    {"46", "spot purchases of currency", "FEX", "CREDIT", "DEBIT"},
    {"47", "spot sales of currency", "FEX", "CREDIT", "DEBIT"},
    {"48", "forward purchases taken up", "FEX", "CREDIT", "DEBIT"},
    {"49", "forward sales delivered", "FEX", "CREDIT", "DEBIT"},
    {"51", "purchases and sales of securities", "SEC", "CREDIT", "DEBIT"},
    {"52", "other securities operations", "SEC", "CREDIT", "DEBIT"},
    {"53", "purchases and subscriptions of securities", "SEC", "CREDIT",
     "DEBIT"},
    {"54", "sales of securities", "SEC", "CREDIT", "DEBIT"},
    {"55", "liquidation balance", "SEC", "CREDIT", "DEBIT"},
    {"56", "purchases of funds (OPCVM)", "SEC", "CREDIT", "DEBIT"},
    {"57", "sales of funds (OPCVM)", "SEC", "CREDIT", "DEBIT"},
    {"58", "purchases of negotiable debt (TCN)", "SEC", "CREDIT", "DEBIT"},
    {"59", "sales of negotiable debt (TCN)", "SEC", "CREDIT", "DEBIT"},
    {"61", "overdraft interest (agios)", "INT", "INT", "INT"},
    {"62", "commissions and fees, compensatory interest", "COM", "FEE", "FEE"},
    {"63", "financial income", "INT", "INT", "INT"},
    {"64", "commissions with taxes", "COM", "FEE", "FEE"},
    {"65", "commissions before taxes", "COM", "FEE", "FEE"},
    {"66", "commissions not taxed", "COM", "FEE", "FEE"},
    {"67", "taxes", "CHG", "FEE", "FEE"},
    {"68", "other foreign operations, debit", "MSC", "CREDIT", "DEBIT"},
    {"69", "other foreign operations, credit", "MSC", "CREDIT", "DEBIT"},
    {"70", "financial charges", "INT", "INT", "INT"},
    {"71", "loan drawings", "LDP", "CREDIT", "DEBIT"},
    {"72", "loan instalments", "MSC", "CREDIT", "DEBIT"},
    {"73", "issues of securities", "SEC", "CREDIT", "DEBIT"},
    {"74", "issues of debt securities", "SEC", "CREDIT", "DEBIT"},
    {"75", "repayments", "MSC", "CREDIT", "DEBIT"},
    {"76", "term deposits placed", "MSC", "CREDIT", "DEBIT"},
    {"77", "term deposits matured", "MSC", "CREDIT", "DEBIT"},
    {"80", "purchases of other negotiable securities", "SEC", "CREDIT",
     "DEBIT"},
    {"81", "sales of other negotiable securities", "SEC", "CREDIT", "DEBIT"},
    {"82", "contracts", "SEC", "CREDIT", "DEBIT"},
    {"83", "options", "SEC", "CREDIT", "DEBIT"},
    {"84", "purchases on foreign exchanges", "SEC", "CREDIT", "DEBIT"},
    {"85", "sales on foreign exchanges", "SEC", "CREDIT", "DEBIT"},
    {"86", "securities operations", "SEC", "CREDIT", "DEBIT"},
    {"87", "income on securities", "SEC", "DIV", "DIV"},
    {"88", "commissions and custody fees", "COM", "FEE", "FEE"},
    {"89", "refunds of foreign taxes", "REC", "CREDIT", "DEBIT"},
    {"90", "accepted invoices paid at due date", "TRF", "PAYMENT", "PAYMENT"},
    {"91", "sundry operations", "MSC", "CREDIT", "DEBIT"},
    {"92", "pooling of receipts", "CMI", "XFER", "XFER"},
    {"93", "pooling of expenses", "CMI", "XFER", "XFER"},
    {"94", "cash pooling, credit", "CMI", "XFER", "XFER"},
    {"95", "cash pooling, debit", "CMI", "XFER", "XFER"},
    {"96", "remote payments charged", "DDT", "DIRECTDEBIT", "DIRECTDEBIT"},
    {"97", "remote payments collected", "DDT", "CREDIT", "DEBIT"},
    {"98", "remote payments rejected or unpaid", "RTI", "CREDIT", "DEBIT"},
    {"99", "cancellations and adjustments", "MSC", "CREDIT", "DEBIT"},
    {"A1", "SEPA direct debits collected", "DDT", "CREDIT", "DEBIT"},
    {"A2", "SEPA business direct debits collected", "DDT", "CREDIT", "DEBIT"},
    {"A3", "SEPA direct debits rejected or unpaid, by the debtor's side", "RTI",
     "CREDIT", "DEBIT"},
    {"A4",
     "SEPA business direct debits rejected or unpaid, by the debtor's side",
     "RTI", "CREDIT", "DEBIT"},
    {"A5", "SEPA direct debit refunds, by the creditor's side", "MSC", "CREDIT",
     "DEBIT"},
    {"A6", "SEPA business direct debit refunds, by the creditor's side", "MSC",
     "CREDIT", "DEBIT"},
    {"B1", "SEPA direct debits charged", "DDT", "DIRECTDEBIT", "DIRECTDEBIT"},
    {"B2", "SEPA business direct debits charged", "DDT", "DIRECTDEBIT",
     "DIRECTDEBIT"},
    {"B3", "SEPA direct debits rejected or unpaid, to the creditor", "RTI",
     "CREDIT", "DEBIT"},
    {"B4", "SEPA business direct debits rejected or unpaid, to the creditor",
     "RTI", "CREDIT", "DEBIT"},
    {"B5", "SEPA direct debit refunds, to the debtor", "MSC", "CREDIT",
     "DEBIT"},
    {"B6", "SEPA business direct debit refunds, to the debtor", "MSC", "CREDIT",
     "DEBIT"},
    {"C1", "SEPA instant transfers sent", "TRF", "XFER", "XFER"},
    {"C2", "SEPA instant transfers received", "TRF", "XFER", "XFER"},
    {"C3", "credit after a recall of an instant transfer sent", "RTI", "CREDIT",
     "DEBIT"},
    {"C4", "debit after a recall of an instant transfer received", "MSC",
     "CREDIT", "DEBIT"},
    {"C5", "payer's account credited back", "RTI", "CREDIT", "DEBIT"},
}};

// The row of a code, or nullptr for a code not in the table (blank, lower
// case, or one the CFONB list leaves out).
[[nodiscard]] const OperationCode* find_operation_code(std::string_view cfonb);

// The MT940 transaction type of a code: its row's, MSC for any other.
[[nodiscard]] std::string_view mt940_transaction_type(std::string_view cfonb);

// The OFX TRNTYPE of a code and the entry's direction: its row's, CREDIT or
// DEBIT for any other.
[[nodiscard]] std::string_view ofx_transaction_type(std::string_view cfonb,
                                                    bool credit);

}  // namespace afb120
