// Builds the camt.053 document with pugixml: every element in the order its
// schema's sequence asks, every text cut to its type's length.
#include "camt/camt053_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <pugixml.hpp>
#include <string_view>
#include <unordered_map>

#include "camt/bank_transaction_codes.h"

namespace afb120 {

namespace {

// Lengths of the schema's text types, in characters. Text is cut while still
// Latin-1, where a byte is a character.
constexpr std::size_t MAX34 = 34;
// The limit for identifiers, references and proprietary codes. HALF has the same value but
// describes the layout of a complement, so the two are kept apart.
constexpr std::size_t MAX35 = 35;
constexpr std::size_t MAX140 = 140;
constexpr std::size_t MAX500 = 500;
// Amounts carry at most 5 decimals and 18 digits in all.
constexpr int MAX_DECIMALS = 5;
// The smallest value with 19 digits. Amounts and sums are refused from here up, so
// 999999999999999999 is the largest accepted, and two accepted sums still add up within 64 bits.
constexpr std::uint64_t DIGITS_LIMIT = 1'000'000'000'000'000'000ULL;  // 10^18
constexpr std::size_t HALF = 35;  // two-part complements: 35 + 35 characters

// Places the point in the text, with no floating point, so every digit survives. Zeros go in front
// until one digit stands before the point: 5 with 2 decimals becomes "005", then "0.05", and 12345
// gives "123.45". With zero or negative decimals the bare integer is returned.
std::string decimal_text(std::uint64_t value, int decimals) {
  std::string digits = std::to_string(value);
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  if (places == 0) return digits;
  if (digits.size() <= places) {
    digits.insert(0, places + 1 - digits.size(), '0');
  }
  digits.insert(digits.size() - places, 1, '.');
  return digits;
}

std::uint64_t magnitude(std::int64_t minor) {
  // Through unsigned arithmetic, so that the most negative value has one too.
  const auto bits = static_cast<std::uint64_t>(minor);
  // For -1 the cast gives 2^64 - 1, and 0 minus that wraps round to 1. Negating the signed value
  // instead would overflow for the most negative one.
  return minor < 0 ? 0 - bits : bits;
}

// Control bytes become spaces: XML 1.0 has no way to write them, and a NUL
// would end pugixml's strings early.
std::string cleaned(std::string_view latin1) {
  // Bytes are replaced one for one, never removed, so positions and lengths counted on the raw
  // field still hold on the copy.
  std::string text(latin1);
  for (char& c : text) {
    // Compared as unsigned: where char is signed, an accented letter such as 0xE9 is negative and
    // would be blanked too.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

// Removes spaces only, so text that may hold control bytes goes through cleaned first. The result
// is a view into the argument, whose owner must outlive it; a text of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Keeps the leading spaces, which matter when the text continues another one, as an LC2 does after
// its LCC.
std::string_view trimmed_right(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{}
                                        : text.substr(0, last + 1);
}

// A field's value: cleaned, trimmed, cut to the type's length.
std::string field_text(std::string_view raw, std::size_t max) {
  // Held in a local because the trimming functions return views into it; the string returned is
  // copied before it goes away.
  const std::string clean = cleaned(raw);
  // The cut can fall just after a space, hence the second trim: "AB CD" cut to 3 characters is "AB
  // " and comes back as "AB".
  return std::string(trimmed_right(trimmed(clean).substr(0, max)));
}

// A Latin-1 byte is its own Unicode code point, so a byte from 0x80 up takes two bytes in UTF-8:
// 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. Texts are cut before this step, since a cut
// after it could split such a pair.
std::string utf8_from_latin1(std::string_view latin1) {
  std::string text;
  text.reserve(latin1.size());
  for (char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

// Empty parts are skipped, so a separator never stands first or twice in a row. The limit covers
// the whole text with its separators, so the order of the parts decides which of them is cut.
std::string joined(const std::vector<std::string>& parts,
                   std::string_view separator, std::size_t max) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text.append(separator);
    text.append(part);
  }
  return std::string(trimmed_right(std::string_view(text).substr(0, max)));
}

// Half of a two-part complement: offset 0 or 35 of the 70 characters.
std::string_view half(std::string_view text, std::size_t which) {
  // The second half starts at character 35, so a text of 35 characters or fewer has none. The test
  // also matters for shorter texts, where substr would throw on a start past the end.
  const std::size_t start = which * HALF;
  if (start >= text.size()) return {};
  return text.substr(start, HALF);
}

// Tests the shape alone, not whether such a currency exists.
bool is_currency(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
           return c >= 'A' && c <= 'Z';
         });
}

// Chooses between a code and proprietary text for the purpose: "SALA" can be a code, while
// "SALAIRE" is too long and "AB1" holds a digit.
bool is_code4(std::string_view code) {
  return !code.empty() && code.size() <= 4 &&
         std::all_of(code.begin(), code.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; });
}

// 5 March 2024 gives 2024-03-05. Nothing is checked here: callers test date.valid first.
std::string iso_date(const Date& date) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", date.year,
                date.month, date.day);
  return text.data();
}

