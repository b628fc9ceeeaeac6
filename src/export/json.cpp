// SPDX-License-Identifier: MIT
// The JSON form of statements, written as it goes in the layout of
// nlohmann/json's dump(2). Text that is not plain ASCII is decoded once, in
// the file's encoding, to UTF-8, then escaped as dump() escapes it.
#include "export/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "export/text_out.h"
#include "toolkit/camt_reader.h"
#include "toolkit/complements.h"
#include "toolkit/decimal_text.h"
#include "toolkit/framing.h"
#include "toolkit/iban.h"
#include "toolkit/reconcile.h"
#include "toolkit/terminal_text.h"

namespace afb120 {
namespace {

// The letter of JSON's short escape of c ('n' for a line feed), 0 for none.
char short_escape(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

char* put_u_escape(char32_t code, char* out) {
  constexpr std::string_view HEX = "0123456789abcdef";
  *out++ = '\\';
  *out++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4)
    *out++ = HEX[(code >> shift) & 0xF];
  return out;
}

// Writes UTF-8 text with JSON's escapes (at most 6 bytes for each byte of
// text) at out; returns the end. Beside those JSON requires, DEL, C1 and the
// bidi and format controls are escaped too (toolkit/terminal_text.h), so
// that a document printed on a terminal is safe to read there.
char* escaped(std::string_view text, char* out) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // Only C2 and E2 lead the controls past ASCII.
      char32_t code = 0;
      const std::size_t length =
          byte == 0xC2 || byte == 0xE2 ? utf8_character_at(text, at, &code) : 0;
      if (length > 0 && is_terminal_control(code)) {
        out = put_u_escape(code, out);
        at += length - 1;
      } else {
        *out++ = c;
      }
    } else if (byte >= 0x20 && byte != 0x7F && c != '"' && c != '\\') {
      *out++ = c;
    } else if (const char letter = short_escape(c); letter != 0) {
      *out++ = '\\';
      *out++ = letter;
    } else {
      out = put_u_escape(byte, out);
    }
  }
  return out;
}

// Composes the document in place, in the layout of dump(2).
class JsonWriter {
 public:
  JsonWriter(relvex::OutputBuffer& out, TextEncoding encoding, bool raw_fields)
      : text_(out), encoding_(encoding), raw_fields_(raw_fields) {}

  // Whether each record carries "fields", its layout's fields as it holds
  // them (--raw-fields).
  [[nodiscard]] bool raw_fields() const { return raw_fields_; }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // The next member's key; its value follows.
  void key(std::string_view name) {
    char* at = next(name.size() + 4);
    *at++ = '"';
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
  // Text that is UTF-8 whatever the input's encoding: a camt.053 value.
  void utf8_string(std::string_view text) {
    const TextEncoding kept = std::exchange(encoding_, TextEncoding::utf8);
    string(text);
    encoding_ = kept;
  }
  void null() { text_.put("null"); }
  void boolean(bool value) { text_.put(value ? "true" : "false"); }
  template <typename Integer>
  void integer(Integer value) {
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
    if (!format_iso_date(date, at + 1)) return null();
    at[0] = '"';
    at[11] = '"';
    text_.advance_to(at + 12);
  }
  void raw(std::string_view text) { text_.put(text); }

  Status finish() { return text_.finish(); }

 private:
  static constexpr std::size_t MAX_DEPTH = 8;  // the document nests 7 deep

  void escaped_string(std::string_view text);

  void open(char bracket) {
    text_.put(bracket);
    first_[++depth_] = true;
  }
  void close(char bracket) {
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
    char* at = text_.room(2 * depth_ + 2 + extra);
    if (!first_[depth_]) *at++ = ',';
    first_[depth_] = false;
    *at++ = '\n';
    std::memset(at, ' ', 2 * depth_);
    return at + 2 * depth_;
  }

  TextOut text_;
  TextEncoding encoding_;
  bool raw_fields_;
  std::string utf8_;  // the decoded text of the string being written
  std::array<bool, MAX_DEPTH + 1> first_{};  // nothing written in it yet
  std::size_t depth_ = 0;
};

// True when text is ASCII that JSON copies as it is.
// One pass, byte by byte: the fields are short, where three scans (and
// their calls) cost more than the bytes.
bool is_plain(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

void JsonWriter::string(std::string_view text) {
  const bool plain = is_plain(text);
  if (!plain) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        // Decoded first: the UTF-8 then needs only the ASCII escapes, its
        // bytes past ASCII written as they are, as dump() writes them.
        utf8_.clear();
        append_utf8(utf8_, text, encoding_, ControlBytes::keep);
        return escaped_string(utf8_);
      }
    }
  }
  if (plain && text.size() + 2 <= TextOut::CAPACITY) {
    char* at = text_.room(text.size() + 2);
    *at++ = '"';
    // A blank field trimmed is a view with no data, which memcpy may not take.
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
    *at++ = '"';
    text_.advance_to(at);
    return;
  }
  escaped_string(text);
}

