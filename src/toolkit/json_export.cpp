// The JSON form of statements, written as it goes in the layout of
// nlohmann/json's dump(2). Text that is not plain ASCII is escaped by
// nlohmann/json itself, so that invalid UTF-8 is replaced exactly as it does.
#include "toolkit/json_export.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "toolkit/framing.h"
#include "toolkit/reconcile.h"
#include "toolkit/text_out.h"

namespace afb120 {
namespace {

// Writes ASCII text with JSON's escapes (at most 6 bytes a character) at
// out; returns the end.
char* escaped(std::string_view text, char* out) {
  constexpr std::string_view HEX = "0123456789abcdef";
  for (const char c : text) {
    // Unsigned, because where char is signed a byte of 0x80 or more would be negative and fall
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && c != '"' && c != '\\') {
      *out++ = c;
      continue;
    }
    *out++ = '\\';
    switch (c) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = HEX[byte >> 4];
        *out++ = HEX[byte & 0xF];
    }
  }
  return out;
}

// Composes the document in place, in the layout of dump(2).
class JsonWriter {
 public:
  explicit JsonWriter(relvex::OutputBuffer& out) : text_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // The next member's key; its value follows.
  void key(std::string_view name) {
    // The 4 extra bytes are the two quotes, the colon and the space.
    char* at = next(name.size() + 4);
    *at++ = '"';
    // The name is copied without escaping, so it must hold no quote, backslash or control
    // character.
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    *at++ = ':';
    *at++ = ' ';
    text_.advance_to(at);
  }
  // The next element of an array; its value follows.
  void element() { text_.advance_to(next(0)); }

  void string(std::string_view text);
  void null() { text_.put("null"); }
  void boolean(bool value) { text_.put(value ? "true" : "false"); }
  template <typename Integer>
  void integer(Integer value) {
    // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
    // room and its error code needs no check.
    char* at = text_.room(24);
    text_.advance_to(std::to_chars(at, at + 24, value).ptr);
  }
  void amount_text(const Amount& amount) {
    const AmountText digits = format_amount(amount);
    char* at = text_.room(digits.size + 2);
    *at++ = '"';
    std::memcpy(at, digits.chars.data(), digits.size);
    at += digits.size;
    *at++ = '"';
    text_.advance_to(at);
  }
  void date(const Date& date) {
    char* at = text_.room(12);
    // The ten characters YYYY-MM-DD go one byte in, leaving places 0 and 11 for the quotes. A date
    // that cannot be formatted becomes null instead; advance_to has not been called by then, so
    // the room taken here is not counted as written.
    if (!format_iso_date(date, at + 1)) return null();
    at[0] = '"';
    at[11] = '"';
    text_.advance_to(at + 12);
  }
  void raw(std::string_view text) { text_.put(text); }

  [[nodiscard]] int finish() { return text_.finish(); }

 private:
  static constexpr std::size_t MAX_DEPTH = 8;  // the document nests 6 deep

  void open(char bracket) {
    text_.put(bracket);
    // Level 0 is outside the document, so the outermost object uses first_[1]. Nothing here checks
    // the depth: at most MAX_DEPTH brackets may be open at once, and each begin call needs its
    // matching end call.
    first_[++depth_] = true;
  }
  void close(char bracket) {
    // Reads the flag of the level being closed, then steps down, so that depth_ below is the
    // parent's and the bracket lines up with the line that opened it. A level with nothing in it
    // closes on the same line, as [] or {}.
    const bool empty = first_[depth_--];
    char* at = text_.room(2 * depth_ + 2);
    if (!empty) {
      *at++ = '\n';
      std::memset(at, ' ', 2 * depth_);
      at += 2 * depth_;
    }
    *at++ = bracket;
    text_.advance_to(at);
  }
  // The separator and indentation before a member or element, with room
  // for extra bytes after them.
  char* next(std::size_t extra) {
    // The 2 covers a comma and the line feed: a second element at depth 2 takes ",", a line feed
    // and 4 spaces, 6 bytes. The text is not advanced here; the caller must pass the end of what
    // it wrote to advance_to, or the separator is lost.
    char* at = text_.room(2 * depth_ + 2 + extra);
    if (!first_[depth_]) *at++ = ',';
    first_[depth_] = false;
    *at++ = '\n';
    std::memset(at, ' ', 2 * depth_);
    return at + 2 * depth_;
  }

  TextOut text_;
  std::array<bool, MAX_DEPTH + 1> first_{};  // nothing written in it yet
  std::size_t depth_ = 0;
};

// True when text is ASCII that JSON copies as it is.
bool is_plain(std::string_view text) {
  if (text.empty()) return true;  // its data() may be null
  return is_printable_ascii(text) &&
         std::memchr(text.data(), '"', text.size()) == nullptr &&
         std::memchr(text.data(), '\\', text.size()) == nullptr;
}

// Chooses among four ways: text with a byte of 0x80 or more goes to nlohmann/json, plain text is
// copied whole, long text is escaped a character at a time, and short text is escaped in one go.
void JsonWriter::string(std::string_view text) {
  const bool plain = is_plain(text);
  if (!plain) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        text_.put(nlohmann::ordered_json(std::string(text))
                      .dump(-1, ' ', false,
                            nlohmann::ordered_json::error_handler_t::replace));
        return;
      }
    }
  }
  // Plain text too long for one piece of room falls through to the character-by-character path
  // below.
  if (plain && text.size() + 2 <= TextOut::CAPACITY) {
    char* at = text_.room(text.size() + 2);
    *at++ = '"';
    // memcpy must not be given a null pointer, even for zero bytes.
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
    *at++ = '"';
    text_.advance_to(at);
    return;
  }
  if (text.size() > TextOut::CAPACITY / 8) {
    // Room for the worst case of a long text would not fit: piece by piece.
    text_.put('"');
    for (const char c : text) {
      char* at = text_.room(6);
      text_.advance_to(escaped(std::string_view(&c, 1), at));
    }
    text_.put('"');
    return;
  }
  // Each character may grow to 6 bytes, plus the two quotes. The limit of CAPACITY / 8 above keeps
  // this within CAPACITY: 100 characters need 602 bytes where CAPACITY is at least 800.
  char* at = text_.room(6 * text.size() + 2);
  *at++ = '"';
  at = escaped(text, at);
  *at++ = '"';
  text_.advance_to(at);
}