// 2-digit year, month and day for identifiers.
std::string compact_date(const Date& date) {
  // 5 March 2024 gives 240305, the six characters that add_statement counts on in a statement's
  // identifier.
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d%02d%02d", date.year % 100,
                date.month, date.day);
  return text.data();
}

// Appends each name inside the one before and returns the innermost element. It never reuses an
// existing child, so two calls with the same parent and names make two separate branches.
pugi::xml_node nest(pugi::xml_node parent,
                    std::initializer_list<const char*> names) {
  for (const char* name : names) parent = parent.append_child(name);
  return parent;
}

// The conversion to UTF-8 happens here, so callers pass Latin-1; text already converted would be
// encoded twice. pugixml copies the characters, so the temporary string may end with the
// statement.
void leaf(pugi::xml_node parent, const char* name, std::string_view latin1) {
  parent.append_child(name).text().set(utf8_from_latin1(latin1).c_str());
}

// One party of a transaction as its complements describe it.
struct Party {
  std::string name;
  std::string id;
  std::string id_type;
  bool sepa_creditor = false;  // a SEPA creditor identifier (ICS)
  // The type and the SEPA flag are not tested, because place_identifier sets them only together
  // with an identifier.
  [[nodiscard]] bool empty() const { return name.empty() && id.empty(); }
};

// What the complements of one movement say, gathered before writing since
// the schema's order is not the order of the records.
struct TransactionDetails {
  std::string payment_information_id;     // REF, first half
  std::string instruction_id;             // REF, second half
  std::string end_to_end_id;              // RCN, first half
  std::string mandate_id;                 // RUM, first half
  Party debtor;                           // NPY, IPY
  std::string debtor_account;             // CPY
  Party ultimate_debtor;                  // NPO, IPO
  Party creditor;                         // NBE, IBE
  std::string creditor_account;           // CBE
  Party ultimate_creditor;                // NBU, IBU
  std::string purpose;                    // RCN, second half
  // Each element is one LCC joined with the LC2 that continues it, or either of them alone, cut to
  // 140 characters.
  std::vector<std::string> unstructured;  // LCC and LC2
  std::string creditor_reference;         // LCS
  std::string return_reason;              // positions 41-42 of the 04
  std::vector<std::string> additional;    // everything else, qualified
  std::vector<std::string> label_lines;   // LIB, for AddtlNtryInf
  // Tells add_entry whether to write transaction details at all. label_lines is left out on
  // purpose: those lines belong to the entry's own AddtlNtryInf and need no transaction element.
  [[nodiscard]] bool any() const {
    return !payment_information_id.empty() || !instruction_id.empty() ||
           !end_to_end_id.empty() || !mandate_id.empty() || !debtor.empty() ||
           !debtor_account.empty() || !ultimate_debtor.empty() ||
           !creditor.empty() || !creditor_account.empty() ||
           !ultimate_creditor.empty() || !purpose.empty() ||
           !unstructured.empty() || !creditor_reference.empty() ||
           !return_reason.empty() || !additional.empty();
  }
};

// Keeps a qualified text as additional information: nothing is dropped.
void keep_additional(TransactionDetails& details, std::string_view qualifier,
                     std::string_view text) {
  // A text of blanks adds nothing. Otherwise the qualifier goes in front, as in "RUM: RCUR", and a
  // blank qualifier leaves the text by itself.
  const std::string value = field_text(text, MAX500);
  if (value.empty()) return;
  const std::string name = field_text(qualifier, 3);
  details.additional.push_back(name.empty() ? value : name + ": " + value);
}

// Puts a value in its slot, or keeps it as additional information when an
// earlier complement of the movement took the slot.
void place(TransactionDetails& details, std::string& slot,
           std::string_view qualifier, std::string_view raw, std::size_t max) {
  const std::string value = field_text(raw, max);
  if (value.empty()) return;
  if (slot.empty()) {
    slot = value;
  } else {
    // The first value keeps the slot. The raw text is passed on rather than value, so it is cut at
    // 500 characters and not at the slot's shorter limit.
    keep_additional(details, qualifier, raw);
  }
}

void place_identifier(TransactionDetails& details, Party& party,
                      const Complement& complement, bool creditor_side) {
  const std::string id = field_text(half(complement.text, 0), MAX35);
  const std::string type = field_text(half(complement.text, 1), MAX35);
  // A blank identifier, or a second one for the same party, leaves the party as it is. The
  // complement is then kept with both its halves, so that a type is never attached to another
  // complement's identifier.
  if (id.empty() || !party.id.empty()) {
    keep_additional(details, complement.qualifier, complement.text);
    return;
  }
  party.id = id;
  party.id_type = type;
  // A creditor identifier reads CCkkZZZ...: country, check digits, business
  // code; banks also name it in the type ("IDENTIFIANT CREANCIER SEPA").
  const bool ics_shape = id.size() > 7 && id.compare(4, 3, "ZZZ") == 0;
  // FR12ZZZ123456 has ZZZ at offsets 4 to 6 and counts by its shape alone; any other identifier
  // counts when its type contains SEPA in capitals. For a debtor the flag stays false whatever the
  // text, and add_party then writes the identifier under OrgId.
  party.sepa_creditor =
      creditor_side && (ics_shape || type.find("SEPA") != std::string::npos);
}

