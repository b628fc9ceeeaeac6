// SPDX-License-Identifier: MIT
// The HTML report: one pass over every movement gathers the figures (totals,
// reconciliation, end-of-day balances, a point a day), then the page is
// written in order, its tables streamed through one reused buffer.
#include "export/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "toolkit/complements.h"
#include "toolkit/framing.h"
#include "toolkit/operation_codes.h"
#include "toolkit/reconcile.h"

namespace afb120 {
namespace {

// ---------------------------------------------------------------- words

// The page's own words in one language. Counted nouns come as singular and
// plural; French takes the singular for 0 and 1, English for 1 alone.
struct Noun {
  // The noun for a count that takes the singular. Page::counted picks between the two by the count
  // and by Words::zero_is_singular, and writes the word as raw markup, so neither form may hold a
  // character that HTML would read as markup.
  std::string_view one;
  std::string_view many;
};

// One table of these exists per language, and Page holds a reference to the one chosen at
// construction. Many entries are fragments that carry their own leading or trailing space, since
// the page joins them directly to a number, a date or a name: " to ", " of ", "difference ".
// Dropping such a space when editing a table runs two words together.
struct Words {
  std::string_view lang;
  std::string_view title;
  std::string_view summary;
  std::string_view files_caption;
  std::string_view accounts_caption;
  std::string_view findings;
  std::string_view file;
  std::string_view framing;
  std::string_view statements_column;
  std::string_view accounts_column;
  std::string_view movements_column;
  std::string_view period;
  std::string_view errors_column;
  std::string_view warnings_column;
  std::string_view account;
  std::string_view first_opening;
  std::string_view total_in;
  std::string_view total_out;
  std::string_view last_closing;
  std::string_view reconciled;
  std::string_view all_files;
  std::string_view none;
  std::string_view no_findings;
  // Follows the number of findings beyond SUMMARY_FINDINGS. With 620 findings in a file the
  // summary lists 500, then an item made of "120" and this text.
  std::string_view more_findings;  // "... and N more: see the tables below"
  std::string_view error;
  std::string_view warning;
  // Written through raw(), not text(), by Page::period and by the tables, so it must stay free of
  // characters that need escaping.
  std::string_view to;  // "2024-03-01 to 2024-03-15"
  std::string_view balance_chart;
  std::string_view chart_data;
  std::string_view date;
  std::string_view value_date;
  std::string_view balance;
  std::string_view statement;
  std::string_view event;
  std::string_view end_of_day;
  std::string_view opens;
  std::string_view closes;
  std::string_view gap;
  // Ends just before a date: the chart's tooltip adds the day the earlier line ends, an ampersand
  // and the day the next statement opens.
  std::string_view gap_detail;  // "no statement covers the days between"
  std::string_view break_word;
  // Followed by the balance the earlier line ends at, an arrow and the balance the next statement
  // opens with, then by the word for the difference and its signed amount.
  std::string_view break_detail;  // "opens at X; the one before closed at Y"
  std::string_view overlap;
  std::string_view overlap_detail;
  std::string_view difference;
  std::string_view not_drawn;  // statements left off the chart
  std::string_view undated;    // movements left off the chart
  std::string_view lowest;
  std::string_view highest;
  std::string_view chart_desc;  // "End-of-day balance on"
  std::string_view line;
  std::string_view code;
  std::string_view operation;
  std::string_view label;
  std::string_view amount;
  std::string_view opening_balance;
  std::string_view closing_balance;
  std::string_view no_closing;
  // Goes out through raw() in the accounts table and through text() in the statement headings, so
  // it has to read the same escaped and unescaped.
  std::string_view of;     // "Statement 2 of 3"
  std::string_view lines;  // "lines 6-12"
  std::string_view decimals;
  std::string_view reconciles_yes;
  std::string_view reconciles_no;
  std::string_view reconciles_unknown_closing;
  std::string_view reconciles_unknown_values;
  std::string_view opening_word;
  std::string_view movements_word;
  std::string_view closing_word;
  std::string_view more_movements;  // "not listed"
  std::string_view show_lists;
  std::string_view among_them;
  // Stands where an Amount is not valid. Page::amount writes it through raw(), so it too must hold
  // nothing that needs escaping.
  std::string_view malformed;
  std::string_view file_findings;
  std::string_view unknown_code;
  Noun file_noun;
  Noun statement_noun;
  Noun account_noun;
  Noun movement_noun;
  Noun day_noun;
  Noun error_noun;
  Noun warning_noun;
  Noun credit_noun;
  Noun debit_noun;
  Noun gap_noun;
  Noun break_noun;
  // Complements.
  std::string_view debtor;
  std::string_view creditor;
  std::string_view ultimate_debtor;
  std::string_view ultimate_creditor;
  // This entry and the next two are suffixes. A party word comes first, as in "Debtor" followed by
  // " name", which is why they start with a space and the party words do not end with one.
  std::string_view name;
  std::string_view identifier;
  std::string_view account_of;
  std::string_view end_to_end;
  std::string_view purpose;
  std::string_view remittance_reference;
  std::string_view transaction_reference;
  std::string_view mandate;
  std::string_view remittance;
  std::string_view creditor_reference;
  std::string_view original_amount;
  std::string_view rate;
  std::string_view blank;
  // A string and not a char because the French separator is a no-break space, which takes two
  // bytes in UTF-8. The break it forbids keeps an amount on one line.
  std::string_view thousands;
  // A single byte, appended as it is to UTF-8 text, so only an ASCII character fits here.
  char decimal_point;
  // Decides the noun for a count of 0: true gives "0 fichier", false gives "0 files". A count of 1
  // takes the singular either way.
  bool zero_is_singular;
};

// Designated initialisers have to follow the order in which Words declares its fields, so a new
// field goes to the same place in the struct and in both tables. The language lets a text field be
// left out, and it would then be an empty string on the page.
constexpr Words ENGLISH{
    .lang = "en",
    .title = "Statement report",
    .summary = "Summary",
    .files_caption = "Files",
    .accounts_caption = "Accounts",
    .findings = "Findings",
    .file = "File",
    .framing = "Framing",
    .statements_column = "Statements",
    .accounts_column = "Accounts",
    .movements_column = "Movements",
    .period = "Period",
    .errors_column = "Errors",
    .warnings_column = "Warnings",
    .account = "Account",
    .first_opening = "Opening",
    .total_in = "Total in",
    .total_out = "Total out",
    .last_closing = "Closing",
    .reconciled = "Reconciled",
    .all_files = "All files",
    .none = "none",
    .no_findings = "No finding: every file reads clean.",
    .more_findings = " more, each in the tables below.",
    .error = "error",
    .warning = "warning",
    .to = " to ",
    .balance_chart = "Balance of account ",
    .chart_data = "The chart's figures",
    .date = "Date",
    .value_date = "Value date",
    .balance = "Balance",
    .statement = "Statement",
    .event = "Point",
    .end_of_day = "end of day",
    .opens = "opens",
    .closes = "closes",
    .gap = "gap",
    .gap_detail = "no statement covers the days between ",
    .break_word = "break",
    .break_detail = "the balance does not continue: ",
    .overlap = "overlap",
    .overlap_detail = "opens before the statement before it closes: ",
    .difference = "difference ",
    .not_drawn =
        " left off the chart: a balance or a date does not decode, or "
        "its decimals differ",
    .undated = " left off the chart: its date or amount does not decode",
    .lowest = "lowest ",
    .highest = "highest ",
    .chart_desc = "End-of-day balance, a step at each movement date, on ",
    .line = "Line",
    .code = "Code",
    .operation = "Operation",
    .label = "Label and details",
    .amount = "Amount",
    .opening_balance = "Opening balance",
    .closing_balance = "Closing balance",
    .no_closing = "none: the file ends before its 07",
    .of = " of ",
    .lines = "lines ",
    .decimals = " decimals",
    .reconciles_yes = "Reconciles: yes",
    .reconciles_no = "Reconciles: NO",
    .reconciles_unknown_closing =
        "Reconciles: cannot tell (no closing balance)",
    .reconciles_unknown_values =
        "Reconciles: cannot tell (an amount does not decode, or the decimals "
        "differ)",
    .opening_word = "opening ",
    .movements_word = "movements ",
    .closing_word = "closing ",
    .more_movements = " not listed",
    .show_lists = "afb120 show lists them all",
    .among_them = "among them",
    .malformed = "(malformed)",
    .file_findings =
        "Findings of the file as a whole or outside its statements",
    .unknown_code = "unknown code",
    .file_noun = {"file", "files"},
    .statement_noun = {"statement", "statements"},
    .account_noun = {"account", "accounts"},
    .movement_noun = {"movement", "movements"},
    .day_noun = {"day", "days"},
    .error_noun = {"error", "errors"},
    .warning_noun = {"warning", "warnings"},
    .credit_noun = {"credit", "credits"},
    .debit_noun = {"debit", "debits"},
    .gap_noun = {"gap", "gaps"},
    .break_noun = {"break", "breaks"},
    .debtor = "Debtor",
    .creditor = "Creditor",
    .ultimate_debtor = "Ultimate debtor",
    .ultimate_creditor = "Ultimate creditor",
    .name = " name",
    .identifier = " identifier",
    .account_of = " account",
    .end_to_end = "End-to-end reference",
    .purpose = "purpose",
    .remittance_reference = "Remittance reference",
    .transaction_reference = "transaction reference",
    .mandate = "Mandate",
    .remittance = "Remittance",
    .creditor_reference = "Creditor reference",
    .original_amount = "Original amount",
    .rate = "rate",
    .blank = "(blank)",
    .thousands = ",",
    .decimal_point = '.',
    .zero_is_singular = false,
};

// Must fill the same fields as ENGLISH with the same spacing around the fragments, because the
// page code joins words identically in both languages and holds no grammar beyond
// zero_is_singular.
constexpr Words FRENCH{
    .lang = "fr",
    .title = "Relevés de compte",
    .summary = "Synthèse",
    .files_caption = "Fichiers",
    .accounts_caption = "Comptes",
    .findings = "Anomalies",
    .file = "Fichier",
    .framing = "Découpage",
    .statements_column = "Relevés",
    .accounts_column = "Comptes",
    .movements_column = "Mouvements",
    .period = "Période",
    .errors_column = "Erreurs",
    .warnings_column = "Avertissements",
    .account = "Compte",
    .first_opening = "Solde initial",
    .total_in = "Total des crédits",
    .total_out = "Total des débits",
    .last_closing = "Solde final",
    .reconciled = "Équilibrés",
    .all_files = "Tous les fichiers",
    .none = "aucun",
    .no_findings = "Aucune anomalie : chaque fichier se lit sans faute.",
    .more_findings = " de plus, chacune dans les tableaux ci-dessous.",
    .error = "erreur",
    .warning = "avertissement",
    .to = " au ",
    .balance_chart = "Solde du compte ",
    .chart_data = "Les valeurs du graphique",
    .date = "Date",
    .value_date = "Date de valeur",
    .balance = "Solde",
    .statement = "Relevé",
    .event = "Point",
    .end_of_day = "fin de journée",
    .opens = "s'ouvre",
    .closes = "se clôt",
    .gap = "lacune",
    .gap_detail = "aucun relevé ne couvre les jours entre ",
    .break_word = "rupture",
    .break_detail = "le solde ne se suit pas : ",
    .overlap = "chevauchement",
    .overlap_detail = "s'ouvre avant la clôture du relevé précédent : ",
    .difference = "écart ",
    .not_drawn =
        " hors du graphique : un solde ou une date illisible, ou d'autres "
        "décimales",
    .undated = " hors du graphique : date ou montant illisible",
    .lowest = "plus bas ",
    .highest = "plus haut ",
    .chart_desc =
        "Solde en fin de journée, une marche à chaque date d'opération, sur ",
    .line = "Ligne",
    .code = "Code",
    .operation = "Opération",
    .label = "Libellé et compléments",
    .amount = "Montant",
    .opening_balance = "Solde initial",
    .closing_balance = "Solde final",
    .no_closing = "aucun : le fichier s'arrête avant son 07",
    .of = " sur ",
    .lines = "lignes ",
    .decimals = " décimales",
    .reconciles_yes = "Équilibré : oui",
    .reconciles_no = "Équilibré : NON",
    .reconciles_unknown_closing =
        "Équilibré : impossible à dire (pas de solde final)",
    .reconciles_unknown_values =
        "Équilibré : impossible à dire (un montant illisible, ou des "
        "décimales différentes)",
    .opening_word = "solde initial ",
    .movements_word = "mouvements ",
    .closing_word = "solde final ",
    .more_movements = " non listés",
    .show_lists = "afb120 show les liste tous",
    .among_them = "parmi eux",
    .malformed = "(illisible)",
    .file_findings = "Anomalies du fichier entier ou hors de ses relevés",
    .unknown_code = "code inconnu",
    .file_noun = {"fichier", "fichiers"},
    .statement_noun = {"relevé", "relevés"},
    .account_noun = {"compte", "comptes"},
    .movement_noun = {"mouvement", "mouvements"},
    .day_noun = {"jour", "jours"},
    .error_noun = {"erreur", "erreurs"},
    .warning_noun = {"avertissement", "avertissements"},
    .credit_noun = {"crédit", "crédits"},
    .debit_noun = {"débit", "débits"},
    .gap_noun = {"lacune", "lacunes"},
    .break_noun = {"rupture", "ruptures"},
    .debtor = "Débiteur",
    .creditor = "Créancier",
    .ultimate_debtor = "Débiteur final",
    .ultimate_creditor = "Créancier final",
    .name = " (nom)",
    .identifier = " (identifiant)",
    .account_of = " (compte)",
    .end_to_end = "Référence de bout en bout",
    .purpose = "motif",
    .remittance_reference = "Référence de remise",
    .transaction_reference = "référence d'opération",
    .mandate = "Mandat",
    .remittance = "Motif de paiement",
    .creditor_reference = "Référence créancier",
    .original_amount = "Montant d'origine",
    .rate = "taux",
    .blank = "(vide)",
    .thousands = "\u00a0",
    .decimal_point = ',',
    .zero_is_singular = true,
};

// The label of an operation code in the report's language, or empty for a
// code the table gives none.
std::string_view operation_meaning(std::string_view code, ReportLocale locale) {
  // The empty view for a code without a row is what write_movement tests to print the "unknown
  // code" words in place of a label.
  const OperationCode* row = find_operation_code(code);
  if (row == nullptr) return {};
  return locale == ReportLocale::fr ? row->label_fr : row->label_en;
}

// ------------------------------------------------------------ calendar

// Days since 2000-01-01 of a valid date (every DDMMYY year is 2000-2099).
int day_number(const Date& date) {
  // Days from civil, counted from a March-based year so that the leap day
  // falls at the end.
  const int y = date.month <= 2 ? date.year - 1 : date.year;
  // Gregorian dates repeat every 400 years, or 146097 days. Splitting the year into an era and a
  // year within it keeps the leap rules below down to a few divisions.
  const int era = y / 400;
  const int year_of_era = y - era * 400;
  // March counts as 0 and February as 11. January and February therefore belong to the year
  // before, which is why y was lowered for them.
  const int month_from_march = date.month > 2 ? date.month - 3 : date.month + 9;
  // The expression (153 * m + 2) / 5 gives the days before month m of a year starting in March: 0
  // for March, 31 for April (155 / 5), 61 for May (308 / 5). Integer division supplies the pattern
  // of 30 and 31 day months.
  const int day_of_year = (153 * month_from_march + 2) / 5 + date.day - 1;
  const int day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 2000-03-01, y is 2000, the era 5 and the day of era 0, so the result is 5 * 146097 -
  // 730425 = 60: the 31 days of January and the 29 of February. Consecutive dates differ by
  // exactly 1, which the gap test and the chart's horizontal scale rely on.
  return era * 146097 + day_of_era - 730425;  // 730425: 2000-01-01
}

// The inverse of day_number, by the same March-based count. Division here truncates toward zero,
// so number + 730425 must not be negative; the day before 2000-01-01, which the chart can ask for
// when it widens a one-day frame, is well within that.
Date date_of_day(int number) {
  const int z = number + 730425;
  const int era = z / 146097;
  const int day_of_era = z - era * 146097;
  // The three corrections take out the leap days before dividing by 365. The last one matters only
  // on the final day of an era, a 29 February: 146096 - 100 + 4 - 1 = 145999, which gives year
  // 399, where 146000 would give 400 and spill into the next era.
  const int year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
                           day_of_era / 146096) /
                          365;
  const int day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula of day_number. Day 60 of the March-based year gives 302 / 153 = 1,
  // April, and day 61 gives 307 / 153 = 2, May.
  const int month_from_march = (5 * day_of_year + 2) / 153;
  Date date;
  date.day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  date.month =
      month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  // January and February were counted in the year that began the March before, so they get that
  // year back here.
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  date.valid = true;
  return date;
}

// ------------------------------------------------------------ text

// The Unicode direction controls, which would reorder the text around them:
// U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069. Replaced by '?'
// in place, as show replaces control characters.
void neutralise_direction_controls(std::string& text) {
  // The text is compacted in place with a write position that never passes the read position,
  // since each replaced sequence of two or three bytes becomes one '?'. No second buffer is
  // needed.
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size();) {
    const auto byte = [&](std::size_t at) {
      // Reading past the end yields 0, which matches none of the sequences, so a lead byte cut off
      // at the end of the text is copied as an ordinary byte.
      return at < text.size() ? static_cast<unsigned char>(text[at]) : 0U;
    };
    const unsigned b0 = byte(from);
    const unsigned b1 = byte(from + 1);
    const unsigned b2 = byte(from + 2);
    std::size_t length = 0;
    if (b0 == 0xD8 && b1 == 0x9C) length = 2;
    if (b0 == 0xE2 && b1 == 0x80 &&
        (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) {
      length = 3;
    }
    if (b0 == 0xE2 && b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) length = 3;
    if (length > 0) {
      text[to++] = '?';
      from += length;
    } else {
      text[to++] = text[from++];
    }
  }
  // Drops the tail left over when sequences shrank. Without it the last bytes of the old text
  // would show up again after the new end.
  text.resize(to);
}

// Copies the stretches between special characters in one append each. For "a<b", the loop stops at
// index 1, appends "a" and the entity, sets plain to 2, and the final append adds "b". Both kinds
// of quote are escaped as well, so the result also fits inside an attribute value.
void append_escaped(std::string& out, std::string_view utf8) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    std::string_view entity;
    switch (utf8[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out.append(utf8.substr(plain, i - plain));
    out += entity;
    plain = i + 1;
  }
  out.append(utf8.substr(plain));
}

// Accepts the bytes 0x20 to 0x7E. The pair of comparisons gives the same answer whether char is
// signed or not: a byte from 0x80 up is negative and fails the first, or is large and fails the
// second. An empty text passes.
bool is_plain_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Digits of value, grouped by three with the locale's separator.
void append_grouped(std::string& out, std::uint64_t value,
                    std::string_view thousands) {
  // Room for the 20 digits of the largest 64-bit value, so to_chars cannot run out of space.
  std::array<char, 24> digits{};
  const auto end =
      std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  for (std::size_t i = 0; i < count; ++i) {
    // The number of digits still to write decides the separator. For 1234567 it is 6 at index 1
    // and 3 at index 4, which gives 1,234,567. The test on i keeps a separator from leading a
    // number such as 123456.
    if (i > 0 && (count - i) % 3 == 0) out += thousands;
    out += digits[i];
  }
}

// minor / 10^decimals as the locale writes it: 1,234.56 or 1 234,56.
// A negative amount (or a zero the bank wrote negative) starts with '-';
// with plus, any other starts with '+'.
void append_amount(std::string& out, std::int64_t minor, int decimals,
                   bool negative_zero, bool plus, const Words& words) {
  // The caller passes the sign of a zero separately because an integer cannot hold it.
  // gather_statement and write_movement class a negative zero as a debit by the same rule, so the
  // sign shown agrees with the count and the colour.
  const bool negative = minor < 0 || (minor == 0 && negative_zero);
  if (negative) {
    out += '-';
  } else if (plus) {
    out += '+';
  }
  // The negation is done on the unsigned value, since negating the lowest 64-bit integer as a
  // signed number would overflow.
  const std::uint64_t magnitude = minor < 0
                                      ? 0 - static_cast<std::uint64_t>(minor)
                                      : static_cast<std::uint64_t>(minor);
  // Bounds the number of fraction digits, so that scale is at most 10^9 and the digits fit the
  // array below.
  const int places = std::clamp(decimals, 0, 9);
  std::uint64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  append_grouped(out, magnitude / scale, words.thousands);
  if (places == 0) return;
  out += words.decimal_point;
  std::array<char, 24> fraction{};
  std::uint64_t rest = magnitude % scale;
  // Fills the fraction from its last digit backwards, which keeps leading zeros. For 1205 with two
  // decimals the whole part is 12 and rest is 5: the loop writes '5', then '0', and the text reads
  // 12.05.
  for (int i = places - 1; i >= 0; --i) {
    fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  out.append(fraction.data(), static_cast<std::size_t>(places));
}

// The plain decimal text of a balance for the page's data attributes:
// "-1234.56", whatever the locale.
void append_plain_amount(std::string& out, std::int64_t minor, int decimals) {
  Amount amount;
  amount.minor = minor;
  amount.decimals = decimals;
  amount.valid = true;
  out += format_amount(amount).view();
}

void append_iso_day(std::string& out, int day) {
  std::array<char, 10> text{};
  // A day that does not format adds nothing, so the ten bytes of the array are appended only once
  // they have been filled.
  if (format_iso_date(date_of_day(day), text.data())) {
    out.append(text.data(), text.size());
  }
}

// A coordinate with one decimal.
void append_coordinate(std::string& out, double value) {
  // Works in whole tenths so that rounding happens once: 12.34 becomes 123 and prints "12.3",
  // while 96 becomes 960 and prints "96" without a fraction. A tiny negative value such as -0.04
  // rounds to 0 and so prints no minus sign. One decimal keeps a chart of many points short.
  const auto tenths = static_cast<std::int64_t>(std::lround(value * 10.0));
  if (tenths < 0) out += '-';
  const std::uint64_t magnitude = tenths < 0
                                      ? 0 - static_cast<std::uint64_t>(tenths)
                                      : static_cast<std::uint64_t>(tenths);
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(),
                                 magnitude / 10)
                       .ptr;
  out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  if (magnitude % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + magnitude % 10);
  }
}