void JsonWriter::escaped_string(std::string_view text) {
  if (text.size() > TextOut::CAPACITY / 8) {
    // Room for the worst case of a long text would not fit: piece by piece,
    // each cut before a character's first byte.
    constexpr std::size_t PIECE = 4096;
    text_.put('"');
    while (!text.empty()) {
      std::size_t size = std::min(PIECE, text.size());
      while (size < text.size() && size > 0 &&
             (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
      }
      char* at = text_.room(6 * size);
      text_.advance_to(escaped(text.substr(0, size), at));
      text.remove_prefix(size);
    }
    text_.put('"');
    return;
  }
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
    json.key("minor");
    json.null();
  }
}

// The names of every field of each layout, by field number (row 0 is the
// layout's header row). A reserved zone is named for its first position.
constexpr std::array<std::string_view, relvex::LAYOUT_01.size()> BALANCE_FIELDS{
    "",         "code",        "bank_code",   "reserved_8",     "branch_code",
    "currency", "decimals",    "reserved_21", "account_number", "reserved_33",
    "date",     "reserved_41", "amount",      "reserved_105"};
static_assert(relvex::LAYOUT_07.size() == BALANCE_FIELDS.size());
constexpr std::array<std::string_view, relvex::LAYOUT_04.size()>
    MOVEMENT_FIELDS{"",
                    "code",
                    "bank_code",
                    "internal_code",
                    "branch_code",
                    "currency",
                    "decimals",
                    "reserved_21",
                    "account_number",
                    "operation_code",
                    "operation_date",
                    "reject_reason",
                    "value_date",
                    "label",
                    "reserved_80",
                    "entry_number",
                    "commission_exemption",
                    "unavailability",
                    "amount",
                    "reference"};
constexpr std::array<std::string_view, relvex::LAYOUT_05.size()>
    COMPLEMENT_FIELDS{"",
                      "code",
                      "bank_code",
                      "internal_code",
                      "branch_code",
                      "currency",
                      "decimals",
                      "reserved_21",
                      "account_number",
                      "operation_code",
                      "operation_date",
                      "reserved_41",
                      "qualifier",
                      "text",
                      "reserved_119"};

// The fields that only json reads, by their numbers in the layouts.
namespace json_places {
constexpr std::int32_t INTERNAL_CODE = 3;
constexpr std::int32_t COMMISSION_EXEMPTION = 16;
constexpr std::int32_t UNAVAILABILITY = 17;
constexpr relvex::FieldPlace MOVEMENT_INTERNAL_CODE =
    relvex::field_place(relvex::LAYOUT_04, INTERNAL_CODE);
constexpr relvex::FieldPlace MOVEMENT_COMMISSION_EXEMPTION =
    relvex::field_place(relvex::LAYOUT_04, COMMISSION_EXEMPTION);
constexpr relvex::FieldPlace MOVEMENT_UNAVAILABILITY =
    relvex::field_place(relvex::LAYOUT_04, UNAVAILABILITY);
constexpr relvex::FieldPlace COMPLEMENT_INTERNAL_CODE =
    relvex::field_place(relvex::LAYOUT_05, INTERNAL_CODE);
constexpr relvex::FieldPlace COMPLEMENT_OPERATION_CODE =
    relvex::field_place(relvex::LAYOUT_05, relvex::MOVEMENT_OPERATION_CODE);
constexpr relvex::FieldPlace COMPLEMENT_OPERATION_DATE =
    relvex::field_place(relvex::LAYOUT_05, relvex::MOVEMENT_OPERATION_DATE);
}  // namespace json_places