// Sorts one complement into its slot by qualifier. Calls must follow the order of the records:
// pending_lcc carries an LCC from one call to the next, so the caller owns it for the whole
// movement and stores what is left at the end.
void take_complement(TransactionDetails& details, const Complement& complement,
                     std::string& pending_lcc) {
  const std::string_view q = complement.qualifier;
  const std::string_view text = complement.text;
  if (q == "LIB") {
    const std::string line = field_text(text, MAX500);
    if (!line.empty()) details.label_lines.push_back(line);
  } else if (q == "NPY") {
    place(details, details.debtor.name, q, text, MAX140);
  } else if (q == "NBE") {
    place(details, details.creditor.name, q, text, MAX140);
  } else if (q == "NPO") {
    place(details, details.ultimate_debtor.name, q, text, MAX140);
  } else if (q == "NBU") {
    place(details, details.ultimate_creditor.name, q, text, MAX140);
  } else if (q == "IPY") {
    place_identifier(details, details.debtor, complement, false);
  } else if (q == "IBE") {
    place_identifier(details, details.creditor, complement, true);
  } else if (q == "IPO") {
    place_identifier(details, details.ultimate_debtor, complement, false);
  } else if (q == "IBU") {
    place_identifier(details, details.ultimate_creditor, complement, true);
  } else if (q == "RCN") {
    // The two halves are placed independently: when only one slot is already taken, only that half
    // moves to the additional information.
    place(details, details.end_to_end_id, q, half(text, 0), MAX35);
    place(details, details.purpose, q, half(text, 1), MAX35);
  } else if (q == "REF") {
    place(details, details.payment_information_id, q, half(text, 0), MAX35);
    place(details, details.instruction_id, q, half(text, 1), MAX35);
  } else if (q == "RUM") {
    place(details, details.mandate_id, q, half(text, 0), MAX35);
    // The sequence type (OOFF, FRST, RCUR, FNAL) has no slot of its own.
    keep_additional(details, q, half(text, 1));
  } else if (q == "LCS") {
    place(details, details.creditor_reference, q, half(text, 0), MAX35);
  } else if (q == "CBE") {
    place(details, details.creditor_account, q, half(text, 0), MAX34);
  } else if (q == "CPY") {
    place(details, details.debtor_account, q, half(text, 0), MAX34);
  } else if (q == "LCC") {
    // The first 70 characters of a 140-character text: its last word may go
    // on in the LC2, so it is joined untrimmed.
    if (!pending_lcc.empty()) {
      // An LCC still waiting when another one arrives had no LC2, so it is stored alone before its
      // place is taken.
      details.unstructured.push_back(field_text(pending_lcc, MAX140));
    }
    pending_lcc = cleaned(text);
    // An empty pending_lcc means that nothing is waiting. A text of blanks has to be emptied, or
    // it would later be stored as an empty remittance line.
    if (trimmed(pending_lcc).empty()) pending_lcc.clear();
  } else if (q == "LC2") {
    // Trimmed on the right only, since a space at the start of the LC2 separates two words. An LCC
    // ending in "FACT" and an LC2 reading "URE 12" give "FACTURE 12". An LC2 without an LCC takes
    // the same path with nothing in front.
    const std::string rest(trimmed_right(cleaned(text)));
    const std::string value = field_text(pending_lcc + rest, MAX140);
    pending_lcc.clear();
    if (!value.empty()) details.unstructured.push_back(value);
  } else if (trimmed(cleaned(text)).empty()) {
    // An unknown qualifier is kept even without text: it still says
    // something happened.
    const std::string name = field_text(q, 3);
    if (!name.empty()) details.additional.push_back(name);
  } else {
    keep_additional(details, q, text);
  }
}

TransactionDetails gather_details(const Movement& movement) {
  TransactionDetails details;
  std::string pending_lcc;
  for (const Complement& complement : movement.complements) {
    take_complement(details, complement, pending_lcc);
  }
  // An LCC with neither an LC2 nor another LCC after it is still waiting once the complements run
  // out; without this step its text would be lost.
  if (!pending_lcc.empty()) {
    details.unstructured.push_back(field_text(pending_lcc, MAX140));
  }
  const std::string_view record = movement.header.record;
  // Positions 41 and 42, counted from 1, are the two bytes at offset 40. A shorter record does not
  // hold the whole field, and its reason stays empty.
  if (record.size() >= 42) {
    details.return_reason = field_text(record.substr(40, 2), MAX35);
  }
  return details;
}