// ------------------------------------------------------------ figures

struct DayPoint {
  // Used in two roles. While a statement is gathered, a point holds the sum of that day's
  // movements; once it is stored in AccountFacts::days, it holds the balance at the end of that
  // day.
  int day = 0;               // day_number
  std::int64_t balance = 0;  // minor units; the day's sum while gathering
};

// What the one pass over a statement's movements learns.
struct StatementFacts {
  // Positions are kept in place of pointers because the vectors they refer to still grow while
  // facts are gathered.
  std::size_t file = 0;     // in the report's files
  std::size_t index = 0;    // in its file
  std::size_t account = 0;  // in the report's accounts
  std::size_t rows = 0;     // movement rows its table shows
  std::uint64_t credits = 0;
  std::uint64_t debits = 0;
  std::int64_t credit_minor = 0;
  // Adds up amounts that are already negative, so it prints as a debit without a change of sign.
  std::int64_t debit_minor = 0;  // negative
  // Tells that one of the two totals above left the 64-bit range, after which neither is shown.
  // The chart does not depend on it: its own sums per day are tracked separately.
  bool sums_overflow = false;
  std::uint64_t undecoded = 0;  // amounts that do not decode or whose
                                // decimals differ from the opening's
  std::uint64_t undated = 0;    // decoded amounts of undecodable dates
  Reconciliation reconciliation;
  // On the chart: opening and closing points and the end-of-day balances
  // days[first_day, first_day + day_count) of the account.
  bool drawn = false;
  // This field and the others of the chart hold meaningful values only when drawn is true. The
  // closing pair further needs closing_drawn.
  int opening_day = 0;
  std::int64_t opening_minor = 0;
  bool closing_drawn = false;
  int closing_day = 0;
  std::int64_t closing_minor = 0;
  // A slice into the account's days, which hold the points of all its drawn statements one after
  // the other. The slice stays correct because points are only appended, apart from the rollback
  // of the statement being added.
  std::size_t first_day = 0;
  std::size_t day_count = 0;
};

// What the report knows of one account over all files. Statements belong together when bank code,
// branch code, account number and currency are the same, so one account number in two currencies
// gives two of these.
struct AccountFacts {
  Balance first;  // the opening record of its first statement
  std::string iban;
  int decimals = -1;  // of the statements drawn; -1 before the first
  // In the order the files and their statements were given, with no sorting by date. "First" and
  // "last" in the accounts table, and the gaps and breaks on the chart, follow this order. It
  // holds at least one entry, as an account is created only when a statement needs it.
  std::vector<std::size_t> statements;  // in the report's facts
  std::vector<DayPoint> days;
  std::int64_t credit_minor = 0;
  std::int64_t debit_minor = 0;
  bool sums_overflow = false;
  // Once set, the accounts table leaves both totals blank, since a sum over only some of the
  // statements would look like the whole.
  bool sums_mixed = false;  // statements of other decimals than the first's
  std::size_t reconciled = 0;
  std::size_t not_drawn = 0;
  std::uint64_t undated = 0;
};

// The two days mean nothing until dated is set. Page::period prints a dash in that case, so a file
// without a readable date does not appear to start on day 0.
struct FileFacts {
  std::size_t accounts = 0;
  std::uint64_t movements = 0;
  std::size_t errors = 0;
  std::size_t warnings = 0;
  int first_day = 0;
  int last_day = 0;
  bool dated = false;
};

// The first day seen becomes both ends of the range, and later days can only stretch it. Without
// the flag, the initial 0 would act as a real date and pull the start of each range back to
// 2000-01-01.
void widen(int day, int& first, int& last, bool& dated) {
  if (!dated) {
    first = last = day;
    dated = true;
    return;
  }
  first = std::min(first, day);
  last = std::max(last, day);
}

