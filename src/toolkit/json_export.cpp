// The JSON form of statements, written as it goes in the layout of
// nlohmann/json's dump(2). Text that is not plain ASCII is escaped by
// nlohmann/json itself, so that invalid UTF-8 is replaced exactly as it does.
#include "toolkit/json_export.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "toolkit/framing.h"
#include "toolkit/reconcile.h"

namespace afb120 {
namespace {

// Composes the document in a chunk handed to the output now and then.
class JsonWriter {
 public:
  explicit JsonWriter(relvex::OutputBuffer& out) : out_(out) {
    chunk_.reserve(CHUNK + 4096);
  }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // The next member's key; its value follows.
  void key(std::string_view name) {
    next();
    chunk_ += '"';
    chunk_ += name;
    chunk_ += "\": ";
  }
  // The next element of an array; its value follows.
  void element() { next(); }

  void string(std::string_view text);
  void null() { chunk_ += "null"; }
  void boolean(bool value) { chunk_ += value ? "true" : "false"; }
  template <typename Integer>
  void integer(Integer value) {
    std::array<char, 24> room{};
    const auto result =
        std::to_chars(room.data(), room.data() + room.size(), value);
    chunk_.append(room.data(),
                  static_cast<std::size_t>(result.ptr - room.data()));
  }
  void amount_text(const Amount& amount) {
    chunk_ += '"';
    chunk_ += format_amount(amount).view();
    chunk_ += '"';
  }
  void date(const Date& date) {
    std::array<char, 10> iso{};
    if (!format_iso_date(date, iso.data())) return null();
    chunk_ += '"';
    chunk_.append(iso.data(), iso.size());
    chunk_ += '"';
  }
  void raw(std::string_view text) { chunk_ += text; }

  // Hands what is composed to the output when the chunk is full.
  void maybe_emit() {
    if (chunk_.size() >= CHUNK) emit();
  }
  [[nodiscard]] int finish() {
    emit();
    return failed_ ? -1 : 0;
  }

 private:
  static constexpr std::size_t CHUNK = 32 * 1024;

  void open(char bracket) {
    chunk_ += bracket;
    first_.push_back(true);
  }
  void close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) {
      chunk_ += '\n';
      indent();
    }
    chunk_ += bracket;
  }
  void next() {
    if (!first_.back()) chunk_ += ',';
    first_.back() = false;
    chunk_ += '\n';
    indent();
  }
  void indent() { chunk_.append(2 * first_.size(), ' '); }
  void emit() {
    if (out_.write(chunk_) != 0) failed_ = true;
    chunk_.clear();
  }

  relvex::OutputBuffer& out_;
  std::string chunk_;
  std::vector<bool> first_;  // per open bracket: nothing written in it yet
  bool failed_ = false;
};

void JsonWriter::string(std::string_view text) {
  bool plain = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      plain = false;
      break;
    }
  }
  if (!plain) {
    chunk_ += nlohmann::ordered_json(std::string(text))
                  .dump(-1, ' ', false,
                        nlohmann::ordered_json::error_handler_t::replace);
    return;
  }
  chunk_ += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && c != '"' && c != '\\') {
      chunk_ += c;
      continue;
    }
    switch (c) {
      case '"': chunk_ += "\\\""; break;
      case '\\': chunk_ += "\\\\"; break;
      case '\b': chunk_ += "\\b"; break;
      case '\f': chunk_ += "\\f"; break;
      case '\n': chunk_ += "\\n"; break;
      case '\r': chunk_ += "\\r"; break;
      case '\t': chunk_ += "\\t"; break;
      default: {
        constexpr std::string_view HEX = "0123456789abcdef";
        chunk_ += "\\u00";
        chunk_ += HEX[byte >> 4];
        chunk_ += HEX[byte & 0xF];
      }
    }
  }
  chunk_ += '"';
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

void put_movement(JsonWriter& json, const Movement& movement) {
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
  put_amount(json, movement.amount());
  json.key("complements");
  json.begin_array();
  for (const Complement complement : movement.complements()) {
    json.element();
    json.begin_object();
    json.key("line");
    json.integer(complement.line());
    json.key("qualifier");
    json.string(complement.qualifier());
    json.key("text");
    json.string(trim_trailing_spaces(complement.text()));
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

void put_reconciliation(JsonWriter& json, const Statement& statement) {
  const Reconciliation result = reconcile(statement);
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
  for (const Movement movement : statement.movements) {
    json.element();
    put_movement(json, movement);
    json.maybe_emit();
  }
  json.end_array();
  json.key("reconciliation");
  put_reconciliation(json, statement);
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
    json.maybe_emit();
  }
  json.end_array();
  json.end_object();
  json.raw("\n");
  return json.finish();
}

std::string json_text(const StatementFile& file) {
  std::string text;
  relvex::OutputBuffer out(&text);
  (void)write_json(file, out);
  (void)out.flush();
  return text;
}

}  // namespace afb120