// Builds one document and is then spent, since result_ and statement_ids_ gather state that is
// never reset. The add methods that return an int report CAMT053_UNWRITABLE, which each caller
// passes up at once; build then returns before serialising, so a half-built tree never reaches the
// result.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(const Camt053Options& options)
      : options_(options), v08_(options.version == Camt053Version::V08) {}

  [[nodiscard]] Camt053Document build(const std::vector<Statement>& statements);

 private:
  int fail(std::uint64_t line, std::string error) {
    if (result_.status == CAMT053_OK) {
      result_.status = CAMT053_UNWRITABLE;
      result_.line = line;
      result_.error = std::move(error);
    }
    return CAMT053_UNWRITABLE;
  }

  [[nodiscard]] int check_amount(const Amount& amount,
                                 const RecordHeader& header, const char* what);
  [[nodiscard]] int add_amount(pugi::xml_node parent, const char* name,
                               const Amount& amount, const RecordHeader& header,
                               const char* what);
  [[nodiscard]] int add_balance(pugi::xml_node statement, const char* code,
                                const Balance& balance, const char* what);
  [[nodiscard]] int add_summary(pugi::xml_node statement,
                                const Statement& source);
  [[nodiscard]] int add_entry(pugi::xml_node statement,
                              const Movement& movement);
  [[nodiscard]] int add_statement(pugi::xml_node report,
                                  const Statement& source);
  void add_transaction(pugi::xml_node entry, const Movement& movement,
                       const TransactionDetails& details);
  void add_party(pugi::xml_node parties, const char* role, const Party& party);
  void add_account(pugi::xml_node parties, const char* role,
                   const std::string& account);
  [[nodiscard]] std::string account_identifier(const Statement& source) const;
  [[nodiscard]] int check_creation_time();

  // A reference, so the caller's options must outlive the builder.
  const Camt053Options& options_;
  const bool v08_;
  Camt053Document result_;
  std::string created_;  // ISO date and time of the run
  // Counts the statements that share a base so far, the source of their ordinals.
  std::unordered_map<std::string, int> statement_ids_;  // base: statements
};

// The order of the tests decides which message is given when several things are wrong. The limit
// is applied to the minor units, so the 18 digits include the decimals: 18 digits with 2 decimals
// leave 16 before the point.
int DocumentBuilder::check_amount(const Amount& amount,
                                  const RecordHeader& header,
                                  const char* what) {
  if (!amount.valid)
    return fail(header.line, std::string(what) + " is malformed");
  if (amount.decimals < 0 || amount.decimals > MAX_DECIMALS) {
    return fail(header.line, std::string(what) + " has " +
                                 std::to_string(amount.decimals) +
                                 " decimals; camt.053 carries at most 5");
  }
  if (magnitude(amount.minor) >= DIGITS_LIMIT) {
    return fail(header.line, std::string(what) + " has more than 18 digits");
  }
  if (!is_currency(header.currency)) {
    return fail(header.line, "the currency code \"" + cleaned(header.currency) +
                                 "\" is not three capital letters");
  }
  return CAMT053_OK;
}

// Nothing is appended unless the amount passes its checks. The text carries no sign, so the caller
// has to write CdtDbtInd next to it.
int DocumentBuilder::add_amount(pugi::xml_node parent, const char* name,
                                const Amount& amount,
                                const RecordHeader& header, const char* what) {
  if (check_amount(amount, header, what) != CAMT053_OK) {
    return CAMT053_UNWRITABLE;
  }
  pugi::xml_node node = parent.append_child(name);
  node.text().set(camt_amount_text(amount).c_str());
  node.append_attribute("Ccy").set_value(header.currency.c_str());
  return CAMT053_OK;
}

// Serves both balances: code is OPBD or CLBD, and what is the wording used in the messages. The
// schema fixes the order of the children, so the type, amount, indicator and date cannot be
// swapped.
int DocumentBuilder::add_balance(pugi::xml_node statement, const char* code,
                                 const Balance& balance, const char* what) {
  if (!balance.date.valid) {
    return fail(balance.header.line,
                std::string("the date of the ") + what + " is not a real date");
  }
  pugi::xml_node node = statement.append_child("Bal");
  leaf(nest(node, {"Tp", "CdOrPrtry"}), "Cd", code);
  if (add_amount(node, "Amt", balance.amount, balance.header,
                 (std::string("the ") + what).c_str()) != CAMT053_OK) {
    return CAMT053_UNWRITABLE;
  }
  // A zero balance is a credit, even when the file writes it "-0".
  leaf(node, "CdtDbtInd", balance.amount.minor < 0 ? "DBIT" : "CRDT");
  leaf(node.append_child("Dt"), "Dt", iso_date(balance.date));
  return CAMT053_OK;
}