// An unclosed statement ends at its last record: the last complement of its last movement, else
// that movement, else the opening. write_statement uses the result in its heading and to place
// findings when there is no closing row.
std::uint64_t last_line_of(const Statement& statement) {
  if (statement.closed) return statement.closing.line();
  if (statement.movements.empty()) return statement.opening.line();
  const Movement last = statement.movements.back();
  const ComplementList complements = last.complements();
  return complements.empty() ? last.line() : complements.back().line();
}

// The day numbers of the date fields met last, by their six characters:
// the movements of a statement share few dates, and a look-up here costs a
// tenth of decoding the field again.
class DayCache {
 public:
  // The day number of a DDMMYY field, or -1 when it is not a date.
  int day_of(std::string_view field) {
    // The comparison and the copy below handle exactly FIELD bytes, so a field of any other length
    // is turned away first.
    if (field.size() != FIELD) return -1;
    const auto at = [&](std::size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(field[i]));
    };
    // Mixes five of the six characters; the one at index 4 is left out, which costs nothing but
    // collisions, as the whole field is compared before an entry is used.
    const std::size_t slot =
        (at(0) * 7 + at(1) * 3 + at(2) * 11 + at(3) * 5 + at(5)) % SLOTS;
    Entry& entry = entries_[slot];
    // A slot holds one field, and a different one with the same slot number replaces it. The used
    // flag keeps the zero bytes of a fresh entry from matching a field made of zero bytes.
    if (!entry.used || std::memcmp(entry.field.data(), field.data(), FIELD)) {
      std::memcpy(entry.field.data(), field.data(), FIELD);
      const Date date = decode_date(field);
      // A field that is no date is remembered as -1 too, so the same bad field repeated over many
      // movements is also decoded once.
      entry.day = date.valid ? day_number(date) : -1;
      entry.used = true;
    }
    return entry.day;
  }

 private:
  static constexpr std::size_t FIELD = 6;
  static constexpr std::size_t SLOTS = 61;  // prime: spreads the digits
  struct Entry {
    std::array<char, FIELD> field{};
    int day = -1;
    bool used = false;
  };
  std::array<Entry, SLOTS> entries_{};
};

// Holds all the numbers the page needs. gather() must run before share_rows(), which walks the
// facts it left, and both must be done before Page writes. The statements are not copied: files
// points at the caller's data, which has to outlive this object and the page.
class Figures {
 public:
  explicit Figures(std::span<const ExportFile> input) : files(input) {}

  void gather(IbanCountry country);
  // Spreads the page's movement rows over the statements.
  void share_rows(std::size_t per_statement, std::size_t in_all);

  std::span<const ExportFile> files;
  std::vector<StatementFacts> statements;
  std::vector<AccountFacts> accounts;
  std::vector<FileFacts> file_facts;

 private:
  void gather_statement(const Statement& statement, StatementFacts& facts,
                        AccountFacts& account);
  // A member so that its memory carries over from one statement to the next. gather_statement
  // clears it at the start, so nothing else does.
  std::vector<DayPoint> sums_;  // one statement's sum per day, reused
  // Shared by all statements of the run, since the day number of a field does not depend on the
  // statement it came from.
  DayCache days_;
};

// Walks the files and their statements in the order given and fills the three vectors in step:
// file_facts gets one entry per file, and statements one per statement, the statements of a file
// side by side. write_file depends on that layout to find a file's facts by one offset.
void Figures::gather(IbanCountry country) {
  // The transparent comparator goes with string keys, and the key string is reused from one
  // statement to the next. The map serves only this pass; afterwards accounts are addressed by
  // position.
  std::map<std::string, std::size_t, std::less<>> by_key;
  std::string key;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const StatementFile& file = *files[f].file;
    FileFacts facts;
    for (const Finding& finding : file.findings) {
      ++(finding.severity == Severity::Error ? facts.errors : facts.warnings);
    }
    // Counts each account once per file however many statements it has there. An account present
    // in two files counts in both rows, which is why the footer of the files table uses the number
    // of accounts and not the sum of the column.
    std::vector<std::size_t> seen_accounts;
    for (std::size_t s = 0; s < file.statements.size(); ++s) {
      const Statement& statement = file.statements[s];
      const Balance& opening = statement.opening;
      key.assign(opening.bank_code());
      key += opening.branch_code();
      key += opening.account_number();
      key += opening.currency();
      auto found = by_key.find(key);
      if (found == by_key.end()) {
        // The new account's position is the current size of accounts, so the push_back below has
        // to follow before another account is added.
        found = by_key.emplace(key, accounts.size()).first;
        AccountFacts account;
        account.first = opening;
        account.iban =
            iban_from_rib(country, opening.bank_code(), opening.branch_code(),
                          opening.account_number());
        accounts.push_back(std::move(account));
      }
      if (std::find(seen_accounts.begin(), seen_accounts.end(),
                    found->second) == seen_accounts.end()) {
        seen_accounts.push_back(found->second);
      }
      StatementFacts statement_facts;
      statement_facts.file = f;
      statement_facts.index = s;
      statement_facts.account = found->second;
      // Taken only after any push_back above. A reference made earlier could dangle, because
      // growing the vector moves its elements.
      AccountFacts& account = accounts[found->second];
      // The position the facts will have once they are appended at the end of this round. Nothing
      // may be added to statements between the two.
      account.statements.push_back(statements.size());
      gather_statement(statement, statement_facts, account);
      facts.movements += statement.movements.size();
      const Date opened = opening.date();
      if (opened.valid) {
        widen(day_number(opened), facts.first_day, facts.last_day, facts.dated);
      }
      const Date closed = statement.closing.date();
      // The closing date counts only when the statement really has a closing record, so an
      // unfinished statement widens the period by its opening alone.
      if (statement.closed && closed.valid) {
        widen(day_number(closed), facts.first_day, facts.last_day, facts.dated);
      }
      statements.push_back(statement_facts);
    }
    facts.accounts = seen_accounts.size();
    file_facts.push_back(facts);
  }
}

// The movements' sums per operation day (kept in day order, so that a
// statement's end-of-day balances follow by one running sum), their totals
// by sign, and the reconciliation, in one pass without an allocation per
// movement.
void Figures::gather_statement(const Statement& statement,
                               StatementFacts& facts, AccountFacts& account) {
  const Amount opening = statement.opening.amount();
  Reconciler reconciler(opening);
  sums_.clear();
  bool sums_overflow = false;
  for (const Movement movement : statement.movements) {
    const Amount amount = movement.amount();
    // The reconciler gets each amount before the test below can skip it, so an amount that does
    // not decode still weighs on whether the statement can be reconciled, although it is left out
    // of the totals.
    reconciler.add(amount);
    // Minor units with different decimals cannot be added: 1000 is 10.00 with two decimals and
    // 1.000 with three. write_statement repeats this test when it subtracts the listed rows, and
    // the two must stay the same.
    if (!amount.valid || amount.decimals != opening.decimals) {
      ++facts.undecoded;
      continue;
    }
    // A zero the bank wrote as negative counts as a debit. The same rule appears in
    // write_statement and write_movement, and the counts shown there agree with these only while
    // all three match.
    if (amount.minor < 0 || (amount.minor == 0 && amount.negative)) {
      ++facts.debits;
      facts.sums_overflow |= __builtin_add_overflow(
          facts.debit_minor, amount.minor, &facts.debit_minor);
    } else {
      ++facts.credits;
      facts.sums_overflow |= __builtin_add_overflow(
          facts.credit_minor, amount.minor, &facts.credit_minor);
    }
    const int day = days_.day_of(movement.operation_date_field());
    // The amount is already in the totals by now, but without a day it cannot go on the chart, so
    // the drawn line can end away from the closing balance by the amount of such movements.
    if (day < 0) {
      ++facts.undated;
      continue;
    }
    // Movements mostly come in date order: the last day, or a later one.
    if (sums_.empty() || sums_.back().day < day) {
      // Appending keeps the vector sorted with one entry per day, which the search below and the
      // running balance both need.
      sums_.push_back({day, amount.minor});
      continue;
    }
    // Here the last entry is of the same day or a later one. The same day, the common case, is
    // found without a search.
    auto at = sums_.end() - 1;
    if (at->day != day) {
      // The last entry is later than day, so the search cannot return the end and the result can
      // be read. With days 3 and 5 stored, a movement of day 4 finds 5, gets an entry of 0
      // inserted before it, and adds its amount to that.
      at = std::lower_bound(
          sums_.begin(), sums_.end(), day,
          [](const DayPoint& point, int value) { return point.day < value; });
      if (at->day != day) at = sums_.insert(at, {day, 0});
    }
    sums_overflow |=
        __builtin_add_overflow(at->balance, amount.minor, &at->balance);
  }
  facts.reconciliation =
      reconciler.result(statement.closing.amount(), statement.closed);
  account.undated += facts.undated;
  // The computable test comes first because balanced says nothing about a statement whose amounts
  // could not be compared.
  if (facts.reconciliation.computable && facts.reconciliation.balanced) {
    ++account.reconciled;
  }

  // The account's totals and chart are in the decimals of its first
  // statement whose opening balance decodes.
  if (account.decimals < 0 && opening.valid)
    account.decimals = opening.decimals;
  // With openings of 2, 3 and 2 decimals the account stays at 2: the second statement is left off
  // the chart and marks the totals as mixed, and the third still joins the chart.
  const bool same_decimals =
      opening.valid && account.decimals == opening.decimals;
  const Date opened = statement.opening.date();
  if (same_decimals && opened.valid && !sums_overflow) {
    facts.drawn = true;
  } else {
    // A statement is counted here or at the overflow below, not both, because an undrawn one
    // returns before the running balance starts.
    ++account.not_drawn;
  }
  if (same_decimals) {
    // Once a statement's own totals have overflowed, the || skips the additions, and the flag
    // stays set for the account. The accounts table then shows no totals.
    account.sums_overflow |=
        facts.sums_overflow ||
        __builtin_add_overflow(account.credit_minor, facts.credit_minor,
                               &account.credit_minor) ||
        __builtin_add_overflow(account.debit_minor, facts.debit_minor,
                               &account.debit_minor);
  } else {
    account.sums_mixed = true;
  }
  if (!facts.drawn) return;
  facts.opening_day = day_number(opened);
  facts.opening_minor = opening.minor;
  // Recorded before any point is added, so that it marks where this statement's slice begins.
  facts.first_day = account.days.size();
  // From an opening of 100.00 with sums of +20.00 on the 3rd and -50.00 on the 5th, the points
  // stored are 120.00 for the 3rd and 70.00 for the 5th. Days without a movement get no point; the
  // chart draws a flat line across them.
  std::int64_t balance = opening.minor;
  for (const DayPoint& sum : sums_) {
    if (__builtin_add_overflow(balance, sum.balance, &balance)) {
      // Takes back the points already added for this statement. Left in place, they would belong
      // to no drawn statement and still be counted as days in the chart's description.
      account.days.resize(facts.first_day);
      facts.drawn = false;
      ++account.not_drawn;
      return;
    }
    account.days.push_back({sum.day, balance});
  }
  facts.day_count = account.days.size() - facts.first_day;
  const Amount closing = statement.closing.amount();
  const Date closed = statement.closing.date();
  // The closing is drawn only if it can be placed on both axes in the same units as the rest.
  // Otherwise end_point falls back on the last day's balance, or on the opening.
  if (statement.closed && closing.valid && closed.valid &&
      closing.decimals == opening.decimals) {
    facts.closing_drawn = true;
    facts.closing_day = day_number(closed);
    facts.closing_minor = closing.minor;
  }
}

