// SPDX-License-Identifier: MIT
// Composes MT940 messages: each movement's :61: and :86: is composed in the
// output's buffer before it is taken, so that a split knows whether it
// still fits the message before it goes in. Lengths are counted as written,
// CR LF and blocks included.
#include "export/mt940.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "export/export_text.h"
#include "export/text_out.h"
#include "toolkit/complements.h"
#include "toolkit/operation_codes.h"

namespace afb120 {
namespace {

using export_text::append_swift_x;
using export_text::trimmed;

constexpr std::string_view CRLF = "\r\n";
constexpr std::size_t INFO_LINES = 6;
constexpr std::size_t INFO_WIDTH = 65;
constexpr std::size_t REFERENCE_WIDTH = 16;
// An amount holds at most 14 digits beside its comma.
constexpr std::int64_t AMOUNT_LIMIT = 100'000'000'000'000;  // 10^14
constexpr std::uint64_t MAX_SEQUENCE = 99'999;
// The most a movement's lines can take: :61: (at most 70), /OCMT/ (at most
// 33) and :86: (at most 406), with room to spare.
constexpr std::size_t ENTRY_ROOM = 1024;

bool is_currency(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
           return c >= 'A' && c <= 'Z';
         });
}

bool is_bic(std::string_view bic) {
  if (bic.size() != 8 && bic.size() != 11) return false;
  for (std::size_t i = 0; i < bic.size(); ++i) {
    const char c = bic[i];
    const bool letter = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    if (i < 6 ? !letter : !(letter || digit)) return false;
  }
  return true;
}

void put_two(std::string& out, int value) {
  const char two[2] = {static_cast<char>('0' + value / 10 % 10),
                       static_cast<char>('0' + value % 10)};
  out.append(two, 2);
}

void put_yymmdd(std::string& out, const Date& date) {
  const char six[6] = {static_cast<char>('0' + date.year % 100 / 10 % 10),
                       static_cast<char>('0' + date.year % 100 % 10),
                       static_cast<char>('0' + date.month / 10 % 10),
                       static_cast<char>('0' + date.month % 10),
                       static_cast<char>('0' + date.day / 10 % 10),
                       static_cast<char>('0' + date.day % 10)};
  out.append(six, 6);
}

void put_number(std::string& out, std::uint64_t value, std::size_t width) {
  std::array<char, 20> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (std::size_t i = count; i < width; ++i) out += '0';
  while (count > 0) out += digits[--count];
}

std::uint64_t magnitude(std::int64_t minor) {
  const auto bits = static_cast<std::uint64_t>(minor);
  return minor < 0 ? 0 - bits : bits;
}

// The digits of an amount's magnitude, at least decimals + 1 of them, the
// last first; their count.
std::size_t amount_digits(std::array<char, 24>& digits, std::int64_t minor,
                          int decimals) {
  std::uint64_t value = magnitude(minor);
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  const auto places = static_cast<std::size_t>(decimals);
  while (count < places + 1) digits[count++] = '0';
  return count;
}

// 15d: the digits, a comma before the decimals, one digit before it at
// least ("0,05", "107,").
void put_amount(std::string& out, std::int64_t minor, int decimals) {
  std::array<char, 24> digits{};
  const std::size_t count = amount_digits(digits, minor, decimals);
  const auto places = static_cast<std::size_t>(decimals);
  std::array<char, 26> text{};
  std::size_t at = 0;
  for (std::size_t i = count; i > places; --i) text[at++] = digits[i - 1];
  text[at++] = ',';
  for (std::size_t i = places; i > 0; --i) text[at++] = digits[i - 1];
  out.append(text.data(), at);
}

// What put_amount writes, counted.
std::size_t amount_length(std::int64_t minor, int decimals) {
  std::array<char, 24> digits{};
  return amount_digits(digits, minor, decimals) + 1;
}

// put_amount at at, which needs room for 40 bytes: the end of what it
// wrote. The digits lie in a buffer of zeros, so that both parts are fixed
// copies whatever their lengths.
char* put_amount_at(char* at, std::int64_t minor, int decimals) {
  std::array<char, 64> digits;
  digits.fill('0');
  char* const start = digits.data() + 16;
  char* const end = std::to_chars(start, start + 24, magnitude(minor)).ptr;
  const auto places = static_cast<std::size_t>(decimals);
  // One digit before the comma at least: the zeros before start.
  const char* const first =
      std::min(start, end - static_cast<std::ptrdiff_t>(places) - 1);
  const auto whole = static_cast<std::size_t>(end - first) - places;
  std::memcpy(at, first, 16);  // at most 15 digits before the comma
  at += whole;
  *at++ = ',';
  std::memcpy(at, end - places, 16);  // at most 9 decimals
  return at + places;
}