// Makes two passes, one for the largest number of decimals and one for the sums in that unit. With
// 12.34 held as 1234 and 1.005 held as 1005, the largest is 3; 1234 becomes 12340 and the total
// 13345 is written 13.345. It runs before add_entry has checked the movements, so it guards
// against overflow itself.
int DocumentBuilder::add_summary(pugi::xml_node statement,
                                 const Statement& source) {
  // Sums over entries with differing decimals (only in a file forced
  // through) are taken at the largest of them, so that no digit is lost.
  int decimals = source.opening.amount.decimals;
  for (const Movement& movement : source.movements) {
    decimals = std::max(decimals, movement.amount.decimals);
  }
  std::uint64_t credits = 0;
  std::uint64_t debits = 0;
  std::uint64_t credit_count = 0;
  std::uint64_t debit_count = 0;
  for (const Movement& movement : source.movements) {
    std::uint64_t value = magnitude(movement.amount.minor);
    for (int i = movement.amount.decimals; i < decimals; ++i) {
      // An overflow is replaced by the limit, which makes the test of the sum below refuse the
      // statement. Further turns cannot bring it back under: 10^18 times 10 still fits in 64 bits,
      // and the next product overflows and is set to the limit again.
      if (__builtin_mul_overflow(value, 10u, &value)) value = DIGITS_LIMIT;
    }
    // A zero amount goes to the credits, the same rule as in add_entry, so that the counts agree
    // with the entries' indicators.
    std::uint64_t& sum = movement.amount.minor < 0 ? debits : credits;
    ++(movement.amount.minor < 0 ? debit_count : credit_count);
    if (__builtin_add_overflow(sum, value, &sum) || sum >= DIGITS_LIMIT) {
      return fail(movement.header.line,
                  "the sum of the statement's entries has more than 18 digits");
    }
  }
  // Each sum is below 10^18, so this addition cannot wrap. The total still needs a test of its
  // own: 6 x 10^17 on each side passes above but gives 1.2 x 10^18.
  const std::uint64_t total = credits + debits;
  if (total >= DIGITS_LIMIT) {
    return fail(source.closing.header.line,
                "the sum of the statement's entries has more than 18 digits");
  }
  // The smaller sum is taken from the larger, as an unsigned difference would otherwise wrap.
  // Equal sums give a net of 0, marked as a credit.
  const bool net_credit = credits >= debits;
  const std::uint64_t net = net_credit ? credits - debits : debits - credits;

  pugi::xml_node summary = statement.append_child("TxsSummry");
  pugi::xml_node all = summary.append_child("TtlNtries");
  leaf(all, "NbOfNtries", std::to_string(credit_count + debit_count));
  leaf(all, "Sum", decimal_text(total, decimals));
  // Version 08 groups the net amount and its indicator in an element of their own. Otherwise both
  // stand directly in TtlNtries, so net_node is then that same node.
  pugi::xml_node net_node = v08_ ? all.append_child("TtlNetNtry") : all;
  leaf(net_node, v08_ ? "Amt" : "TtlNetNtryAmt", decimal_text(net, decimals));
  leaf(net_node, "CdtDbtInd", net_credit ? "CRDT" : "DBIT");
  pugi::xml_node credit = summary.append_child("TtlCdtNtries");
  leaf(credit, "NbOfNtries", std::to_string(credit_count));
  leaf(credit, "Sum", decimal_text(credits, decimals));
  pugi::xml_node debit = summary.append_child("TtlDbtNtries");
  leaf(debit, "NbOfNtries", std::to_string(debit_count));
  leaf(debit, "Sum", decimal_text(debits, decimals));
  return CAMT053_OK;
}

// A name or an identifier is enough to write the party, and each appears only if present. Version
// 08 needs one more level, Pty, between the role and the content.
void DocumentBuilder::add_party(pugi::xml_node parties, const char* role,
                                const Party& party) {
  if (party.empty()) return;
  pugi::xml_node node = parties.append_child(role);
  if (v08_) node = node.append_child("Pty");
  if (!party.name.empty()) leaf(node, "Nm", party.name);
  if (party.id.empty()) return;
  pugi::xml_node other =
      nest(node, {"Id", party.sepa_creditor ? "PrvtId" : "OrgId", "Othr"});
  leaf(other, "Id", party.id);
  // A SEPA creditor identifier always gets the scheme name SEPA, whatever type its complement
  // gave; the type is written only for other identifiers.
  if (party.sepa_creditor) {
    leaf(other.append_child("SchmeNm"), "Prtry", "SEPA");
  } else if (!party.id_type.empty()) {
    leaf(other.append_child("SchmeNm"), "Prtry", party.id_type);
  }
}

void DocumentBuilder::add_account(pugi::xml_node parties, const char* role,
                                  const std::string& account) {
  if (account.empty()) return;
  pugi::xml_node id = nest(parties, {role, "Id"});
  // Only an account that passes the IBAN check is written as one. Any other, such as a domestic
  // number, goes to Othr as a plain identifier.
  if (iban_is_valid(account)) {
    leaf(id, "IBAN", account);
  } else {
    leaf(id.append_child("Othr"), "Id", account);
  }
}