// With statements of 3, 10 and 50 movements, a limit of 40 for each and 30 in all, the cap found
// is 17: the tables show 3, 10 and 17 rows. The rows are the first ones of each statement, and
// write_statement sums up the rest in one line.
void Figures::share_rows(std::size_t per_statement, std::size_t in_all) {
  // The largest cap t <= per_statement whose rows, min(movements, t) summed
  // over the statements, fit in in_all: short statements show every
  // movement, the long ones share what is left alike.
  const auto rows_at = [&](std::size_t cap) {
    std::size_t total = 0;
    for (const StatementFacts& facts : statements) {
      const std::size_t count =
          files[facts.file].file->statements[facts.index].movements.size();
      total += std::min(count, cap);
      // Stops as soon as the answer is known to be "too many". The exact excess does not matter to
      // the search.
      if (total > in_all) break;
    }
    return total;
  };
  // A cap of 0 always fits, so the search has a valid lower end and low remains a cap that fits
  // throughout.
  std::size_t low = 0;
  std::size_t high = per_statement;
  while (low < high) {
    // Rounds up. With high one above low, rounding down would give low again, and the branch that
    // sets low = middle would make no progress.
    const std::size_t middle = low + (high - low + 1) / 2;
    if (rows_at(middle) <= in_all) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  for (StatementFacts& facts : statements) {
    const std::size_t count =
        files[facts.file].file->statements[facts.index].movements.size();
    facts.rows = std::min(count, low);
  }
}

// ------------------------------------------------------------ the page

constexpr std::string_view STYLE = R"(
:root{color-scheme:light dark;--fg:#1b1b1b;--bg:#fff;--muted:#5b5b5b;--rule:#d4d4d4;--head:#f0f0f0;--credit:#17692c;--debit:#a3141a;--warn:#7a4f00;--plot:#1d5ea8;--mark:#b35900}
@media (prefers-color-scheme:dark){:root{--fg:#e8e8e8;--bg:#151515;--muted:#a9a9a9;--rule:#454545;--head:#262626;--credit:#74d18e;--debit:#ff8f8f;--warn:#f2c462;--plot:#82b4ff;--mark:#ffab5e}}
body{font:14px/1.45 system-ui,sans-serif;color:var(--fg);background:var(--bg);max-width:75em;margin:1.5em auto;padding:0 1em}
h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.3em;margin:1.6em 0 .4em;border-bottom:2px solid var(--rule)}h3{font-size:1.1em;margin:1.4em 0 .3em}
p{margin:.3em 0}.muted,caption{color:var(--muted)}caption{text-align:left;padding:.2em 0;caption-side:top}
table{border-collapse:collapse;width:100%;margin:.4em 0 .8em}
th,td{border-bottom:1px solid var(--rule);padding:.22em .45em;text-align:left;vertical-align:top}
thead th{background:var(--head);position:sticky;top:0}
.period{white-space:nowrap}.n{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}th.n{white-space:normal}
.wide{overflow-x:auto}table.accounts,table.files{font-size:.93em}table.accounts th[scope=row] .muted{font-weight:400}
.credit{color:var(--credit)}.debit{color:var(--debit)}
.error{color:var(--debit);font-weight:600}.warning{color:var(--warn);font-weight:600}
tr.finding td{background:var(--head)}tr.balance td{font-weight:600}tr.more td{font-style:italic}
.q{font-family:ui-monospace,monospace;color:var(--muted);margin-right:.4em}.cx{color:var(--muted)}
.yes{color:var(--credit)}.no{color:var(--debit)}
ul.findings{padding-left:1.2em}a{color:var(--plot)}
figure{margin:.5em 0}svg.chart{width:100%;height:auto;display:block}
svg text{fill:var(--fg);font:11px system-ui,sans-serif}svg .grid{stroke:var(--rule);stroke-width:1}
svg .axis{stroke:var(--muted);stroke-width:1}svg .steps{fill:none;stroke:var(--plot);stroke-width:1.6}
svg .link{fill:none;stroke:var(--plot);stroke-width:1.6}svg .day{fill:var(--plot)}
svg .open{fill:var(--bg);stroke:var(--fg);stroke-width:1.4}svg .close{fill:var(--fg)}svg .dense{fill:var(--plot);stroke:none;opacity:.45}
svg .event{fill:none;stroke:var(--mark);stroke-width:1.6;stroke-dasharray:5 3}svg text.event-label{fill:var(--mark);font-weight:600}
details{margin:.3em 0 1em}summary{cursor:pointer;color:var(--muted)}
@page{size:A4;margin:14mm 12mm}
@media print{:root{--fg:#000;--bg:#fff;--muted:#444;--rule:#bbb;--head:#eee;--credit:#0b5a1f;--debit:#8d0d12;--warn:#5c3b00;--plot:#0c4a91;--mark:#8a4500}body{max-width:none;margin:0;padding:0;font-size:9.5pt}thead th{position:static}thead{display:table-header-group}tr,figure{break-inside:avoid}h2,h3{break-after:avoid}a{color:inherit;text-decoration:none}}
)";

// Bytes composed before they go to the output: large enough that each
// write to the output buffer carries many rows.
constexpr std::size_t FLUSH_AT = 48 * 1024;
// The findings of a file that the summary lists; the tables show them all.
constexpr std::size_t SUMMARY_FINDINGS = 500;
// Past this many gaps and breaks a chart marks them without words (breaks
// up to this many breaks), so that the words do not cover each other; each
// keeps its title.
constexpr std::size_t LABELLED_EVENTS = 12;

// The chart's frame, in the SVG's own units.
constexpr double CHART_WIDTH = 900;
// With CHART_WIDTH this sets the viewBox. The style sheet scales the drawing to the page's width,
// so these are proportions and not pixels.
constexpr double CHART_HEIGHT = 300;
// Leaves room on the left for the amount labels, which are right-aligned and end 9 units before
// the plot.
constexpr double PLOT_LEFT = 96;
constexpr double PLOT_RIGHT = 856;
// Leaves room above the plot for the event words, whose baseline lies 6 units higher, at 16.
constexpr double PLOT_TOP = 22;
// Leaves room below for the tick marks and for the date labels, whose baseline is 18 units further
// down, at 280 of 300.
constexpr double PLOT_BOTTOM = 262;

// Writes the page front to back into text_, which goes out in large pieces. Nothing already
// composed is revisited, so whatever a heading or a description announces has to be known from
// Figures or counted beforehand. The object keeps references to the output, the options and the
// figures, which must outlive it.
class Page {
 public:
  Page(relvex::OutputBuffer& out, const ReportOptions& options,
       const ExportContext& context, const Figures& figures)
      : out_(out),
        options_(options),
        encoding_(context.encoding),
        words_(options.locale == ReportLocale::fr ? FRENCH : ENGLISH),
        figures_(figures) {
    // The extra 16 KiB is for what gets composed between two calls of maybe_flush, so that the
    // string seldom has to grow past its first allocation.
    text_.reserve(FLUSH_AT + 16 * 1024);
  }

  int write();

 private:
  // Markup of our own, as it stands.
  void raw(std::string_view markup) { text_ += markup; }
  // Text of our own (UTF-8), escaped.
  void text(std::string_view utf8) { append_escaped(text_, utf8); }
  // Text from a file: read in the report's encoding, control and direction
  // characters as '?', escaped.
  void file_text(std::string_view bytes) {
    // Printable ASCII, the usual content of a record, goes straight to the escaping and skips both
    // the decoding and the two replacement passes.
    if (is_plain_ascii(bytes)) return append_escaped(text_, bytes);
    decoded_.clear();
    append_utf8(decoded_, bytes, encoding_, ControlBytes::question_mark);
    // Runs after the decoding because it looks for the UTF-8 bytes of the controls, and before the
    // escaping so that it sees the text itself.
    neutralise_direction_controls(decoded_);
    append_escaped(text_, decoded_);
  }
  // A file's name: any bytes, read as UTF-8 where they are.
  void name_text(std::string_view bytes) {
    decoded_.clear();
    append_utf8(decoded_, bytes, TextEncoding::utf8,
                ControlBytes::question_mark);
    neutralise_direction_controls(decoded_);
    append_escaped(text_, decoded_);
  }
  // Groups the digits by the locale, for counts that people read. Anything that names a place,
  // such as an id, a link or a line number, takes plain_number.
  void number(std::uint64_t value) {
    append_grouped(text_, value, words_.thousands);
  }
  void plain_number(std::uint64_t value) {
    std::array<char, 24> digits{};
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    text_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  }
  void counted(std::uint64_t count, const Noun& noun) {
    number(count);
    raw(" ");
    raw(count == 1 || (count == 0 && words_.zero_is_singular) ? noun.one
                                                              : noun.many);
  }
  void amount(std::int64_t minor, int decimals, bool plus = false) {
    append_amount(text_, minor, decimals, false, plus, words_);
  }
  // Passes the decoded sign on, so a zero written negative in the file keeps its minus, which the
  // overload for computed totals does not do.
  void amount(const Amount& value, bool plus = false) {
    if (!value.valid) return raw(words_.malformed);
    append_amount(text_, value.minor, value.decimals, value.negative, plus,
                  words_);
  }
  void day(int number) { append_iso_day(text_, number); }
  void date(const Date& value, std::string_view field) {
    std::array<char, 10> iso{};
    if (format_iso_date(value, iso.data())) {
      text_.append(iso.data(), iso.size());
    } else {
      // A date that cannot be formatted shows the characters of the field itself, marked as an
      // error, so that the reader can find them in the file.
      raw("<span class=\"error\">");
      file_text(field);
      raw("</span>");
    }
  }
  void period(const FileFacts& facts) {
    if (!facts.dated) return raw("&#8211;");
    day(facts.first_day);
    raw(words_.to);
    day(facts.last_day);
  }
  // Numbers files from 1. All ids of a file start with this: "f1" for its section, then "-s2" for
  // a statement, "-l12" for a line and "-n3" for a finding. A change to the form must reach the
  // links as well as the targets, and both use this method.
  void file_anchor(std::size_t file) {
    raw("f");
    plain_number(file + 1);
  }
  void maybe_flush() {
    if (text_.size() >= FLUSH_AT) flush();
  }
  void flush() {
    // A failed write is remembered and the page goes on being composed; write() reports it once at
    // the end. The text is dropped in either case, so memory stays bounded even when the output
    // refuses everything.
    if (!text_.empty() && out_.write(text_) != 0) failed_ = true;
    text_.clear();
  }

  void write_head();
  void write_summary();
  void write_files_table();
  void write_accounts_table();
  void write_summary_findings();
  void write_account(std::size_t index);
  void write_chart(std::size_t index);
  void write_chart_data(std::size_t index);
  void write_file(std::size_t index);
  void write_statement(std::size_t file, std::size_t index,
                       const StatementFacts& facts);
  void write_movement(const Movement& movement, std::size_t file,
                      Reconciler& shown);
  void write_complements(const ComplementList& complements);
  void write_finding_row(std::size_t file, std::size_t index);
  void write_finding_text(const Finding& finding);
  // Rows for the findings of file before line (all that remain for 0).
  void findings_before(std::size_t file, std::uint64_t line);
  void write_reconciliation(const StatementFacts& facts);
  void account_name(const Balance& account);

  relvex::OutputBuffer& out_;
  const ReportOptions& options_;
  TextEncoding encoding_;
  const Words& words_;
  const Figures& figures_;
  std::string text_;
  std::string decoded_;
  // A cursor into the findings of the current file. write_file resets it, and findings_before
  // moves it forward as rows are written, so a finding gets exactly one row and the ids that the
  // summary links to are unique.
  std::size_t next_finding_ = 0;  // in the file being written
  // Set by flush() and not cleared again, so a later write that succeeds cannot hide an earlier
  // failure.
  bool failed_ = false;
};

// The summary comes first and links forward to the account and file sections. The last flush sends
// what is still below FLUSH_AT, and only after it does failed_ tell the result of the whole page.
int Page::write() {
  write_head();
  raw("<main>\n");
  write_summary();
  for (std::size_t i = 0; i < figures_.accounts.size(); ++i) {
    write_account(i);
    maybe_flush();
  }
  for (std::size_t i = 0; i < figures_.files.size(); ++i) write_file(i);
  raw("</main>\n</body>\n</html>\n");
  flush();
  return failed_ ? -1 : 0;
}

void Page::write_head() {
  raw("<!DOCTYPE html>\n<html lang=\"");
  raw(words_.lang);
  raw("\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"afb120 report\">\n<title>");
  text(words_.title);
  raw(": ");
  for (std::size_t i = 0; i < figures_.files.size(); ++i) {
    if (i > 0) raw(", ");
    name_text(figures_.files[i].name);
  }
  raw("</title>\n<style>");
  raw(STYLE);
  raw("</style>\n</head>\n<body>\n<header>\n<h1>");
  text(words_.title);
  raw("</h1>\n<p class=\"muted\">");
  counted(figures_.files.size(), words_.file_noun);
  raw(", ");
  counted(figures_.statements.size(), words_.statement_noun);
  raw(", ");
  counted(figures_.accounts.size(), words_.account_noun);
  raw("</p>\n</header>\n");
}

void Page::write_summary() {
  raw("<section id=\"summary\">\n<h2>");
  text(words_.summary);
  raw("</h2>\n");
  write_files_table();
  write_accounts_table();
  write_summary_findings();
  raw("</section>\n");
  // Sends the summary without waiting for the threshold, before the longer sections are composed.
  flush();
}

void Page::write_files_table() {
  raw("<div class=\"wide\">\n<table class=\"files\">\n<caption>");
  text(words_.files_caption);
  raw("</caption>\n<thead><tr><th scope=\"col\">");
  text(words_.file);
  raw("</th><th scope=\"col\">");
  text(words_.framing);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.statements_column);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.accounts_column);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.movements_column);
  raw("</th><th scope=\"col\">");
  text(words_.period);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.errors_column);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.warnings_column);
  raw("</th></tr></thead>\n<tbody>\n");
  // Gathers the footer row. Its accounts field is left unused because accounts can repeat from
  // file to file.
  FileFacts all;
  std::size_t statements = 0;
  for (std::size_t i = 0; i < figures_.files.size(); ++i) {
    const StatementFile& file = *figures_.files[i].file;
    const FileFacts& facts = figures_.file_facts[i];
    raw("<tr><th scope=\"row\"><a href=\"#");
    file_anchor(i);
    raw("\">");
    name_text(figures_.files[i].name);
    raw("</a></th><td>");
    text(framing_name(file.framing));
    raw("</td><td class=\"n\">");
    number(file.statements.size());
    raw("</td><td class=\"n\">");
    number(facts.accounts);
    raw("</td><td class=\"n\">");
    number(facts.movements);
    raw("</td><td class=\"period\">");
    period(facts);
    raw("</td><td class=\"n");
    raw(facts.errors > 0 ? " error\">" : "\">");
    number(facts.errors);
    raw("</td><td class=\"n");
    raw(facts.warnings > 0 ? " warning\">" : "\">");
    number(facts.warnings);
    raw("</td></tr>\n");
    statements += file.statements.size();
    all.movements += facts.movements;
    all.errors += facts.errors;
    all.warnings += facts.warnings;
    // Both ends of the file's period go through widen, so the footer covers all dated files. Files
    // without a date are passed over, since their zeros are not real days.
    if (facts.dated) {
      widen(facts.first_day, all.first_day, all.last_day, all.dated);
      widen(facts.last_day, all.first_day, all.last_day, all.dated);
    }
  }
  raw("</tbody>\n");
  // With a single file the footer would only repeat the row above it.
  if (figures_.files.size() > 1) {
    raw("<tfoot><tr><th scope=\"row\">");
    text(words_.all_files);
    raw("</th><td></td><td class=\"n\">");
    number(statements);
    raw("</td><td class=\"n\">");
    number(figures_.accounts.size());
    raw("</td><td class=\"n\">");
    number(all.movements);
    raw("</td><td>");
    period(all);
    raw("</td><td class=\"n\">");
    number(all.errors);
    raw("</td><td class=\"n\">");
    number(all.warnings);
    raw("</td></tr></tfoot>\n");
  }
  raw("</table>\n</div>\n");
}