// "fields": every field of the record as it holds it, untrimmed, keyed by
// the names above, in record order; only with --raw-fields.
template <std::size_t N>
void put_fields(JsonWriter& json, const Record& record,
                const std::array<relvex::FieldDef, N>& layout,
                const std::array<std::string_view, N>& names) {
  if (!json.raw_fields()) return;
  json.key("fields");
  json.begin_object();
  for (std::size_t i = 1; i < N; ++i) {
    json.key(names[i]);
    json.string(record.field(
        relvex::field_place(layout, static_cast<std::int32_t>(i))));
  }
  json.end_object();
}

void put_decimals(JsonWriter& json, char decimals) {
  if (decimals >= '0' && decimals <= '9') {
    json.integer(decimals - '0');
  } else {
    json.null();
  }
}

// The header that every record holds alike, decoded: each record's own
// bank, branch, account, currency and decimals.
void put_header(JsonWriter& json, const Record& record) {
  json.key("bank");
  json.string(record.bank_code());
  json.key("branch");
  json.string(record.branch_code());
  json.key("account");
  json.string(trim_trailing_spaces(record.account_number()));
  json.key("currency");
  json.string(trim_trailing_spaces(record.currency()));
  json.key("decimals");
  put_decimals(json, record.decimals_field());
}

// A field that is blank, as null; otherwise its text without its trailing
// spaces.
void put_optional(JsonWriter& json, std::string_view field) {
  const std::string_view text = trim_trailing_spaces(field);
  if (text.empty()) return json.null();
  json.string(text);
}

void put_balance(JsonWriter& json, const Balance& balance,
                 const std::array<relvex::FieldDef, 14>& layout) {
  json.begin_object();
  json.key("line");
  json.integer(balance.line());
  json.key("date");
  json.date(balance.date());
  put_amount(json, balance.amount());
  put_header(json, balance);
  put_fields(json, balance, layout, BALANCE_FIELDS);
  json.end_object();
}

// An unsigned decimal of value / 10^decimals, for an exchange rate whose
// decimals may pass those an Amount holds.
std::string decimal_text(std::int64_t value, int decimals) {
  std::string text;
  append_decimal_text(text, value, decimals);
  return text;
}

void put_original_amount(JsonWriter& json, const OriginalAmount& mmo) {
  json.key("currency");
  if (mmo.currency_valid) {
    json.string(mmo.currency);
  } else {
    json.null();
  }
  json.key("amount");
  if (mmo.amount_valid) {
    Amount amount;
    amount.minor = mmo.amount_minor;
    amount.decimals = mmo.amount_decimals;
    amount.valid = true;
    json.amount_text(amount);
    json.key("minor");
    json.integer(mmo.amount_minor);
    json.key("amount_decimals");
    json.integer(mmo.amount_decimals);
  } else {
    json.null();
    json.key("minor");
    json.null();
    json.key("amount_decimals");
    json.null();
  }
  json.key("exchange_rate");
  if (mmo.rate_valid) {
    json.string(decimal_text(mmo.rate_value, mmo.rate_decimals));
  } else {
    json.null();
  }
  json.key("currency_field");
  json.string(mmo.currency);
  json.key("amount_field");
  json.string(mmo.amount_field);
  json.key("rate_field");
  json.string(mmo.rate_field);
}

std::string_view undecoded_reason(UndecodedReason reason) {
  switch (reason) {
    case UndecodedReason::unknown_qualifier: return "unknown_qualifier";
    case UndecodedReason::blank: return "blank";
    case UndecodedReason::malformed: return "malformed";
  }
  return "unknown_qualifier";
}