// Writes what the complements said, in the schema's order. Refs, RltdPties and RmtInf are created
// only after a test that something will go into them, so no empty group is left; a new field in
// one of them has to be added to its test too.
void DocumentBuilder::add_transaction(pugi::xml_node entry,
                                      const Movement& movement,
                                      const TransactionDetails& details) {
  pugi::xml_node tx = nest(entry, {"NtryDtls", "TxDtls"});
  if (!details.payment_information_id.empty() ||
      !details.instruction_id.empty() || !details.end_to_end_id.empty() ||
      !details.mandate_id.empty()) {
    pugi::xml_node refs = tx.append_child("Refs");
    if (!details.payment_information_id.empty()) {
      leaf(refs, "PmtInfId", details.payment_information_id);
    }
    if (!details.instruction_id.empty()) {
      leaf(refs, "InstrId", details.instruction_id);
    }
    if (!details.end_to_end_id.empty()) {
      leaf(refs, "EndToEndId", details.end_to_end_id);
    }
    if (!details.mandate_id.empty()) leaf(refs, "MndtId", details.mandate_id);
  }
  // The entry's amount was checked before any detail was written.
  const char* direction = movement.amount.minor < 0 ? "DBIT" : "CRDT";
  // In version 08 the amount and its direction are direct children of TxDtls. Otherwise the amount
  // sits three levels down and no indicator is written beside it, the entry's own giving the
  // direction.
  pugi::xml_node amount =
      v08_ ? tx.append_child("Amt") : nest(tx, {"AmtDtls", "TxAmt", "Amt"});
  amount.text().set(camt_amount_text(movement.amount).c_str());
  amount.append_attribute("Ccy").set_value(movement.header.currency.c_str());
  if (v08_) leaf(tx, "CdtDbtInd", direction);

  if (!details.debtor.empty() || !details.debtor_account.empty() ||
      !details.ultimate_debtor.empty() || !details.creditor.empty() ||
      !details.creditor_account.empty() || !details.ultimate_creditor.empty()) {
    pugi::xml_node parties = tx.append_child("RltdPties");
    add_party(parties, "Dbtr", details.debtor);
    add_account(parties, "DbtrAcct", details.debtor_account);
    add_party(parties, "UltmtDbtr", details.ultimate_debtor);
    add_party(parties, "Cdtr", details.creditor);
    add_account(parties, "CdtrAcct", details.creditor_account);
    add_party(parties, "UltmtCdtr", details.ultimate_creditor);
  }
  if (!details.purpose.empty()) {
    leaf(tx.append_child("Purp"), is_code4(details.purpose) ? "Cd" : "Prtry",
         details.purpose);
  }
  if (!details.unstructured.empty() || !details.creditor_reference.empty()) {
    pugi::xml_node remittance = tx.append_child("RmtInf");
    for (const std::string& text : details.unstructured) {
      leaf(remittance, "Ustrd", text);
    }
    if (!details.creditor_reference.empty()) {
      pugi::xml_node reference = nest(remittance, {"Strd", "CdtrRefInf"});
      // An RF reference is the ISO creditor reference, SCOR in camt terms.
      if (details.creditor_reference.rfind("RF", 0) == 0) {
        leaf(nest(reference, {"Tp", "CdOrPrtry"}), "Cd", "SCOR");
      }
      leaf(reference, "Ref", details.creditor_reference);
    }
  }
  if (!details.return_reason.empty()) {
    leaf(nest(tx, {"RtrInf", "Rsn"}), "Prtry", details.return_reason);
  }
  const std::string additional = joined(details.additional, "; ", MAX500);
  if (!additional.empty()) leaf(tx, "AddtlTxInf", additional);
}