void Page::account_name(const Balance& account) {
  file_text(account.bank_code());
  raw(" ");
  file_text(account.branch_code());
  raw(" ");
  file_text(account.account_number());
}

void Page::write_accounts_table() {
  if (figures_.accounts.empty()) return;
  raw("<div class=\"wide\">\n<table class=\"accounts\">\n<caption>");
  text(words_.accounts_caption);
  raw("</caption>\n<thead><tr><th scope=\"col\">");
  text(words_.account);
  raw(" / IBAN</th><th scope=\"col\" class=\"n\">");
  text(words_.statements_column);
  raw("</th><th scope=\"col\">");
  text(words_.period);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.first_opening);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.total_in);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.total_out);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.last_closing);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.reconciled);
  raw("</th></tr></thead>\n<tbody>\n");
  for (std::size_t i = 0; i < figures_.accounts.size(); ++i) {
    const AccountFacts& account = figures_.accounts[i];
    // The period, the opening and the closing in this row come from the first and the last
    // statement in input order, so files given out of date order show a period that runs
    // backwards.
    const std::size_t first = account.statements.front();
    const std::size_t last = account.statements.back();
    const StatementFacts& first_facts = figures_.statements[first];
    const StatementFacts& last_facts = figures_.statements[last];
    const Statement& first_statement =
        figures_.files[first_facts.file].file->statements[first_facts.index];
    const Statement& last_statement =
        figures_.files[last_facts.file].file->statements[last_facts.index];
    raw("<tr><th scope=\"row\"><a href=\"#a");
    plain_number(i + 1);
    raw("\">");
    account_name(account.first);
    raw("</a> ");
    file_text(account.first.currency());
    if (!account.iban.empty()) {
      raw("<br><span class=\"muted\">");
      text(account.iban);
      raw("</span>");
    }
    raw("</th><td class=\"n\">");
    number(account.statements.size());
    raw("</td><td>");
    date(first_statement.opening.date(), first_statement.opening.date_field());
    raw(words_.to);
    if (last_statement.closed) {
      date(last_statement.closing.date(), last_statement.closing.date_field());
    } else {
      raw("&#8211;");
    }
    raw("</td><td class=\"n\">");
    amount(first_statement.opening.amount());
    // Statements of other decimals than the first's are not added in.
    const bool totals =
        !account.sums_overflow && !account.sums_mixed && account.decimals >= 0;
    // Stays -1 when no opening balance of the account decoded. The totals flag is then false, so
    // the value is not used.
    const int decimals = account.decimals;
    raw("</td><td class=\"n credit\">");
    // An empty cell stands for a total that cannot be given; the heading and the other cells
    // remain.
    if (totals) amount(account.credit_minor, decimals, true);
    raw("</td><td class=\"n debit\">");
    if (totals) amount(account.debit_minor, decimals, false);
    raw("</td><td class=\"n\">");
    if (last_statement.closed) amount(last_statement.closing.amount());
    raw("</td><td class=\"n\">");
    number(account.reconciled);
    raw(words_.of);
    number(account.statements.size());
    raw("</td></tr>\n");
    maybe_flush();
  }
  raw("</tbody>\n</table>\n</div>\n");
}

void Page::write_finding_text(const Finding& finding) {
  const bool error = finding.severity == Severity::Error;
  raw(error ? "<span class=\"error\">" : "<span class=\"warning\">");
  text(error ? words_.error : words_.warning);
  raw("</span>: ");
  file_text(finding.message);
}

void Page::write_summary_findings() {
  raw("<h3>");
  text(words_.findings);
  raw("</h3>\n");
  bool any = false;
  for (std::size_t f = 0; f < figures_.files.size(); ++f) {
    const std::vector<Finding>& findings = figures_.files[f].file->findings;
    // A file without findings gets no list at all, and the sentence saying there are none appears
    // only if that holds for all files.
    if (findings.empty()) continue;
    any = true;
    raw("<ul class=\"findings\">\n");
    const std::size_t listed = std::min(findings.size(), SUMMARY_FINDINGS);
    for (std::size_t i = 0; i < listed; ++i) {
      raw("<li><a href=\"#");
      // The target is the row that write_finding_row marks with the same file and finding number,
      // so both must count findings from 1 in the order of the file's own list.
      file_anchor(f);
      raw("-n");
      plain_number(i + 1);
      raw("\">");
      name_text(figures_.files[f].name);
      // A line of 0 marks a finding about the file as a whole, and the link text is then the
      // file's name alone.
      if (findings[i].line > 0) {
        raw(":");
        plain_number(findings[i].line);
      }
      raw("</a>: ");
      write_finding_text(findings[i]);
      raw("</li>\n");
      maybe_flush();
    }
    if (listed < findings.size()) {
      raw("<li>");
      number(findings.size() - listed);
      text(words_.more_findings);
      raw("</li>\n");
    }
    raw("</ul>\n");
  }
  if (!any) {
    raw("<p>");
    text(words_.no_findings);
    raw("</p>\n");
  }
}

// ------------------------------------------------------------ chart

// A step of 1, 2 or 5 times a power of ten, in minor units, that cuts span
// into at most about `parts` parts.
std::int64_t nice_step(double span, int parts) {
  // At least one minor unit, as a smaller step would become 0 when it is turned into an integer,
  // and the axis loop would then not advance.
  const double raw_step = std::max(span / parts, 1.0);
  double power = 1;
  while (power * 10 <= raw_step && power < 1e17) power *= 10;
  // A span of 1,234.56 is 123456 minor units, so five parts need 24691.2 each. The power is 10000;
  // factors 1 and 2 fall short, 5 is enough, and the step is 50000, or 500.00.
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (power * factor >= raw_step) {
      return static_cast<std::int64_t>(power * factor);
    }
  }
  // Reached only for spans so wide that the cap on power stops it short. The result is then 10^18,
  // which still fits in 64 bits.
  return static_cast<std::int64_t>(power * 10);
}

std::int64_t floor_to(std::int64_t value, std::int64_t step) {
  std::int64_t quotient = value / step;
  // Integer division rounds toward zero, which for a negative balance is upwards: -150 / 100 gives
  // -1. Lowering the quotient gives -200, so the axis starts at or below the lowest balance.
  if (value % step != 0 && value < 0) --quotient;
  return quotient * step;
}

// Maps days and balances to the chart's coordinates. Both divisions need a frame of some size,
// last_day above first_day and high above low; write_chart widens a flat or one-day frame before
// it uses x or y.
struct Scale {
  int first_day = 0;
  int last_day = 1;
  std::int64_t low = 0;
  std::int64_t high = 1;
  [[nodiscard]] double x(int day) const {
    return PLOT_LEFT + (PLOT_RIGHT - PLOT_LEFT) *
                           static_cast<double>(day - first_day) /
                           static_cast<double>(last_day - first_day);
  }
  [[nodiscard]] double y(std::int64_t balance) const {
    // SVG coordinates grow downwards, so the height is taken away from the bottom edge: low lands
    // on PLOT_BOTTOM and high on PLOT_TOP. The values are converted before subtracting, as the
    // difference of two 64-bit integers could overflow.
    return PLOT_BOTTOM -
           (PLOT_BOTTOM - PLOT_TOP) *
               (static_cast<double>(balance) - static_cast<double>(low)) /
               (static_cast<double>(high) - static_cast<double>(low));
  }
};

// Where one statement's line ends on the chart: its closing, else its last
// day, else its opening.
DayPoint end_point(const StatementFacts& facts, const AccountFacts& account) {
  if (facts.closing_drawn) return {facts.closing_day, facts.closing_minor};
  if (facts.day_count > 0) {
    return account.days[facts.first_day + facts.day_count - 1];
  }
  return {facts.opening_day, facts.opening_minor};
}

// Separate bits because one pair of statements can have two of them, such as a gap and a break. A
// gap and an overlap exclude each other, since one needs a later opening and the other an earlier
// one.
enum EventKind : unsigned { GAP = 1, BREAK = 2, OVERLAP = 4 };

unsigned event_between(const DayPoint& before, const StatementFacts& next) {
  unsigned kinds = 0;
  // A statement may open on the day the one before it ends, or on the next day, without a gap.
  // After a closing on the 15th, openings on the 15th and 16th continue, and one on the 17th
  // leaves a gap.
  if (next.opening_day > before.day + 1) kinds |= GAP;
  if (next.opening_day < before.day) kinds |= OVERLAP;
  if (next.opening_minor != before.balance) kinds |= BREAK;
  return kinds;
}

// The id is what the accounts table and each statement's heading link to, numbered by the
// account's position in Figures plus one.
void Page::write_account(std::size_t index) {
  const AccountFacts& account = figures_.accounts[index];
  raw("<section class=\"account\" id=\"a");
  plain_number(index + 1);
  raw("\">\n<h2>");
  text(words_.account);
  raw(" ");
  account_name(account.first);
  raw(" &#183; ");
  file_text(account.first.currency());
  raw("</h2>\n<p>");
  if (!account.iban.empty()) {
    raw("IBAN ");
    text(account.iban);
    raw(" &#183; ");
  }
  raw("RIB ");
  account_name(account.first);
  const int key =
      rib_key(account.first.bank_code(), account.first.branch_code(),
              account.first.account_number());
  // The key is printed only when it is positive, with a leading zero below 10 so that it always
  // takes two digits. Otherwise the line ends after the account number.
  if (key > 0) {
    raw(" ");
    if (key < 10) raw("0");
    plain_number(static_cast<std::uint64_t>(key));
  }
  raw(" &#183; ");
  counted(account.statements.size(), words_.statement_noun);
  raw("</p>\n");
  write_chart(index);
  write_chart_data(index);
  raw("</section>\n");
}