// "decoded": what the qualifier says the text holds, with a "kind" that
// names the shape.
class DecodedWriter {
 public:
  explicit DecodedWriter(JsonWriter& json) : json_(json) {}

  void operator()(const Undecoded& value) {
    kind("undecoded");
    member("reason", undecoded_reason(value.reason));
  }
  void operator()(const LabelLine& value) {
    kind("label_line");
    member("text", value.text);
  }
  void operator()(const PartyName& value) {
    kind("party_name");
    member("party", party_name(value.party));
    member("name", value.name);
  }
  void operator()(const PartyIdentifier& value) {
    kind("party_identifier");
    member("party", party_name(value.party));
    member("identifier", value.identifier);
    member("type", value.type);
  }
  void operator()(const PartyAccount& value) {
    kind("party_account");
    member("party", party_name(value.party));
    member("account", value.account);
  }
  void operator()(const EndToEnd& value) {
    kind("end_to_end");
    member("reference", value.reference);
    member("purpose", value.purpose);
  }
  void operator()(const References& value) {
    kind("references");
    member("remittance", value.remittance);
    member("transaction", value.transaction);
  }
  void operator()(const Mandate& value) {
    kind("mandate");
    member("reference", value.reference);
    member("sequence_type", value.sequence_type);
  }
  void operator()(const RemittancePiece& value) {
    kind("remittance_piece");
    json_.key("last");
    json_.boolean(value.last);
    member("text", value.text);
  }
  void operator()(const CreditorReference& value) {
    kind("creditor_reference");
    member("reference", value.reference);
  }
  void operator()(const OriginalAmount& value) {
    kind("original_amount");
    put_original_amount(json_, value);
  }

 private:
  void kind(std::string_view name) { member("kind", name); }
  void member(std::string_view key, std::string_view text) {
    json_.key(key);
    json_.string(text);
  }

  JsonWriter& json_;
};

void put_complement(JsonWriter& json, const Complement& complement) {
  json.begin_object();
  json.key("line");
  json.integer(complement.line());
  json.key("qualifier");
  json.string(complement.qualifier());
  json.key("text");
  json.string(trim_trailing_spaces(complement.text()));
  json.key("decoded");
  json.begin_object();
  const DecodedComplement decoded =
      decode_complement(complement.qualifier(), complement.text());
  std::visit(DecodedWriter(json), decoded.value);
  json.end_object();
  put_header(json, complement);
  json.key("internal_code");
  put_optional(json, complement.field(json_places::COMPLEMENT_INTERNAL_CODE));
  json.key("operation_code");
  json.string(complement.field(json_places::COMPLEMENT_OPERATION_CODE));
  json.key("operation_date");
  json.date(
      decode_date(complement.field(json_places::COMPLEMENT_OPERATION_DATE)));
  put_fields(json, complement, relvex::LAYOUT_05, COMPLEMENT_FIELDS);
  json.end_object();
}

// What a camt.053 document gave for the record that the records have no
// place for, one member per key (a key given twice joins its values).
void put_camt(JsonWriter& json, const CamtSide& side, const Record& record,
              bool statement) {
  json.key("camt");
  json.begin_object();
  if (statement) {
    json.key("message");
    json.string(side.message);
  }
  if (const std::vector<CamtValue>* values = side.find(record)) {
    std::vector<std::pair<std::string_view, std::string>> members;
    for (const CamtValue& value : *values) {
      auto same =
          std::find_if(members.begin(), members.end(),
                       [&](const auto& m) { return m.first == value.key; });
      if (same == members.end()) {
        members.emplace_back(value.key, value.value);
      } else {
        same->second += " | " + value.value;
      }
    }
    for (const auto& [key, text] : members) {
      json.key(key);
      json.utf8_string(text);
    }
  }
  json.end_object();
}