int DocumentBuilder::add_entry(pugi::xml_node statement,
                               const Movement& movement) {
  if (check_amount(movement.amount, movement.header, "the movement amount") !=
      CAMT053_OK) {
    return CAMT053_UNWRITABLE;
  }
  const TransactionDetails details = gather_details(movement);
  const bool credit = movement.amount.minor >= 0;
  pugi::xml_node entry = statement.append_child("Ntry");
  // The entry number is often all zeros and never unique: a reference only.
  const std::string number = field_text(movement.entry_number, MAX35);
  // A blank number, or one made of zeros only, has no character other than 0, and NtryRef is left
  // out. A number such as 0000120 is written with its zeros.
  if (number.find_first_not_of('0') != std::string::npos) {
    leaf(entry, "NtryRef", number);
  }
  if (add_amount(entry, "Amt", movement.amount, movement.header,
                 "the movement amount") != CAMT053_OK) {
    return CAMT053_UNWRITABLE;
  }
  leaf(entry, "CdtDbtInd", credit ? "CRDT" : "DBIT");
  // A statement reports booked entries only.
  if (v08_) {
    leaf(entry.append_child("Sts"), "Cd", "BOOK");
  } else {
    leaf(entry, "Sts", "BOOK");
  }
  // Both dates are optional in the message; a date that is not a real one
  // (a file forced through) is left out rather than invented.
  if (movement.operation_date.valid) {
    leaf(entry.append_child("BookgDt"), "Dt",
         iso_date(movement.operation_date));
  }
  if (movement.value_date.valid) {
    leaf(entry.append_child("ValDt"), "Dt", iso_date(movement.value_date));
  }
  const std::string reference = field_text(movement.reference, MAX35);
  if (!reference.empty()) leaf(entry, "AcctSvcrRef", reference);

  pugi::xml_node code = entry.append_child("BkTxCd");
  // Not trimmed, because find_domain_code compares the whole code and a blank in it counts.
  const std::string operation = cleaned(movement.operation_code);
  // The same code can map differently for a credit and a debit, so the direction is part of the
  // lookup. When no row matches, Domn is left out and the proprietary code below stands alone.
  if (const DomainCode* row = find_domain_code(operation, credit)) {
    pugi::xml_node domain = code.append_child("Domn");
    leaf(domain, "Cd", row->domain);
    pugi::xml_node family = domain.append_child("Fmly");
    leaf(family, "Cd", row->family);
    leaf(family, "SubFmlyCd", row->sub_family);
  }
  // Written with or without a domain code, so that BkTxCd is never empty and the code of the
  // statement file can still be read.
  pugi::xml_node proprietary = code.append_child("Prtry");
  leaf(proprietary, "Cd", operation.empty() ? std::string("  ") : operation);
  leaf(proprietary, "Issr", "CFONB");

  if (details.any()) add_transaction(entry, movement, details);

  // The movement's own label comes first, then the LIB lines in record order. joined skips a blank
  // label and cuts the whole to 500 characters.
  std::vector<std::string> information{field_text(movement.label, MAX500)};
  information.insert(information.end(), details.label_lines.begin(),
                     details.label_lines.end());
  const std::string text = joined(information, " ", MAX500);
  if (!text.empty()) leaf(entry, "AddtlNtryInf", text);
  return CAMT053_OK;
}

// Prefers the IBAN computed for options_.country. When iban_from_rib gives none, the bank, branch
// and account fields are put end to end instead. If all three are blank the result is empty, which
// add_statement refuses.
std::string DocumentBuilder::account_identifier(const Statement& source) const {
  const RecordHeader& header = source.opening.header;
  std::string iban = iban_from_rib(options_.country, header.bank_code,
                                   header.branch_code, header.account_number);
  if (!iban.empty()) return iban;
  return field_text(
      header.bank_code + header.branch_code + header.account_number, MAX34);
}

int DocumentBuilder::add_statement(pugi::xml_node report,
                                   const Statement& source) {
  // A statement without a closing balance is dated by its opening one, which then also gives the
  // line named in the messages.
  const Balance& last = source.closed ? source.closing : source.opening;
  if (!last.date.valid) {
    return fail(last.header.line, source.closed
                                      ? "the date of the closing balance is "
                                        "not a real date"
                                      : "the date of the opening balance is "
                                        "not a real date");
  }
  const std::string account = account_identifier(source);
  if (account.empty()) {
    return fail(source.opening.header.line, "the account number is blank");
  }
  // Account and closing day name a statement; an ordinal keeps two of the
  // same day apart. 27 + 6 + 2 characters: the most Max35Text takes.
  const std::string base = account.substr(0, 27) + compact_date(last.date);
  // A new base starts at 0, so same is the number of earlier statements with that base. The first
  // gets 01 and the ninety-ninth, with same at 98, gets 99. The next is refused, because a third
  // digit would break the 35-character limit.
  const int same = statement_ids_[base]++;
  if (same >= 99) {
    return fail(last.header.line,
                "more than 99 statements of one account end on one day");
  }
  // Two digits by hand: an optimising GCC cannot bound same + 1 and calls
  // an snprintf of it a possible truncation.
  const int number = same + 1;  // 1 to 99
  // The quotient and the remainder give the two digits: 7 becomes 07 and 42 stays 42.
  const std::string ordinal{static_cast<char>('0' + number / 10),
                            static_cast<char>('0' + number % 10)};

  pugi::xml_node statement = report.append_child("Stmt");
  leaf(statement, "Id", base + ordinal);
  leaf(statement, "CreDtTm", created_);
  pugi::xml_node account_node = statement.append_child("Acct");
  if (iban_is_valid(account)) {
    leaf(account_node.append_child("Id"), "IBAN", account);
  } else {
    leaf(nest(account_node, {"Id", "Othr"}), "Id", account);
  }
  // Tested here because the account's Ccy is written before the first amount, whose own check
  // would come too late for it.
  if (!is_currency(source.opening.header.currency)) {
    return fail(source.opening.header.line,
                "the currency code \"" +
                    cleaned(source.opening.header.currency) +
                    "\" is not three capital letters");
  }
  leaf(account_node, "Ccy", source.opening.header.currency);

  if (add_balance(statement, "OPBD", source.opening, "opening balance") !=
      CAMT053_OK) {
    return CAMT053_UNWRITABLE;
  }
  if (source.closed && add_balance(statement, "CLBD", source.closing,
                                   "closing balance") != CAMT053_OK) {
    return CAMT053_UNWRITABLE;
  }
  // The schema puts the summary ahead of the entries, so the movements are gone through once here
  // and again below.
  if (add_summary(statement, source) != CAMT053_OK) return CAMT053_UNWRITABLE;
  for (const Movement& movement : source.movements) {
    if (add_entry(statement, movement) != CAMT053_OK) {
      return CAMT053_UNWRITABLE;
    }
  }
  return CAMT053_OK;
}