void Page::write_chart(std::size_t index) {
  const AccountFacts& account = figures_.accounts[index];
  const int decimals = account.decimals;
  // The frame: every point drawn, days and amounts.
  bool any = false;
  Scale scale;
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  int lowest_day = 0;
  int highest_day = 0;
  const auto take = [&](int day, std::int64_t balance) {
    // The first point sets both ends of the frame, so the initial values of Scale and the zeros
    // above do not take part. Strict comparisons below keep the earliest point met when several
    // share the lowest or highest balance.
    if (!any) {
      scale.first_day = scale.last_day = day;
      lowest = highest = balance;
      lowest_day = highest_day = day;
      any = true;
      return;
    }
    scale.first_day = std::min(scale.first_day, day);
    scale.last_day = std::max(scale.last_day, day);
    if (balance < lowest) {
      lowest = balance;
      lowest_day = day;
    }
    if (balance > highest) {
      highest = balance;
      highest_day = day;
    }
  };
  std::size_t drawn = 0;
  for (const std::size_t s : account.statements) {
    const StatementFacts& facts = figures_.statements[s];
    if (!facts.drawn) continue;
    ++drawn;
    take(facts.opening_day, facts.opening_minor);
    for (std::size_t d = 0; d < facts.day_count; ++d) {
      const DayPoint& point = account.days[facts.first_day + d];
      take(point.day, point.balance);
    }
    if (facts.closing_drawn) take(facts.closing_day, facts.closing_minor);
  }
  // With nothing to draw there is no frame and no valid decimals, so the method leaves before
  // either is used. The sentence gives the number of the account's statements, all of them undrawn
  // at this point.
  if (!any) {
    raw("<p class=\"muted\">");
    counted(account.statements.size(), words_.statement_noun);
    text(words_.not_drawn);
    raw(".</p>\n");
    return;
  }
  // Kept from before the frame is widened, so that the chart's title names the days that really
  // have points.
  const int first_day = scale.first_day;
  const int last_day = scale.last_day;
  // A single day would make Scale::x divide by zero. One day on each side also places that day in
  // the middle of the chart.
  if (scale.last_day == scale.first_day) {
    --scale.first_day;
    ++scale.last_day;
  }
  // Amounts: a round step, the frame on multiples of it.
  const double span =
      static_cast<double>(highest) - static_cast<double>(lowest);
  // One whole unit of the currency in minor units, 100 for two decimals. It stands in for the span
  // when all balances are equal.
  std::int64_t unit = 1;
  for (int i = 0; i < decimals && i < 18; ++i) unit *= 10;
  // For an account that stays at 100.00 the span is 0, so the step comes from 100 / 5 = 20 minor
  // units, and the frame runs from 100.00 to 100.20.
  const std::int64_t step =
      nice_step(span > 0 ? span : static_cast<double>(unit), 5);
  scale.low = floor_to(lowest, step);
  scale.high = floor_to(highest, step);
  // Rounding down can leave the top below the highest balance, or on the bottom edge; one more
  // step cures both. A highest balance that is already a multiple of the step stays on the frame's
  // top line.
  if (scale.high < highest || scale.high == scale.low) scale.high += step;

  // Gaps, breaks and overlaps between the statements drawn.
  std::size_t gaps = 0;
  std::size_t breaks = 0;
  std::size_t events = 0;
  {
    // Counted in a pass of its own, ahead of the drawing, because the description comes before the
    // marks and the number of events decides whether they carry words. The drawing loop compares
    // the same pairs in the same way, so the counts match the marks.
    const StatementFacts* before = nullptr;
    for (const std::size_t s : account.statements) {
      const StatementFacts& facts = figures_.statements[s];
      if (!facts.drawn) continue;
      if (before != nullptr) {
        const unsigned kinds =
            event_between(end_point(*before, account), facts);
        if (kinds & GAP) ++gaps;
        if (kinds & BREAK) ++breaks;
        if (kinds != 0) ++events;
      }
      // Points at the last statement drawn, not the last one met: one left off the chart is
      // skipped, and its neighbours are compared with each other.
      before = &facts;
    }
  }

  raw("<figure>\n<svg class=\"chart\" viewBox=\"0 0 ");
  append_coordinate(text_, CHART_WIDTH);
  raw(" ");
  append_coordinate(text_, CHART_HEIGHT);
  raw("\" width=\"");
  append_coordinate(text_, CHART_WIDTH);
  raw("\" height=\"");
  append_coordinate(text_, CHART_HEIGHT);
  raw("\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\">\n<title>");
  text(words_.balance_chart);
  account_name(account.first);
  raw(", ");
  file_text(account.first.currency());
  raw(", ");
  day(first_day);
  raw(words_.to);
  day(last_day);
  raw("</title>\n<desc>");
  text(words_.chart_desc);
  // Counts the stored points of the drawn statements. A day with movements in two statements
  // counts twice.
  counted(account.days.size(), words_.day_noun);
  raw(", ");
  counted(drawn, words_.statement_noun);
  raw("; ");
  text(words_.lowest);
  amount(lowest, decimals);
  raw(" (");
  day(lowest_day);
  raw("), ");
  text(words_.highest);
  amount(highest, decimals);
  raw(" (");
  day(highest_day);
  raw("); ");
  counted(gaps, words_.gap_noun);
  raw(", ");
  counted(breaks, words_.break_noun);
  raw(".</desc>\n");

  // Amount axis: a grid line and a label at each step.
  raw("<g class=\"y-axis\">\n");
  // Low and high are multiples of the step, so the first and last grid lines fall on the edges of
  // the plot.
  for (std::int64_t tick = scale.low; tick <= scale.high; tick += step) {
    const double y = scale.y(tick);
    raw("<line class=\"grid\" x1=\"");
    append_coordinate(text_, PLOT_LEFT);
    raw("\" x2=\"");
    append_coordinate(text_, PLOT_RIGHT);
    raw("\" y1=\"");
    append_coordinate(text_, y);
    raw("\" y2=\"");
    append_coordinate(text_, y);
    raw("\"/><text x=\"");
    append_coordinate(text_, PLOT_LEFT - 9);
    raw("\" y=\"");
    // A text is placed by its baseline, so 4 units down bring the label level with its grid line.
    append_coordinate(text_, y + 4);
    raw("\" text-anchor=\"end\">");
    amount(tick, decimals);
    raw("</text>\n");
    // Ends the loop before its increment could overflow, when the next tick would pass the largest
    // 64-bit value.
    if (tick > INT64_MAX - step) break;
  }
  raw("</g>\n");

  // Date axis: days, months or years, at most about a dozen labels.
  raw("<g class=\"x-axis\">\n<line class=\"axis\" x1=\"");
  append_coordinate(text_, PLOT_LEFT);
  raw("\" x2=\"");
  append_coordinate(text_, PLOT_RIGHT);
  raw("\" y1=\"");
  append_coordinate(text_, PLOT_BOTTOM);
  raw("\" y2=\"");
  append_coordinate(text_, PLOT_BOTTOM);
  raw("\"/>\n");
  const int days = scale.last_day - scale.first_day;
  // The label is the start of an ISO date: 10 characters for a day, 7 for "2024-03" and 4 for
  // "2024". One formatted date thus serves the three scales.
  const auto tick_at = [&](int at, int label_length) {
    const double x = scale.x(at);
    raw("<line class=\"axis\" x1=\"");
    append_coordinate(text_, x);
    raw("\" x2=\"");
    append_coordinate(text_, x);
    raw("\" y1=\"");
    append_coordinate(text_, PLOT_BOTTOM);
    raw("\" y2=\"");
    append_coordinate(text_, PLOT_BOTTOM + 5);
    raw("\"/><text x=\"");
    append_coordinate(text_, x);
    raw("\" y=\"");
    append_coordinate(text_, PLOT_BOTTOM + 18);
    raw("\" text-anchor=\"middle\">");
    std::array<char, 10> iso{};
    (void)format_iso_date(date_of_day(at), iso.data());
    text_.append(iso.data(), static_cast<std::size_t>(label_length));
    raw("</text>\n");
  };
  // Over 30 days, steps of 1 and 2 give too many labels (30 and 15 intervals), and 7 gives 4
  // intervals, so ticks are a week apart. The last candidate is kept if none is enough, and 70
  // days in steps of 14 still give only 6 labels.
  if (days <= 70) {
    int every = 1;
    for (const int candidate : {1, 2, 7, 14}) {
      every = candidate;
      if (days / candidate <= 10) break;
    }
    for (int at = scale.first_day; at <= scale.last_day; at += every) {
      tick_at(at, 10);
    }
  } else {
    // Month starts, or years' first days, a round number of them apart.
    const Date first = date_of_day(scale.first_day);
    // A rough month of 30 days is enough here, as the number only chooses the spacing. The ticks
    // themselves fall on real calendar dates.
    const int months = days / 30;
    const bool by_year = months > 24;
    int every = 1;
    constexpr std::array<int, 6> YEARS{1, 2, 5, 10, 20, 50};
    constexpr std::array<int, 4> MONTHS{1, 2, 3, 6};
    const std::span<const int> steps =
        by_year ? std::span<const int>(YEARS) : std::span<const int>(MONTHS);
    // For 400 days, months is 13: a step of 1 leaves 13 intervals, too many, and a step of 2
    // leaves 6, so the labels are two months apart.
    for (const int candidate : steps) {
      every = candidate;
      if ((by_year ? months / 12 : months) / candidate <= 11) break;
    }
    Date at = first;
    // Starts at the first of the month, which can lie before the frame. The check in the loop
    // skips such a tick, while the steps after it still fall on month starts.
    at.day = 1;
    if (by_year) {
      at.month = 1;
      // Rounds up to a multiple of the step, so that ticks fall on round years: from 2003 in steps
      // of 2, (2003 + 1) / 2 * 2 gives 2004.
      at.year = (at.year + every - 1) / every * every;
    }
    for (int number = day_number(at); number <= scale.last_day;
         number = day_number(at)) {
      if (number >= scale.first_day) tick_at(number, by_year ? 4 : 7);
      if (by_year) {
        at.year += every;
      } else {
        at.month += every;
        // Carries the months into years, as day_number expects a month from 1 to 12: November plus
        // 3 becomes 14, then February of the next year.
        while (at.month > 12) {
          at.month -= 12;
          ++at.year;
        }
      }
    }
  }
  raw("</g>\n");

  // Marks as large as the room each statement and each day has, so that a
  // thousand statements still leave their line to be seen.
  const double width = PLOT_RIGHT - PLOT_LEFT;
  // The plot is 760 units wide. Up to about 54 statements the marks have the full radius of 3.5;
  // 100 statements give 1.9, and 1000 would give 0.19 and stop at the lower bound of 1.
  const double mark_radius =
      std::clamp(width / static_cast<double>(drawn) / 4, 1.0, 3.5);
  // Past a few pixels a statement, the marks take the line's colour, faint,
  // so that they do not hide it.
  const bool dense = width / static_cast<double>(drawn) < 8;
  // A third of the room each day has, within bounds: 200 days give about 1.3. The lower limit of 1
  // on the count avoids a division by zero for an account whose drawn statements have no dated
  // movement.
  const double day_radius = std::clamp(
      width /
          static_cast<double>(std::max<std::size_t>(account.days.size(), 1)) /
          3,
      0.8, 2.2);

  // Each statement: its steps, a point a day, its opening and closing.
  const StatementFacts* before = nullptr;
  std::size_t event_number = 0;
  for (const std::size_t s : account.statements) {
    const StatementFacts& facts = figures_.statements[s];
    if (!facts.drawn) continue;
    const std::size_t statement_number = facts.index + 1;
    if (before != nullptr) {
      const DayPoint end = end_point(*before, account);
      const unsigned kinds = event_between(end, facts);
      // An overlap alone means the balance still agrees, so the line joins up although it runs
      // backwards in time. A gap or a break gets no solid line, only the dashed one below.
      if (kinds == 0 || kinds == OVERLAP) {
        // The balance goes on: the line joins the two.
        raw("<path class=\"link\" d=\"M");
        append_coordinate(text_, scale.x(end.day));
        raw(" ");
        append_coordinate(text_, scale.y(end.balance));
        raw("H");
        append_coordinate(text_, scale.x(facts.opening_day));
        raw("\"/>\n");
      }
      if (kinds != 0) {
        ++event_number;
        // The dashed path goes level from the end of the earlier line to the day of the opening,
        // then straight to the opening balance. For a gap without a break the second part has no
        // length.
        raw("<g class=\"event\"><path class=\"event\" d=\"M");
        append_coordinate(text_, scale.x(end.day));
        raw(" ");
        append_coordinate(text_, scale.y(end.balance));
        raw("H");
        append_coordinate(text_, scale.x(facts.opening_day));
        raw("V");
        append_coordinate(text_, scale.y(facts.opening_minor));
        raw("\"/><title>");
        bool first_word = true;
        // One tooltip can name several kinds, divided by semicolons, in the order gap, break,
        // overlap.
        for (const unsigned kind : {GAP, BREAK, OVERLAP}) {
          if ((kinds & kind) == 0) continue;
          if (!first_word) raw("; ");
          first_word = false;
          if (kind == GAP) {
            text(words_.gap);
            raw(": ");
            text(words_.gap_detail);
            day(end.day);
            raw(" &amp; ");
            day(facts.opening_day);
          } else if (kind == BREAK) {
            text(words_.break_word);
            raw(": ");
            text(words_.break_detail);
            amount(end.balance, decimals);
            raw(" &#8594; ");
            amount(facts.opening_minor, decimals);
            raw(", ");
            text(words_.difference);
            std::int64_t difference = 0;
            // If the difference does not fit in 64 bits it is left out, and the two balances
            // before it still tell the break.
            if (!__builtin_sub_overflow(facts.opening_minor, end.balance,
                                        &difference)) {
              amount(difference, decimals, true);
            }
          } else {
            text(words_.overlap);
            raw(": ");
            text(words_.overlap_detail);
            day(facts.opening_day);
            raw(" &lt; ");
            day(end.day);
          }
        }
        raw("</title></g>\n");
        // Breaks, rarer and the ones that matter, keep their word longer.
        if (events <= LABELLED_EVENTS ||
            ((kinds & BREAK) != 0 && breaks <= LABELLED_EVENTS)) {
          raw("<text class=\"event-label\" x=\"");
          append_coordinate(text_, scale.x(facts.opening_day));
          raw("\" y=\"");
          append_coordinate(text_, PLOT_TOP - 6);
          raw("\" text-anchor=\"middle\">");
          // Only one word fits above the plot, so the break wins over the gap and the overlap. The
          // tooltip still names all the kinds.
          text((kinds & BREAK) ? words_.break_word
               : (kinds & GAP) ? words_.gap
                               : words_.overlap);
          raw("</text>\n");
        }
      }
    }
    // Set here because the comparison with the earlier statement is over; the rest of the round
    // draws this statement alone.
    before = &facts;

    raw("<g class=\"statement\" data-statement=\"");
    file_anchor(facts.file);
    raw("-s");
    plain_number(statement_number);
    raw("\">\n<path class=\"steps\" d=\"M");
    append_coordinate(text_, scale.x(facts.opening_day));
    raw(" ");
    append_coordinate(text_, scale.y(facts.opening_minor));
    for (std::size_t d = 0; d < facts.day_count; ++d) {
      const DayPoint& point = account.days[facts.first_day + d];
      // Level first, then vertical: the balance holds until the day of a movement and changes
      // there. Drawing straight from point to point would suggest balances that the account never
      // had.
      raw("H");
      append_coordinate(text_, scale.x(point.day));
      raw("V");
      append_coordinate(text_, scale.y(point.balance));
    }
    if (facts.closing_drawn) {
      // When the movements do not add up to the closing balance, this last step ends in a visible
      // jump on the closing day.
      raw("H");
      append_coordinate(text_, scale.x(facts.closing_day));
      raw("V");
      append_coordinate(text_, scale.y(facts.closing_minor));
    }
    raw("\"/>\n");
    for (std::size_t d = 0; d < facts.day_count; ++d) {
      const DayPoint& point = account.days[facts.first_day + d];
      raw("<circle class=\"day\" r=\"");
      append_coordinate(text_, day_radius);
      raw("\" cx=\"");
      append_coordinate(text_, scale.x(point.day));
      raw("\" cy=\"");
      append_coordinate(text_, scale.y(point.balance));
      // The day and the balance are repeated as attributes in a form that is the same in both
      // languages, next to the tooltip, which follows the locale.
      raw("\" data-day=\"");
      day(point.day);
      raw("\" data-balance=\"");
      append_plain_amount(text_, point.balance, decimals);
      raw("\"><title>");
      day(point.day);
      raw(", ");
      text(words_.end_of_day);
      raw(": ");
      amount(point.balance, decimals);
      raw("</title></circle>\n");
      // Flushing at each point keeps the buffer near its threshold even for a statement with
      // points on very many days.
      maybe_flush();
    }
    // Draws the opening as a square and the closing as a disc, the shapes the caption explains.
    // Both come after the steps and the day points, as SVG paints later elements on top.
    const auto mark = [&](bool opening, int at, std::int64_t balance) {
      const double x = scale.x(at);
      const double y = scale.y(balance);
      if (opening) {
        raw(dense ? "<rect class=\"open dense\" width=\""
                  : "<rect class=\"open\" width=\"");
        append_coordinate(text_, 2 * mark_radius);
        raw("\" height=\"");
        append_coordinate(text_, 2 * mark_radius);
        raw("\" x=\"");
        // A rectangle is placed by its corner, so the radius is taken off to centre it on the
        // point. The circle below is placed by its centre and needs no shift.
        append_coordinate(text_, x - mark_radius);
        raw("\" y=\"");
        append_coordinate(text_, y - mark_radius);
      } else {
        raw(dense ? "<circle class=\"close dense\" r=\""
                  : "<circle class=\"close\" r=\"");
        append_coordinate(text_, mark_radius);
        raw("\" cx=\"");
        append_coordinate(text_, x);
        raw("\" cy=\"");
        append_coordinate(text_, y);
      }
      raw("\" data-day=\"");
      day(at);
      raw("\" data-balance=\"");
      append_plain_amount(text_, balance, decimals);
      raw("\"><title>");
      text(words_.statement);
      raw(" ");
      plain_number(statement_number);
      raw(" (");
      name_text(figures_.files[facts.file].name);
      raw(") ");
      text(opening ? words_.opens : words_.closes);
      raw(" ");
      day(at);
      raw(": ");
      amount(balance, decimals);
      raw(opening ? "</title></rect>\n" : "</title></circle>\n");
    };
    mark(true, facts.opening_day, facts.opening_minor);
    if (facts.closing_drawn) {
      mark(false, facts.closing_day, facts.closing_minor);
    }
    raw("</g>\n");
    maybe_flush();
  }
  raw("</svg>\n<figcaption class=\"muted\">");
  text(words_.chart_desc);
  counted(account.days.size(), words_.day_noun);
  raw("; &#9633; ");
  text(words_.opening_balance);
  raw(", &#9679; ");
  text(words_.closing_balance);
  raw("; ");
  counted(gaps, words_.gap_noun);
  raw(", ");
  counted(breaks, words_.break_noun);
  // Tells the reader that the line is not the whole account. The movements counted next have no
  // readable date, so the balances drawn leave them out.
  if (account.not_drawn > 0) {
    raw("; ");
    counted(account.not_drawn, words_.statement_noun);
    text(words_.not_drawn);
  }
  if (account.undated > 0) {
    raw("; ");
    counted(account.undated, words_.movement_noun);
    text(words_.undated);
  }
  raw(".</figcaption>\n</figure>\n");
}