// remittance is the statement's joiner, reused for each movement so that
// none allocates.
void put_movement(JsonWriter& json, const Movement& movement,
                  Reconciler& reconciler, RemittanceTextJoiner& remittance,
                  const CamtSide* camt) {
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
  reconciler.add(amount);
  put_amount(json, amount);
  json.key("complements");
  json.begin_array();
  remittance.clear();
  for (const Complement complement : movement.complements()) {
    json.element();
    put_complement(json, complement);
    remittance.add(complement.qualifier(), complement.text());
  }
  json.end_array();
  json.key("remittance_text");
  if (remittance.pieces() > 0) {
    json.string(remittance.text());
  } else {
    json.null();
  }
  put_header(json, movement);
  json.key("internal_code");
  put_optional(json, movement.field(json_places::MOVEMENT_INTERNAL_CODE));
  json.key("reject_reason");
  put_optional(json, movement.reject_reason());
  json.key("commission_exemption");
  put_optional(json,
               movement.field(json_places::MOVEMENT_COMMISSION_EXEMPTION));
  json.key("unavailability");
  put_optional(json, movement.field(json_places::MOVEMENT_UNAVAILABILITY));
  put_fields(json, movement, relvex::LAYOUT_04, MOVEMENT_FIELDS);
  if (camt != nullptr) put_camt(json, *camt, movement, false);
  json.end_object();
}

void put_reconciliation(JsonWriter& json, const Statement& statement,
                        const Reconciler& reconciler) {
  const Reconciliation result =
      reconciler.result(statement.closing.amount(), statement.closed);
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

void put_statement(JsonWriter& json, const Statement& statement,
                   const CamtSide* camt) {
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
  // The French IBAN (FR, as camt053 writes it by default) and RIB key of
  // the opening balance's account; null when its parts cannot make one.
  const std::string iban = account_iban(IbanCountry::Fr, account);
  json.key("iban");
  if (iban.empty()) {
    json.null();
  } else {
    json.string(iban);
  }
  json.key("rib_key");
  if (iban.empty()) {
    json.null();
  } else {
    json.string(std::string_view(iban).substr(iban.size() - 2));
  }
  json.end_object();
  json.key("decimals");
  put_decimals(json, account.decimals_field());
  json.key("opening");
  put_balance(json, statement.opening, relvex::LAYOUT_01);
  json.key("closing");
  if (statement.closed) {
    put_balance(json, statement.closing, relvex::LAYOUT_07);
  } else {
    json.null();
  }
  json.key("movements");
  json.begin_array();
  Reconciler reconciler(statement.opening.amount());
  RemittanceTextJoiner remittance;
  for (const Movement movement : statement.movements) {
    json.element();
    put_movement(json, movement, reconciler, remittance, camt);
  }
  json.end_array();
  json.key("reconciliation");
  put_reconciliation(json, statement, reconciler);
  if (camt != nullptr) put_camt(json, *camt, statement.opening, true);
  json.end_object();
}

class JsonFormat final : public Format {
 public:
  explicit JsonFormat(const JsonFormatOptions& options) : options_(options) {}
  FormatTraits traits() const override { return {"json", false, true, false}; }
  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    for (const ExportFile& file : input.files) {
      if (write_json(*file.file, out, context.encoding, options_) !=
          Status::ok) {
        return Status::write_failed;
      }
    }
    return Status::ok;
  }

 private:
  JsonFormatOptions options_;
};

}  // namespace

FormatPtr make_json_format(const JsonFormatOptions& options) {
  return std::make_unique<JsonFormat>(options);
}

Status write_json(const StatementFile& file, relvex::OutputBuffer& out,
                  TextEncoding encoding, const JsonFormatOptions& options) {
  JsonWriter json(out, encoding, options.raw_fields);
  json.begin_object();
  json.key("format");
  json.integer(JSON_FORMAT);
  json.key("encoding");
  json.string(text_encoding_name(encoding));
  json.key("framing");
  json.string(framing_name(file.framing));
  json.key("statements");
  json.begin_array();
  for (const Statement& statement : file.statements) {
    json.element();
    put_statement(json, statement, file.camt.get());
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
  json.raw("\n");
  return json.finish();
}

std::string json_text(const StatementFile& file, TextEncoding encoding,
                      const JsonFormatOptions& options) {
  std::string text;
  relvex::OutputBuffer out(&text);
  (void)write_json(file, out, encoding, options);
  (void)out.flush();
  return text;
}

}  // namespace afb120