// Sets created_, which the group header and every statement write, so build calls it before it
// makes any element.
int DocumentBuilder::check_creation_time() {
  const CreationTime& t = options_.created;
  // A leap second (60) is written as 59: xs:dateTime has no second 60.
  const int second = t.second == 60 ? 59 : t.second;
  if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || second < 0 || second > 59) {
    return fail(0, "the creation time is not a real date and time");
  }
  // The ranges tested above keep each number to its width, so the text has 19 characters, as in
  // 2024-03-05T14:07:09, and fits.
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d",
                t.year, t.month, t.day, t.hour, t.minute, second);
  created_ = text.data();
  return CAMT053_OK;
}

// FNV-1a over every record, so that two files converted in the same second
// still get different message identifiers.
std::uint32_t statements_hash(const std::vector<Statement>& statements) {
  // The product is meant to wrap at 32 bits. The records are mixed in file order with nothing
  // between them, so the same statements give the same hash on every run.
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view bytes) {
    for (char c : bytes) {
      // Taken as unsigned: a negative char would be widened with ones and change the upper 24 bits
      // of the hash as well.
      hash ^= static_cast<unsigned char>(c);
      hash *= 16777619u;
    }
  };
  for (const Statement& statement : statements) {
    mix(statement.opening.header.record);
    for (const Movement& movement : statement.movements) {
      mix(movement.header.record);
      for (const Complement& complement : movement.complements) {
        mix(complement.header.record);
      }
    }
    mix(statement.closing.header.record);
  }
  return hash;
}

// Collects the serialised document.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string* text) : text_(text) {}
  // pugixml may hand over the document in several pieces, so each is appended rather than
  // assigned.
  void write(const void* data, std::size_t size) override {
    text_->append(static_cast<const char*>(data), size);
  }

 private:
  // Not owned: it points at the result's xml, which must outlive the save.
  std::string* text_;
};

// Refuses first, then fills the tree, and serialises only once every statement has been accepted.
// After a failure the xml is therefore empty, and the status, line and error tell why.
Camt053Document DocumentBuilder::build(
    const std::vector<Statement>& statements) {
  if (statements.empty()) {
    fail(0, "the file holds no statement");
    return result_;
  }
  if (check_creation_time() != CAMT053_OK) return result_;

  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = document.append_child("Document");
  root.append_attribute("xmlns").set_value(
      v08_ ? "urn:iso:std:iso:20022:tech:xsd:camt.053.001.08"
           : "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02");
  pugi::xml_node report = root.append_child("BkToCstmrStmt");

  const CreationTime& t = options_.created;
  std::array<char, 40> message_id{};
  // 7 + 14 + 1 + 8 characters make 30, within the 35 allowed. A second of 60 becomes 59 as in
  // check_creation_time, so the identifier and CreDtTm show the same time.
  std::snprintf(message_id.data(), message_id.size(),
                "AFB120-%04d%02d%02d%02d%02d%02d-%08X", t.year, t.month, t.day,
                t.hour, t.minute, std::min(t.second, 59),
                static_cast<unsigned>(statements_hash(statements)));
  pugi::xml_node header = report.append_child("GrpHdr");
  leaf(header, "MsgId", message_id.data());
  leaf(header, "CreDtTm", created_);

  for (const Statement& statement : statements) {
    if (add_statement(report, statement) != CAMT053_OK) return result_;
  }
  StringWriter writer(&result_.xml);
  // The texts in the tree are already UTF-8, converted by leaf, and are saved as such, in
  // agreement with the declaration written above.
  document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return result_;
}

}  // namespace

// The sign is dropped: -1234 with 2 decimals gives 12.34, and the direction has to be shown
// elsewhere.
std::string camt_amount_text(const Amount& amount) {
  return decimal_text(magnitude(amount.minor), amount.decimals);
}

Camt053Document write_camt053(const std::vector<Statement>& statements,
                              const Camt053Options& options) {
  // A new builder for each call, so the ordinals start again at 01 and nothing carries over from
  // one document to the next.
  DocumentBuilder builder(options);
  return builder.build(statements);
}

}  // namespace afb120