// YYMMDD of a DDMMYY field that holds a real date.
char* put_yymmdd_of_field(char* at, std::string_view field) {
  const char six[6] = {field[4], field[5], field[2],
                       field[3], field[0], field[1]};
  std::memcpy(at, six, 6);
  return at + 6;
}

char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// 1!a6!n3!a15d; a zero balance is a credit, whatever its sign.
void put_balance(std::string& out, std::string_view tag, std::int64_t minor,
                 int decimals, const Date& date, std::string_view currency) {
  out.append(tag);
  out += minor < 0 ? 'D' : 'C';
  put_yymmdd(out, date);
  out.append(currency);
  put_amount(out, minor, decimals);
  out.append(CRLF);
}

// The logical terminal address of a BIC: its 8 letters, the terminal X and
// the branch (XXX for none).
std::string terminal_address(std::string_view bic) {
  std::string address(bic.substr(0, 8));
  address += 'X';
  address.append(bic.size() == 11 ? bic.substr(8, 3) : "XXX");
  return address;
}

}  // namespace

struct Mt940Writer::State {
  State(const Mt940Options& o, relvex::OutputBuffer* sink)
      : options(o),
        out(sink != nullptr ? std::make_unique<TextOut>(*sink) : nullptr) {}

  const Mt940Options& options;
  std::unique_ptr<TextOut> out;  // null: only counting, for the check

  std::uint64_t statements = 0;                            // for :20:
  std::unordered_map<std::string, std::uint64_t> numbers;  // for :28C:

  // The statement being written.
  const Statement* statement = nullptr;
  int decimals = 2;
  std::string currency;
  std::string reference;  // :20:
  std::string account;    // :25:
  std::uint64_t number = 0;
  std::uint64_t sequence = 0;
  std::size_t message_length = 0;
  std::int64_t running = 0;
  bool transliterated = false;
  std::uint64_t transliterated_at = 0;
  // Only asking whether anything is transliterated: the run ends at the
  // first movement that tells.
  bool until_transliterated = false;
  // Every byte of the statement's text is of the X set (mt940_plain).
  bool plain = false;

  // A movement composed while only counting, or set aside while a split
  // ends the message before it.
  std::array<char, ENTRY_ROOM> held{};
  export_text::Scratch x_text;  // its information in the X set
  std::string scratch;

  void note_transliteration(bool changed, std::uint64_t line) {
    if (changed && !transliterated) {
      transliterated = true;
      transliterated_at = line;
    }
  }

  // Adds text to the message: counted, and handed on.
  void emit(std::string_view text) {
    message_length += text.size();
    if (out != nullptr) out->put(text);
  }

  [[nodiscard]] std::string_view end_line() const {
    return options.blocks ? "-}\r\n" : "-\r\n";
  }