// The chart's figures as a table, for whoever cannot see the chart.
void Page::write_chart_data(std::size_t index) {
  const AccountFacts& account = figures_.accounts[index];
  const int decimals = account.decimals;
  raw("<details>\n<summary>");
  text(words_.chart_data);
  raw("</summary>\n<table class=\"chart-data\">\n<thead><tr><th "
      "scope=\"col\">");
  text(words_.date);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.balance);
  raw("</th><th scope=\"col\">");
  text(words_.event);
  raw("</th></tr></thead>\n<tbody>\n");
  const StatementFacts* before = nullptr;
  // A statement number of 0 means that the row names no statement, and file is then not looked at.
  // Real numbers start at 1. Openings and closings name theirs; days and events do not.
  const auto row = [&](int at, std::int64_t balance, std::string_view what,
                       std::size_t statement, std::size_t file) {
    raw("<tr><td>");
    day(at);
    raw("</td><td class=\"n\">");
    amount(balance, decimals);
    raw("</td><td>");
    text(what);
    if (statement > 0) {
      raw(" &#183; ");
      text(words_.statement);
      raw(" ");
      plain_number(statement);
      raw(" (");
      name_text(figures_.files[file].name);
      raw(")");
    }
    raw("</td></tr>\n");
  };
  for (const std::size_t s : account.statements) {
    const StatementFacts& facts = figures_.statements[s];
    // The same statements in the same order as write_chart, with the same comparisons, so the
    // table has a row for each point and event drawn.
    if (!facts.drawn) continue;
    if (before != nullptr) {
      const DayPoint end = end_point(*before, account);
      const unsigned kinds = event_between(end, facts);
      // The gap's row carries the balance before the gap, while the rows for a break and an
      // overlap carry the one after it. For a gap with a break, the two rows therefore show both
      // balances.
      if (kinds & GAP) row(facts.opening_day, end.balance, words_.gap, 0, 0);
      if (kinds & BREAK) {
        row(facts.opening_day, facts.opening_minor, words_.break_word, 0, 0);
      }
      if (kinds & OVERLAP) {
        row(facts.opening_day, facts.opening_minor, words_.overlap, 0, 0);
      }
    }
    before = &facts;
    row(facts.opening_day, facts.opening_minor, words_.opening_balance,
        facts.index + 1, facts.file);
    for (std::size_t d = 0; d < facts.day_count; ++d) {
      const DayPoint& point = account.days[facts.first_day + d];
      row(point.day, point.balance, words_.end_of_day, 0, 0);
      maybe_flush();
    }
    if (facts.closing_drawn) {
      row(facts.closing_day, facts.closing_minor, words_.closing_balance,
          facts.index + 1, facts.file);
    }
  }
  raw("</tbody>\n</table>\n</details>\n");
}

// ------------------------------------------------------------ tables

void Page::write_finding_row(std::size_t file, std::size_t index) {
  const Finding& finding = figures_.files[file].file->findings[index];
  raw("<tr class=\"finding\" id=\"");
  file_anchor(file);
  raw("-n");
  plain_number(index + 1);
  raw("\"><td class=\"n\">");
  if (finding.line > 0) plain_number(finding.line);
  // The line's cell and these 6 make up the 7 columns of the movements table, where most of these
  // rows stand. The separate findings tables use the same span to share this method.
  raw("</td><td colspan=\"6\">");
  write_finding_text(finding);
  raw("</td></tr>\n");
}

void Page::findings_before(std::size_t file, std::uint64_t line) {
  const std::vector<Finding>& findings = figures_.files[file].file->findings;
  while (next_finding_ < findings.size() &&
         (line == 0 || findings[next_finding_].line < line)) {
    write_finding_row(file, next_finding_++);
    maybe_flush();
  }
}

void Page::write_file(std::size_t index) {
  const ExportFile& report_file = figures_.files[index];
  const StatementFile& file = *report_file.file;
  next_finding_ = 0;
  raw("<section class=\"file\" id=\"");
  file_anchor(index);
  raw("\">\n<h2>");
  text(words_.file);
  raw(" ");
  name_text(report_file.name);
  raw("</h2>\n<p>");
  counted(file.statements.size(), words_.statement_noun);
  raw(" &#183; ");
  text(words_.framing);
  raw(" ");
  text(framing_name(file.framing));
  raw(" &#183; ");
  counted(figures_.file_facts[index].errors, words_.error_noun);
  raw(", ");
  counted(figures_.file_facts[index].warnings, words_.warning_noun);
  raw("</p>\n");
  // Findings before the first statement, and those of the whole file.
  const std::uint64_t first_line =
      file.statements.empty() ? 0 : file.statements.front().opening.line();
  // A file without statements has a first_line of 0, which sends all its findings to this table.
  // The test spares a file whose findings all lie within its statements an empty table.
  if (!file.findings.empty() &&
      (first_line == 0 || file.findings.front().line < first_line)) {
    raw("<table class=\"file-findings\">\n<caption>");
    text(words_.file_findings);
    raw("</caption>\n<thead><tr><th scope=\"col\" class=\"n\">");
    text(words_.line);
    raw("</th><th scope=\"col\" colspan=\"6\">");
    text(words_.findings);
    raw("</th></tr></thead>\n<tbody>\n");
    findings_before(index, first_line);
    raw("</tbody>\n</table>\n");
  }
  std::size_t facts_index = 0;
  // Finds where this file's facts begin. They lie together in the order of its statements, so
  // facts_index + s is the entry for statement s. For a file without statements the search may
  // reach the end, and the loop below does not run.
  while (facts_index < figures_.statements.size() &&
         figures_.statements[facts_index].file != index) {
    ++facts_index;
  }
  for (std::size_t s = 0; s < file.statements.size(); ++s) {
    write_statement(index, s, figures_.statements[facts_index + s]);
  }
  // Those after the last statement.
  if (next_finding_ < file.findings.size()) {
    raw("<table class=\"file-findings\">\n<caption>");
    text(words_.file_findings);
    raw("</caption>\n<thead><tr><th scope=\"col\" class=\"n\">");
    text(words_.line);
    raw("</th><th scope=\"col\" colspan=\"6\">");
    text(words_.findings);
    raw("</th></tr></thead>\n<tbody>\n");
    findings_before(index, 0);
    raw("</tbody>\n</table>\n");
  }
  raw("</section>\n");
  maybe_flush();
}