// An amount that does not decode has neither form: null, never a guess.
void put_amount(JsonWriter& json, const Amount& amount) {
  json.key("amount");
  if (amount.valid) {
    json.amount_text(amount);
    json.key("minor");
    json.integer(amount.minor);
  } else {
    json.null();
    // Both members are written even without a value, so readers find the same keys in every
    // balance and movement.
    json.key("minor");
    json.null();
  }
}

void put_balance(JsonWriter& json, const Balance& balance) {
  json.begin_object();
  json.key("line");
  json.integer(balance.line());
  json.key("date");
  json.date(balance.date());
  put_amount(json, balance.amount());
  json.end_object();
}

void put_movement(JsonWriter& json, const Movement& movement,
                  Reconciler& reconciler) {
  json.begin_object();
  json.key("line");
  json.integer(movement.line());
  json.key("operation_code");
  json.string(movement.operation_code());
  json.key("operation_date");
  json.date(movement.operation_date());
  json.key("value_date");
  json.date(movement.value_date());
  json.key("label");
  json.string(trim_trailing_spaces(movement.label()));
  json.key("entry_number");
  json.string(trim_trailing_spaces(movement.entry_number()));
  json.key("reference");
  json.string(trim_trailing_spaces(movement.reference()));
  const Amount amount = movement.amount();
  // The sum is built while the movements are written, so each must pass here exactly once, before
  // put_reconciliation asks for the result.
  reconciler.add(amount);
  put_amount(json, amount);
  json.key("complements");
  json.begin_array();
  for (const Complement complement : movement.complements()) {
    json.element();
    json.begin_object();
    json.key("line");
    json.integer(complement.line());
    json.key("qualifier");
    // Unlike the text fields, the qualifier keeps its trailing spaces.
    json.string(complement.qualifier());
    json.key("text");
    json.string(trim_trailing_spaces(complement.text()));
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

void put_reconciliation(JsonWriter& json, const Statement& statement,
                        const Reconciler& reconciler) {
  const Reconciliation result =
      reconciler.result(statement.closing.amount(), statement.closed);
  // The key is already written, so a value must follow even when there is no result.
  if (!result.computable) return json.null();
  json.begin_object();
  json.key("balanced");
  json.boolean(result.balanced);
  json.key("movements");
  json.amount_text(result.movements);
  json.key("movements_minor");
  json.integer(result.movements.minor);
  json.key("difference");
  json.amount_text(result.difference);
  json.key("difference_minor");
  json.integer(result.difference.minor);
  json.end_object();
}

void put_statement(JsonWriter& json, const Statement& statement) {
  // The account's identity and decimals come from the opening balance, which is there even when
  // the statement has no closing one.
  const Balance& account = statement.opening;
  json.begin_object();
  json.key("account");
  json.begin_object();
  json.key("bank");
  json.string(account.bank_code());
  json.key("branch");
  json.string(account.branch_code());
  json.key("number");
  json.string(account.account_number());
  json.key("currency");
  json.string(account.currency());
  json.end_object();
  json.key("decimals");
  const char decimals = account.decimals_field();
  // The field is a raw character: '2' gives the number 2, and anything but a digit gives null.
  if (decimals >= '0' && decimals <= '9') {
    json.integer(decimals - '0');
  } else {
    json.null();
  }
  json.key("opening");
  put_balance(json, statement.opening);
  json.key("closing");
  if (statement.closed) {
    put_balance(json, statement.closing);
  } else {
    json.null();
  }
  json.key("movements");
  json.begin_array();
  // Starts from the opening amount and must live across the loop, since the reconciliation member
  // comes after the movements it sums.
  Reconciler reconciler(statement.opening.amount());
  for (const Movement movement : statement.movements) {
    json.element();
    put_movement(json, movement, reconciler);
  }
  json.end_array();
  json.key("reconciliation");
  put_reconciliation(json, statement, reconciler);
  json.end_object();
}

}  // namespace

int write_json(const StatementFile& file, relvex::OutputBuffer& out) {
  JsonWriter json(out);
  json.begin_object();
  json.key("framing");
  json.string(framing_name(file.framing));
  json.key("statements");
  json.begin_array();
  for (const Statement& statement : file.statements) {
    json.element();
    put_statement(json, statement);
  }
  json.end_array();
  json.key("findings");
  json.begin_array();
  for (const Finding& finding : file.findings) {
    json.element();
    json.begin_object();
    json.key("line");
    json.integer(finding.line);
    json.key("severity");
    json.string(finding.severity == Severity::Error ? "error" : "warning");
    json.key("message");
    json.string(finding.message);
    json.end_object();
  }
  json.end_array();
  json.end_object();
  // dump(2) ends at the closing brace; this line end is added after it.
  json.raw("\n");
  return json.finish();
}

std::string json_text(const StatementFile& file) {
  std::string text;
  // The buffer writes into text through this pointer, so text is declared first to outlive it, and
  // the flush comes before text is returned.
  relvex::OutputBuffer out(&text);
  (void)write_json(file, out);
  (void)out.flush();
  return text;
}

}  // namespace afb120