  void begin_message(bool first) {
    message_length = 0;
    ++sequence;
    std::string& h = scratch;
    h.clear();
    if (options.blocks) {
      const std::string address = terminal_address(options.bic);
      const Mt940Time& t = options.sent;
      std::string when;
      put_two(when, t.hour);
      put_two(when, t.minute);
      std::string day;
      put_yymmdd(day, {t.year, t.month, t.day, true});
      h += "{1:F01" + address + "0000000000}";
      h += "{2:O940" + when + day + address + "0000000000" + day + when +
           "N}{4:\r\n";
    }
    h.append(":20:").append(reference).append(CRLF);
    h.append(":25:").append(account).append(CRLF);
    h += ":28C:";
    put_number(h, number % 100'000, 5);
    if (options.max_message_length > 0) {
      h += '/';
      put_number(h, sequence, 5);
    }
    h.append(CRLF);
    put_balance(h, first ? ":60F:" : ":60M:", running, decimals,
                first ? statement->opening.date() : statement->closing.date(),
                currency);
    emit(h);
  }

  // The length of the end of a message whose closing balance is minor.
  [[nodiscard]] std::size_t trailer_length(std::int64_t minor) const {
    // As put_balance writes it: the tag, C or D, YYMMDD, the currency, the
    // amount, CR LF.
    return std::string_view(":62M:").size() + 1 + 6 + currency.size() +
           amount_length(minor, decimals) + CRLF.size() + end_line().size();
  }

  void end_message(bool last) {
    std::string& t = scratch;
    t.clear();
    put_balance(t, last ? ":62F:" : ":62M:",
                last ? statement->closing.amount().minor : running, decimals,
                statement->closing.date(), currency);
    t += end_line();
    emit(t);
  }

  // A reference in the X set, its '/' as '.', at most 16 characters, after
  // the text of its line that ends at at.
  char* put_reference(char* at, std::string_view field, std::uint64_t line) {
    field = trimmed(field);
    char* const start = at;
    bool changed = false;
    if (export_text::is_ascii(field)) {
      at = export_text::put_swift_x_ascii(at, field, at[-1], true, plain,
                                          &changed);
    } else {
      // The conversion sees the byte before, as it would in the line.
      std::string converted(1, at[-1]);
      changed = append_swift_x(converted, field, options.encoding, true);
      const std::string_view x = std::string_view(converted).substr(1);
      at = put_text(at, x.substr(0, std::min(x.size(), 4 * REFERENCE_WIDTH)));
    }
    note_transliteration(changed, line);
    while (at > start && at[-1] == ' ') --at;
    if (static_cast<std::size_t>(at - start) > REFERENCE_WIDTH) {
      at = start + REFERENCE_WIDTH;
    }
    return at;
  }

  // A line of text (not a field's first) must not start with ':' or '-':
  // the first would start a field, the second end the message.
  static bool needs_guard(char c) { return c == ':' || c == '-'; }

  // The movement's lines at at (ENTRY_ROOM bytes): the end of them.
  char* compose_entry(char* at, const Movement& movement,
                      const Amount& amount) {
    at = put_text(at, ":61:");
    at = put_yymmdd_of_field(at, movement.value_date_field());
    const std::string_view entry_date = movement.operation_date_field();
    if (decode_date(entry_date).valid) {
      const char four[4] = {entry_date[2], entry_date[3], entry_date[0],
                            entry_date[1]};
      at = put_text(at, {four, 4});
    }
    *at++ = amount.minor < 0 || amount.negative ? 'D' : 'C';
    at = put_amount_at(at, amount.minor, amount.decimals);
    *at++ = 'N';
    at = put_text(at, mt940_transaction_type(movement.operation_code()));
    char* const owner_at = at;
    const std::string_view entry_number = trimmed(movement.entry_number());
    if (entry_number.find_first_not_of('0') != std::string_view::npos) {
      at = put_reference(at, entry_number, movement.line());
    }
    if (at == owner_at) at = put_text(at, "NONREF");
    char* const bank_at = at;
    at = put_text(at, "//");
    at = put_reference(at, movement.reference(), movement.line());
    if (at == bank_at + 2) at = bank_at;
    at = put_text(at, CRLF);

    // Supplementary details: the original amount of a foreign payment, in
    // the code word readers know (the label goes to :86:, which readers
    // join to these details: it would be there twice).
    const ComplementList complements = movement.complements();
    for (const Complement complement : complements) {
      if (complement.qualifier() != "MMO") continue;
      const DecodedComplement decoded =
          decode_complement(complement.qualifier(), complement.text());
      const auto* original = std::get_if<OriginalAmount>(&decoded.value);
      if (original == nullptr || !original->currency_valid ||
          !original->amount_valid ||
          !(original->amount_minor < AMOUNT_LIMIT &&
            original->amount_minor > -AMOUNT_LIMIT)) {
        continue;
      }
      at = put_text(at, "/OCMT/");
      at = put_text(at, original->currency);
      at = put_amount_at(at, original->amount_minor, original->amount_decimals);
      *at++ = '/';
      at = put_text(at, CRLF);
      break;
    }

    note_transliteration(
        export_text::swift_x_information(movement, complements,
                                         options.encoding, plain, x_text),
        movement.line());
    return compose_information(at, x_text.view());
  }

  // :86:, wrapped at 65 on spaces where one falls, at most 6 lines.
  static char* compose_information(char* e, std::string_view text) {
    if (text.empty()) return e;
    e = put_text(e, ":86:");
    std::size_t at = 0;
    for (std::size_t line = 0; line < INFO_LINES && at < text.size(); ++line) {
      while (at < text.size() && text[at] == ' ') ++at;
      if (at == text.size()) break;
      std::size_t width = INFO_WIDTH;
      if (line > 0) {
        e = put_text(e, CRLF);
        if (needs_guard(text[at])) {
          *e++ = ' ';
          --width;
        }
      }
      std::size_t take = std::min(width, text.size() - at);
      if (at + take < text.size() && text[at + take] != ' ') {
        // The word cut by the line's end goes to the next line, unless it
        // is too long for any line: then the line is filled.
        const std::size_t space = text.rfind(' ', at + take);
        const std::size_t word_end =
            std::min(text.find(' ', at + take), text.size());
        if (space != std::string_view::npos && space > at &&
            word_end - space - 1 <= INFO_WIDTH - 1) {
          take = space - at;
        }
      }
      std::string_view piece = text.substr(at, take);
      while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
      e = put_text(e, piece);
      at += take;
    }
    return put_text(e, CRLF);
  }

  // The statement's messages; with out null, only counted. Returns the
  // number of messages, or 0 when a movement fits no message (its line in
  // *line).
  std::uint64_t run(const Statement& source, std::uint64_t* line) {
    statement = &source;
    running = source.opening.amount().minor;
    sequence = 0;
    begin_message(true);
    const bool split = options.max_message_length > 0;
    const std::size_t limit = options.max_message_length;
    const std::size_t count = source.movements.size();
    bool has_entry = false;
    for (std::size_t i = 0; i < count; ++i) {
      const Movement movement = source.movements[i];
      const Amount amount = movement.amount();
      // Composed where it goes, when it goes out.
      char* entry = out != nullptr ? out->room(ENTRY_ROOM) : held.data();
      char* const end = compose_entry(entry, movement, amount);
      const auto size = static_cast<std::size_t>(end - entry);
      const std::int64_t after = running + amount.minor;
      if (split) {
        const bool last = i + 1 == count;
        const std::size_t trailer =
            trailer_length(last ? source.closing.amount().minor : after);
        if (has_entry && message_length + size + trailer > limit) {
          if (entry != held.data()) {
            std::memcpy(held.data(), entry, size);
            entry = held.data();
          }
          end_message(false);
          begin_message(false);
          has_entry = false;
        }
        if (message_length + size + trailer > limit) {
          *line = movement.line();
          return 0;
        }
      }
      message_length += size;
      if (out != nullptr) {
        if (entry == held.data()) {
          out->put({entry, size});
        } else {
          out->advance_to(entry + size);
        }
      }
      has_entry = true;
      running = after;
      if (until_transliterated && transliterated) return sequence;
    }
    if (split && !has_entry &&
        message_length + trailer_length(source.closing.amount().minor) >
            limit) {
      *line = source.opening.line();
      return 0;
    }
    end_message(true);
    return sequence;
  }

  void identify(const Statement& source) {
    const Balance& opening = source.opening;
    decimals = opening.amount().decimals;
    currency = std::string(opening.currency());
    account.clear();
    if (options.account_id == Mt940AccountId::iban) {
      account = iban_from_rib(options.country, opening.bank_code(),
                              opening.branch_code(), opening.account_number());
    }
    if (account.empty()) {
      for (const std::string_view part :
           {opening.bank_code(), opening.branch_code(),
            opening.account_number()}) {
        if (!account.empty()) account += '/';
        note_transliteration(
            append_swift_x(account, trimmed(part), options.encoding, true),
            opening.line());
      }
    }
  }
};

namespace {

Mt940Check refusal(std::uint64_t line, std::string reason) {
  return {Status::unwritable, line, std::move(reason)};
}

bool fits(std::int64_t minor) {
  return minor < AMOUNT_LIMIT && minor > -AMOUNT_LIMIT;
}

}  // namespace

namespace {

// True when the account's fields hold bytes of the X set only.
bool plain_account(const Balance& opening) {
  return export_text::is_swift_x(opening.bank_code()) &&
         export_text::is_swift_x(opening.branch_code()) &&
         export_text::is_swift_x(opening.account_number());
}

// True when the movement's text holds bytes of the X set only: then nothing
// of it is transliterated (a complement the messages leave out may hold any
// byte, so that false only says that composing it must tell).
bool plain_movement(const Movement& movement) {
  bool plain = export_text::is_swift_x(movement.label()) &&
               export_text::is_swift_x(movement.entry_number()) &&
               export_text::is_swift_x(movement.reference());
  for (const Complement complement : movement.complements()) {
    plain = plain && export_text::is_swift_x(complement.text());
  }
  return plain;
}

// Composes the statement, counting, until it tells whether anything is
// transliterated.
bool composing_transliterates(const Statement& statement,
                              const Mt940Options& options) {
  Mt940Options counting_options = options;
  counting_options.max_message_length = 0;
  Mt940Writer::State counting(counting_options, nullptr);
  counting.reference = "AFB00000000000";
  counting.until_transliterated = true;
  counting.identify(statement);
  if (counting.transliterated) return true;
  std::uint64_t line = 0;
  (void)counting.run(statement, &line);
  return counting.transliterated;
}

// check_mt940; with transliterates, also mt940_transliterates for a
// statement that passes, in the same walks: the movements are walked once
// for both unless their text needs composing to tell, and a split's count
// of the messages tells it as well.
Mt940Check check_statement(const Statement& statement,
                           const Mt940Options& options, bool* transliterates,
                           bool* plain_text = nullptr) {
  if (options.blocks && !is_bic(options.bic)) {
    return refusal(0, "the BIC \"" + options.bic +
                          "\" is not 8 or 11 capitals and digits");
  }
  const Balance& opening = statement.opening;
  if (!statement.closed) {
    return refusal(opening.line(), "the statement has no closing balance");
  }
  if (!is_currency(opening.currency())) {
    return refusal(opening.line(),
                   "the currency code is not three capital letters");
  }
  if (trimmed(opening.bank_code()).empty() &&
      trimmed(opening.account_number()).empty()) {
    return refusal(opening.line(), "the account is blank");
  }
  const Amount open = opening.amount();
  for (const Balance* balance : {&statement.opening, &statement.closing}) {
    const char* what =
        balance == &statement.opening ? "opening balance" : "closing balance";
    if (!balance->date().valid) {
      return refusal(balance->line(), std::string("the date of the ") + what +
                                          " is not a real date");
    }
    const Amount amount = balance->amount();
    if (!amount.valid) {
      return refusal(balance->line(),
                     std::string("the ") + what + " is malformed");
    }
    if (amount.decimals != open.decimals) {
      return refusal(balance->line(),
                     std::string("the ") + what +
                         " has other decimals than the opening balance");
    }
    if (!fits(amount.minor)) {
      return refusal(balance->line(),
                     std::string("the ") + what + " has more than 14 digits");
    }
  }
  const bool split = options.max_message_length > 0;
  bool plain =
      (plain_text != nullptr || (transliterates != nullptr && !split)) &&
      plain_account(opening);
  std::int64_t running = open.minor;
  for (const Movement movement : statement.movements) {
    const Amount amount = movement.amount();
    if (!amount.valid) {
      return refusal(movement.line(), "the movement amount is malformed");
    }
    if (amount.decimals != open.decimals) {
      return refusal(movement.line(),
                     "the movement amount has other decimals than the "
                     "balances");
    }
    if (!movement.value_date().valid) {
      return refusal(movement.line(), "the value date is not a real date");
    }
    running += amount.minor;  // both within 10^14: no overflow
    if (!fits(amount.minor) || !fits(running)) {
      return refusal(movement.line(),
                     "an amount or running balance has more than 14 digits");
    }
    plain = plain && plain_movement(movement);
  }
  if (split) {
    Mt940Writer::State counting(options, nullptr);
    counting.reference = "AFB00000000000";
    counting.number = 0;
    counting.identify(statement);
    std::uint64_t line = 0;
    const std::uint64_t messages = counting.run(statement, &line);
    if (messages == 0) {
      return refusal(line, "a message of this movement would take more than " +
                               std::to_string(options.max_message_length) +
                               " characters");
    }
    if (messages > MAX_SEQUENCE) {
      return refusal(opening.line(),
                     "the statement would take more than 99999 messages");
    }
    // The count composed every movement, and noted what it transliterated.
    if (transliterates != nullptr) *transliterates = counting.transliterated;
  } else if (transliterates != nullptr) {
    *transliterates = !plain && composing_transliterates(statement, options);
  }
  if (plain_text != nullptr) *plain_text = plain;
  return {};
}

}  // namespace

Mt940Check check_mt940(const Statement& statement,
                       const Mt940Options& options) {
  return check_statement(statement, options, nullptr);
}

Mt940Writer::Mt940Writer(const Mt940Options& options, relvex::OutputBuffer& out)
    : state_(std::make_unique<State>(options, &out)) {}

Mt940Writer::~Mt940Writer() = default;

Status Mt940Writer::write(const Statement& statement, Mt940Check* check,
                          std::vector<Finding>* warnings) {
  *check = check_mt940(statement, state_->options);
  if (check->status != Status::ok) return Status::unwritable;
  return write_checked(statement, warnings);
}

Status Mt940Writer::write_plain(const Statement& statement) {
  state_->plain = true;
  const Status status = write_checked(statement);
  state_->plain = false;
  return status;
}

Status Mt940Writer::write_checked(const Statement& statement,
                                  std::vector<Finding>* warnings) {
  State& s = *state_;
  ++s.statements;
  s.reference = "AFB";
  put_yymmdd(s.reference, statement.closing.date());
  put_number(s.reference, s.statements % 100'000, 5);
  s.transliterated = false;
  s.identify(statement);
  s.number = ++s.numbers[s.account + '|' + s.currency];
  std::uint64_t ignored = 0;
  (void)s.run(statement, &ignored);
  if (s.transliterated && warnings != nullptr) {
    warnings->push_back({s.transliterated_at, Severity::Warning,
                         "text outside the SWIFT character set was "
                         "transliterated in this statement"});
  }
  // Handed on at each statement's end, so that a failed write tells there.
  return s.out->finish();
}

Status Mt940Writer::finish() { return state_->out->finish(); }

Status write_mt940(std::span<const Statement> statements,
                   const Mt940Options& options, relvex::OutputBuffer& out,
                   Mt940Check* check, std::vector<Finding>* warnings) {
  Mt940Writer writer(options, out);
  *check = {};
  for (const Statement& statement : statements) {
    const Status status = writer.write(statement, check, warnings);
    if (status != Status::ok) {
      (void)writer.finish();
      return status;
    }
  }
  return writer.finish();
}

bool mt940_transliterates(const Statement& statement,
                          const Mt940Options& options) {
  // Most statements are plain ASCII of the X set: their bytes say so
  // without composing anything; only the others are composed to be sure.
  bool plain = plain_account(statement.opening);
  for (std::size_t i = 0; plain && i < statement.movements.size(); ++i) {
    plain = plain_movement(statement.movements[i]);
  }
  return !plain && composing_transliterates(statement, options);
}

namespace {

class Mt940Format final : public Format {
 public:
  explicit Mt940Format(const Mt940FormatOptions& options) : options_(options) {}

  FormatTraits traits() const override {
    return {"mt940", true, false, options_.blocks};
  }

  Verdict check(const ExportStatement& entry, std::span<const ExportFile> files,
                const ExportContext& context) override {
    const Mt940Options options = writer_options(context);
    bool transliterates = false;
    bool plain = false;
    const Mt940Check check =
        check_statement(*entry.statement, options, &transliterates, &plain);
    if (check.status != Status::ok) {
      return refused_at(*files[entry.file].file, check.line,
                        "cannot write MT940: " + check.reason);
    }
    if (plain) plain_.insert(entry.statement);
    Verdict verdict;
    if (transliterates) {
      verdict.notes.push_back(
          Finding{entry.statement->opening.line(), Severity::Warning,
                  "text outside the SWIFT character set is "
                  "transliterated in this statement's messages"});
    }
    return verdict;
  }

  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    const Mt940Options options = writer_options(context);
    Mt940Writer writer(options, out);
    for (const ExportStatement& entry : input.statements) {
      // Checked by the frame: only a write can fail here.
      const Status status = plain_.contains(entry.statement)
                                ? writer.write_plain(*entry.statement)
                                : writer.write_checked(*entry.statement);
      if (status != Status::ok) break;
    }
    return writer.finish();
  }

 private:
  [[nodiscard]] Mt940Options writer_options(
      const ExportContext& context) const {
    Mt940Options options;
    options.blocks = options_.blocks;
    options.bic = options_.bic;
    options.sent = {context.now.year, context.now.month, context.now.day,
                    context.now.hour, context.now.minute};
    options.account_id = options_.account_id;
    options.country = context.country;
    options.max_message_length = options_.max_message_length;
    options.encoding = context.encoding;
    return options;
  }

  Mt940FormatOptions options_;
  // The statements whose text check found of the X set byte for byte.
  std::unordered_set<const Statement*> plain_;
};

}  // namespace

FormatPtr make_mt940_format(const Mt940FormatOptions& options) {
  return std::make_unique<Mt940Format>(options);
}

}  // namespace afb120