void Page::write_statement(std::size_t file, std::size_t index,
                           const StatementFacts& facts) {
  const Statement& statement = figures_.files[file].file->statements[index];
  const Balance& opening = statement.opening;
  const std::size_t count = figures_.files[file].file->statements.size();
  const std::uint64_t last_line = last_line_of(statement);
  raw("<section class=\"statement\" id=\"");
  file_anchor(file);
  raw("-s");
  plain_number(index + 1);
  raw("\">\n<h3>");
  text(words_.statement);
  raw(" ");
  number(index + 1);
  text(words_.of);
  number(count);
  raw(" &#183; ");
  name_text(figures_.files[file].name);
  raw(" &#183; ");
  text(words_.lines);
  plain_number(opening.line());
  raw("&#8211;");
  plain_number(last_line);
  raw("</h3>\n<p><a href=\"#a");
  plain_number(facts.account + 1);
  raw("\">");
  text(words_.account);
  raw(" ");
  account_name(opening);
  raw("</a> &#183; ");
  file_text(opening.currency());
  raw(", ");
  const char decimals = opening.decimals_field();
  // Shows the character of the record itself when it is a digit, else '?', so a bad field cannot
  // put markup into the page.
  text_ += decimals >= '0' && decimals <= '9' ? decimals : '?';
  text(words_.decimals);
  raw(" &#183; ");
  text(words_.period);
  raw(" ");
  date(opening.date(), opening.date_field());
  raw(words_.to);
  if (statement.closed) {
    date(statement.closing.date(), statement.closing.date_field());
  } else {
    raw("&#8211;");
  }
  raw("</p>\n");
  write_reconciliation(facts);

  raw("<table class=\"movements\">\n<thead><tr><th scope=\"col\" "
      "class=\"n\">");
  text(words_.line);
  raw("</th><th scope=\"col\">");
  text(words_.date);
  raw("</th><th scope=\"col\">");
  text(words_.value_date);
  raw("</th><th scope=\"col\">");
  text(words_.code);
  raw("</th><th scope=\"col\">");
  text(words_.operation);
  raw("</th><th scope=\"col\">");
  text(words_.label);
  raw("</th><th scope=\"col\" class=\"n\">");
  text(words_.amount);
  raw("</th></tr></thead>\n<tbody>\n");

  const auto balance_row = [&](const Balance& balance, std::string_view name) {
    // Findings of earlier lines come before the row, and those of the balance's own line right
    // after it, through the second call with line + 1. Before the closing row, this first call
    // also writes the findings of movements that were not listed.
    findings_before(file, balance.line());
    raw("<tr class=\"balance\" id=\"");
    file_anchor(file);
    raw("-l");
    plain_number(balance.line());
    raw("\"><td class=\"n\">");
    plain_number(balance.line());
    raw("</td><td>");
    date(balance.date(), balance.date_field());
    raw("</td><td></td><td></td><td colspan=\"2\">");
    text(name);
    raw("</td><td class=\"n\">");
    amount(balance.amount());
    raw("</td></tr>\n");
    findings_before(file, balance.line() + 1);
  };
  balance_row(opening, words_.opening_balance);

  Reconciler shown(opening.amount());
  const MovementList movements = statement.movements;
  for (std::size_t i = 0; i < facts.rows; ++i) {
    write_movement(movements[i], file, shown);
    maybe_flush();
  }
  if (facts.rows < movements.size()) {
    // The movements past the table's share, counted and totalled from the
    // figures of the whole statement less those listed.
    std::uint64_t credits = facts.credits;
    std::uint64_t debits = facts.debits;
    std::int64_t credit_minor = facts.credit_minor;
    std::int64_t debit_minor = facts.debit_minor;
    const int places = opening.amount().decimals;
    for (std::size_t i = 0; i < facts.rows; ++i) {
      const Amount value = movements[i].amount();
      // Passes over exactly the amounts that gather_statement left out of the counts. If it took
      // one more, the unsigned counts could drop below zero and wrap round.
      if (!value.valid || value.decimals != places) continue;
      if (value.minor < 0 || (value.minor == 0 && value.negative)) {
        --debits;
        debit_minor -= value.minor;
      } else {
        --credits;
        credit_minor -= value.minor;
      }
    }
    // The row takes the id of the first movement it stands for, in the form that listed movements
    // use.
    const Movement first_left = movements[facts.rows];
    raw("<tr class=\"more\" id=\"");
    file_anchor(file);
    raw("-l");
    plain_number(first_left.line());
    raw("\"><td class=\"n\">");
    plain_number(first_left.line());
    raw("</td><td colspan=\"6\">&#8230; ");
    // The credits and debits named after this can come to less than this count, as amounts that
    // could not be decoded are in neither. The wording "among them" allows for that.
    counted(movements.size() - facts.rows, words_.movement_noun);
    text(words_.more_movements);
    raw(" (");
    text(words_.lines);
    plain_number(first_left.line());
    raw("&#8211;");
    plain_number(statement.closed ? statement.closing.line() - 1 : last_line);
    raw("), ");
    text(words_.among_them);
    raw(" ");
    counted(credits, words_.credit_noun);
    // After an overflow the totals mean nothing and are left out; the counts are still right and
    // stay.
    if (!facts.sums_overflow) {
      raw(" <span class=\"credit\">");
      amount(credit_minor, places, true);
      raw("</span>");
    }
    raw(", ");
    counted(debits, words_.debit_noun);
    if (!facts.sums_overflow) {
      raw(" <span class=\"debit\">");
      amount(debit_minor, places);
      raw("</span>");
    }
    raw(" &#183; ");
    text(words_.show_lists);
    raw("</td></tr>\n");
  }
  if (statement.closed) {
    balance_row(statement.closing, words_.closing_balance);
  } else {
    // Without a closing row, this call places the findings up to the last record of the statement,
    // those of unlisted movements included.
    findings_before(file, last_line + 1);
    raw("<tr class=\"balance\"><td></td><td></td><td></td><td></td>"
        "<td colspan=\"3\">");
    text(words_.closing_balance);
    raw(": ");
    text(words_.no_closing);
    raw("</td></tr>\n");
  }
  raw("</tbody>\n</table>\n</section>\n");
}

void Page::write_reconciliation(const StatementFacts& facts) {
  const Reconciliation& result = facts.reconciliation;
  const Statement& statement =
      figures_.files[facts.file].file->statements[facts.index];
  // Two different reasons for "cannot tell": no closing balance, or amounts that do not compare. A
  // missing closing is named first, even if some amounts fail to decode as well.
  if (!statement.closed || !result.computable) {
    raw("<p class=\"reconciliation\"><strong class=\"warning\">");
    text(statement.closed ? words_.reconciles_unknown_values
                          : words_.reconciles_unknown_closing);
    raw("</strong></p>\n");
    return;
  }
  raw(result.balanced ? "<p class=\"reconciliation\"><strong class=\"yes\">"
                      : "<p class=\"reconciliation\"><strong class=\"no\">");
  text(result.balanced ? words_.reconciles_yes : words_.reconciles_no);
  raw("</strong> (");
  text(words_.opening_word);
  amount(result.opening);
  raw(" + ");
  text(words_.movements_word);
  amount(result.movements, true);
  raw(" = ");
  amount(result.expected);
  // A balanced statement shows only opening + movements = expected, since the closing is the same
  // figure. Otherwise the closing balance and the signed difference follow: 100.00 + 20.00 =
  // 120.00 against a closing of 125.00.
  if (!result.balanced) {
    raw(", ");
    text(words_.closing_word);
    amount(result.closing);
    raw(", ");
    text(words_.difference);
    amount(result.difference, true);
  }
  raw(")</p>\n");
}

void Page::write_movement(const Movement& movement, std::size_t file,
                          Reconciler& shown) {
  // Places findings on lines between the previous record and this one above the row they precede.
  findings_before(file, movement.line());
  raw("<tr id=\"");
  file_anchor(file);
  raw("-l");
  plain_number(movement.line());
  raw("\"><td class=\"n\">");
  plain_number(movement.line());
  raw("</td><td>");
  date(movement.operation_date(), movement.operation_date_field());
  raw("</td><td>");
  date(movement.value_date(), movement.value_date_field());
  raw("</td><td>");
  file_text(movement.operation_code());
  raw("</td><td>");
  // Looked up by the code as it stands in the record. A code that the table does not know still
  // shows in its own column, with muted words beside it.
  const std::string_view meaning =
      operation_meaning(movement.operation_code(), options_.locale);
  if (meaning.empty()) {
    raw("<span class=\"muted\">");
    text(words_.unknown_code);
    raw("</span>");
  } else {
    text(meaning);
  }
  raw("</td><td>");
  file_text(trim_trailing_spaces(movement.label()));
  const ComplementList complements = movement.complements();
  write_complements(complements);
  const Amount value = movement.amount();
  shown.add(value);
  const bool debit = value.minor < 0 || (value.minor == 0 && value.negative);
  // Validity is tested first, because the sign of an amount that did not decode carries no meaning
  // and should not choose a colour.
  raw(!value.valid ? "</td><td class=\"n error\">"
      : debit      ? "</td><td class=\"n debit\">"
                   : "</td><td class=\"n credit\">");
  amount(value, true);
  raw("</td></tr>\n");
  // The complements are part of the movement's row, so findings on their lines go below that row,
  // not between it and its details.
  const std::uint64_t last =
      complements.empty() ? movement.line() : complements.back().line();
  findings_before(file, last + 1);
}

// Gives each complement a line with its qualifier, except the pieces of remittance text, which are
// held back and joined into one line at the end. That line therefore comes last even when its
// pieces stand among other complements.
void Page::write_complements(const ComplementList& complements) {
  RemittanceTextJoiner remittance;
  bool remittance_open = false;
  const auto party_word = [&](Party party) {
    switch (party) {
      case Party::debtor: return words_.debtor;
      case Party::creditor: return words_.creditor;
      case Party::ultimate_debtor: return words_.ultimate_debtor;
      case Party::ultimate_creditor: return words_.ultimate_creditor;
    }
    // Reached only for a value outside the four named parties. It gives the function a result on
    // all paths.
    return words_.debtor;
  };
  // An empty decoded value shows as "(blank)", so that a field left empty can be told apart from a
  // label with nothing after it. Optional parts, such as the type of an identifier, are omitted
  // when empty instead.
  const auto part = [&](std::string_view value) {
    if (value.empty()) return text(words_.blank);
    file_text(value);
  };
  for (const Complement complement : complements) {
    const DecodedComplement decoded =
        decode_complement(complement.qualifier(), complement.text());
    // The joiner's answer decides: a complement it takes gets no line of its own. It sees them in
    // file order, which is the order in which the pieces have to be joined.
    if (remittance.add(complement.qualifier(), complement.text())) {
      remittance_open = true;
      continue;
    }
    raw("<div class=\"cx\"><span class=\"q\">");
    file_text(complement.qualifier());
    raw("</span>");
    // The visitor is compiled once for each type a complement can decode to, and each branch uses
    // fields that only its type has. That is why the choice is made with if constexpr and not at
    // run time.
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Undecoded>) {
            // A complement that could not be decoded shows its own text without the padding, so
            // its content still reaches the reader.
            file_text(trim_trailing_spaces(complement.text()));
          } else if constexpr (std::is_same_v<T, LabelLine>) {
            part(value.text);
          } else if constexpr (std::is_same_v<T, PartyName>) {
            text(party_word(value.party));
            text(words_.name);
            raw(": ");
            part(value.name);
          } else if constexpr (std::is_same_v<T, PartyIdentifier>) {
            text(party_word(value.party));
            text(words_.identifier);
            raw(": ");
            part(value.identifier);
            if (!value.type.empty()) {
              raw(" (");
              file_text(value.type);
              raw(")");
            }
          } else if constexpr (std::is_same_v<T, PartyAccount>) {
            text(party_word(value.party));
            text(words_.account_of);
            raw(": ");
            part(value.account);
          } else if constexpr (std::is_same_v<T, EndToEnd>) {
            text(words_.end_to_end);
            raw(": ");
            part(value.reference);
            if (!value.purpose.empty()) {
              raw("; ");
              text(words_.purpose);
              raw(" ");
              file_text(value.purpose);
            }
          } else if constexpr (std::is_same_v<T, References>) {
            text(words_.remittance_reference);
            raw(": ");
            part(value.remittance);
            if (!value.transaction.empty()) {
              raw("; ");
              text(words_.transaction_reference);
              raw(" ");
              file_text(value.transaction);
            }
          } else if constexpr (std::is_same_v<T, Mandate>) {
            text(words_.mandate);
            raw(": ");
            part(value.reference);
            if (!value.sequence_type.empty()) {
              raw(" (");
              file_text(value.sequence_type);
              raw(")");
            }
          } else if constexpr (std::is_same_v<T, CreditorReference>) {
            text(words_.creditor_reference);
            raw(": ");
            part(value.reference);
          } else if constexpr (std::is_same_v<T, OriginalAmount>) {
            text(words_.original_amount);
            raw(": ");
            file_text(value.currency);
            raw(" ");
            // An amount or a rate that did not decode falls back to the characters of its field,
            // each on its own, so a bad rate does not hide a good amount.
            if (value.amount_valid) {
              append_amount(text_, value.amount_minor, value.amount_decimals,
                            false, false, words_);
            } else {
              file_text(value.amount_field);
            }
            raw("; ");
            text(words_.rate);
            raw(" ");
            if (value.rate_valid) {
              append_amount(text_, value.rate_value, value.rate_decimals, false,
                            false, words_);
            } else {
              file_text(value.rate_field);
            }
          } else {
            // RemittancePiece: taken by the joiner above.
            file_text(trim_trailing_spaces(complement.text()));
          }
        },
        decoded.value);
    raw("</div>");
  }
  // The flag, not the text, decides, so the line appears even when the pieces taken hold only
  // blanks.
  if (remittance_open) {
    raw("<div class=\"cx\">");
    text(words_.remittance);
    raw(": ");
    file_text(remittance.text());
    raw("</div>");
  }
}

}  // namespace

// Matches the two names exactly, in lower case. Anything else, an empty name included, gives no
// value and leaves the choice or the error to the caller.
std::optional<ReportLocale> parse_report_locale(std::string_view name) {
  if (name == "en") return ReportLocale::en;
  if (name == "fr") return ReportLocale::fr;
  return std::nullopt;
}

Status write_report(std::span<const ExportFile> files,
                    const ReportOptions& options, const ExportContext& context,
                    relvex::OutputBuffer& out) {
  Figures figures(files);
  figures.gather(context.country);
  // The rows can be shared out only after gathering, when all statements are known, and have to be
  // set before the page is written: until then each statement has 0 rows and would list no
  // movement.
  figures.share_rows(options.max_movements, options.max_movements_in_all);
  Page page(out, options, context, figures);
  // The status tells only whether the output took the bytes. Findings in the files and statements
  // that do not reconcile are content of the report, not failures.
  return page.write() == 0 ? Status::ok : Status::write_failed;
}

std::string report_html(std::span<const ExportFile> files,
                        const ReportOptions& options,
                        const ExportContext& context) {
  std::string html;
  // The buffer writes into html, which is declared first so that it outlives the buffer. The flush
  // below must come before the return, as bytes still held in the buffer would otherwise be
  // missing from the result.
  relvex::OutputBuffer out(&html);
  (void)write_report(files, options, context, out);
  (void)out.flush();
  return html;
}

namespace {

// Every statement of every file: the page needs the files whole (framing,
// findings, the statements of an account across files), so it reads them
// from input.files; the frame accepts every statement, as check says
// nothing against any.
class ReportFormat final : public Format {
 public:
  // Keeps a copy of the options, so the caller's object may go away before write() is called. The
  // page takes a reference to this copy for the length of one call.
  explicit ReportFormat(const ReportOptions& options) : options_(options) {}
  FormatTraits traits() const override {
    return {"report", false, false, false};
  }
  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    // Passes on all files of the run in one go and keeps nothing between calls, so each call
    // writes a complete page.
    return write_report(input.files, options_, context, out);
  }

 private:
  ReportOptions options_;
};

}  // namespace

FormatPtr make_report_format(const ReportOptions& options) {
  return std::make_unique<ReportFormat>(options);
}

}  // namespace afb120
