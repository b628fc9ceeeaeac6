// SPDX-License-Identifier: MIT
// The JSON form of statements, written as it goes in the layout of
// nlohmann/json's dump(2). Text that is not plain ASCII is decoded once, in
// the file's encoding, to UTF-8, then escaped as dump() escapes it.
//
// The document's shape is fixed, so each record is composed straight into
// the output buffer: every key, with the punctuation and indentation around
// it, is one run of bytes made at compile time, and a record's text goes in
// eight bytes at a time unless one of them needs an escape.
#include "export/json.h"

#include <algorithm>
#include <array>
#include <bit>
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace afb120 {
namespace {

// Bytes fixed at compile time, copied into the output as one run.
template <std::size_t N>
struct Run {
  std::array<char, N> bytes{};
};

template <std::size_t N>
consteval Run<N - 1> run(const char (&text)[N]) {
  Run<N - 1> made;
  for (std::size_t i = 0; i + 1 < N; ++i) made.bytes[i] = text[i];
  return made;
}

template <std::size_t A, std::size_t B>
consteval Run<A + B> operator+(const Run<A>& first, const Run<B>& second) {
  Run<A + B> made;
  for (std::size_t i = 0; i < A; ++i) made.bytes[i] = first.bytes[i];
  for (std::size_t i = 0; i < B; ++i) made.bytes[A + i] = second.bytes[i];
  return made;
}

template <std::size_t N>
consteval Run<N> spaces() {
  Run<N> made;
  made.bytes.fill(' ');
  return made;
}

// A member's key on its own line, its members indented by INDENT spaces:
// "\n", the indentation and "\"name\": ". What ends the value before it
// (a comma, a quote) and what opens its own are joined to it with +.
template <std::size_t INDENT, std::size_t N>
consteval auto key(const char (&name)[N]) {
  return run("\n") + spaces<INDENT>() + run("\"") + run(name) + run("\": ");
}

// What closes an object whose members, or an array whose elements, lie
// INDENT spaces in.
template <std::size_t INDENT>
consteval auto close_object() {
  return run("\n") + spaces<INDENT - 2>() + run("}");
}
template <std::size_t INDENT>
consteval auto close_array() {
  return run("\n") + spaces<INDENT - 2>() + run("]");
}

constexpr Run<1> QUOTE = run("\"");
// Ends a text value and its member.
constexpr Run<2> TEXT_END = run("\",");

// Each run once in read-only memory, so that a copy of it is a few loads
// and stores.
template <auto RUN>
inline constexpr auto STORED = RUN;

template <auto RUN>
char* put(char* at) {
  std::memcpy(at, STORED<RUN>.bytes.data(), RUN.bytes.size());
  return at + RUN.bytes.size();
}

// The indentation of each object's members, from the document's shape.
constexpr std::size_t TOP = 2;          // the document's
constexpr std::size_t STATEMENT = 6;    // an element of "statements"
constexpr std::size_t ACCOUNT = 8;      // account, balances, reconciliation
constexpr std::size_t MOVEMENT = 10;    // an element of "movements"
constexpr std::size_t COMPLEMENT = 14;  // an element of "complements"
constexpr std::size_t DECODED = 16;     // a complement's "decoded"
constexpr std::size_t FINDING = 6;      // an element of "findings"

// The room asked for one record's members. A record holds 120 bytes, and
// each of them is written at most four times (a field, a part of it decoded,
// the raw field, the text it is part of), as at most 6 bytes; the keys and
// punctuation of the largest record, its raw fields included, take less
// than 2 KiB. A copy may run past its end by up to 24 bytes (an amount's
// digits), which the rest leaves room for.
constexpr std::size_t RECORD_ROOM = 8 * 1024;
static_assert(RECORD_ROOM <= TextOut::CAPACITY);

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t TOPS = 0x8080808080808080ULL;

std::uint64_t load8(const char* from) {
  std::uint64_t word = 0;
  std::memcpy(&word, from, 8);
  return word;
}

// True when any of the eight bytes of word is more than itself in JSON: a
// control below 0x20, DEL and every byte past ASCII (which the slow path
// decodes), a quote or a backslash. A byte below 0x20 borrows, one at or
// above 0x7F carries or has its top bit, a quote or a backslash is zero
// once xored: each sets a top bit, and neighbours are only flagged beside a
// real one.
constexpr bool needs_escape(std::uint64_t word) {
  const std::uint64_t quote = word ^ (ONES * '"');
  const std::uint64_t backslash = word ^ (ONES * '\\');
  const std::uint64_t flagged = ((word - ONES * 0x20) & ~word) | (word + ONES) |
                                word | ((quote - ONES) & ~quote) |
                                ((backslash - ONES) & ~backslash);
  return (flagged & TOPS) != 0;
}
static_assert(!needs_escape(0x2020202020202020ULL) &&
              !needs_escape(0x7E7E7E7E7E7E7E7EULL) &&
              needs_escape(0x2020202020201F20ULL) &&
              needs_escape(0x7F20202020202020ULL) &&
              needs_escape(0x2020202080202020ULL) &&
              needs_escape(0x2020222020202020ULL) &&
              needs_escape(0x202020205C202020ULL));

// The text without its trailing spaces, eight at a time from its end; the
// view keeps the text's pointer.
std::string_view trim_end(std::string_view text) {
  std::size_t size = text.size();
  while (size >= 8 && load8(text.data() + size - 8) == ONES * ' ') size -= 8;
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

char* two_digits(char* at, int value) {
  std::memcpy(at, &DIGIT_PAIRS[2 * static_cast<std::size_t>(value)], 2);
  return at + 2;
}

// count digits of value (its last ones when it has more), two at a time
// from the last, at at.
char* put_digits(char* at, std::uint64_t value, std::size_t count) {
  char* const end = at + count;
  char* from = end;
  while (from - at >= 2) {
    from -= 2;
    std::memcpy(from, &DIGIT_PAIRS[2 * (value % 100)], 2);
    value /= 100;
  }
  if (from != at) *at = static_cast<char>('0' + value % 10);
  return end;
}

// The decimal digits of value, as std::to_chars writes them.
char* unsigned_digits(char* at, std::uint64_t value) {
  return put_digits(at, value, digit_count(value));
}

char* integer(char* at, std::uint64_t value) {
  return unsigned_digits(at, value);
}
char* integer(char* at, std::int64_t value) {
  if (value < 0) *at++ = '-';
  return unsigned_digits(at, minor_magnitude(value));
}
char* integer(char* at, int value) {
  return integer(at, static_cast<std::int64_t>(value));
}

// "YYYY-MM-DD" quoted, as format_iso_date writes it; null for a date that is
// not one.
char* date(char* at, const Date& date) {
  if (!date.valid || date.year < 0 || date.year > 9999) {
    return put<run("null")>(at);
  }
  *at++ = '"';
  at = two_digits(at, date.year / 100);
  at = two_digits(at, date.year % 100);
  *at++ = '-';
  at = two_digits(at, date.month);
  *at++ = '-';
  at = two_digits(at, date.day);
  *at++ = '"';
  return at;
}

// An amount's decimal text, unquoted, as format_amount writes it: "-" when
// negative, one digit at least before the mark and exactly its decimals
// (0 to 9) after it.
char* amount_digits(char* at, const Amount& amount) {
  if (amount.minor < 0 || amount.negative) *at++ = '-';
  const std::uint64_t magnitude = minor_magnitude(amount.minor);
  const auto places =
      static_cast<std::size_t>(std::clamp(amount.decimals, 0, 9));
  if (places == 0) return unsigned_digits(at, magnitude);
  const std::uint64_t scale = POWERS_OF_TEN[places];
  at = unsigned_digits(at, magnitude / scale);
  *at++ = '.';
  return put_digits(at, magnitude % scale, places);
}

char* boolean(char* at, bool value) {
  return value ? put<run("true")>(at) : put<run("false")>(at);
}

char* decimals(char* at, char field) {
  if (field >= '0' && field <= '9') {
    *at++ = field;
    return at;
  }
  return put<run("null")>(at);
}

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

// True when text is ASCII that JSON copies as it is.
bool is_plain(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

bool has_non_ascii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
}

// A record's bytes copied with room past them, so that any text of the
// record can be read sixteen bytes at a time, past its end, and the texts
// decoded from it too when they are decoded from the copy.
class RecordCopy {
 public:
  static constexpr std::size_t LENGTH = relvex::AFB_RECORD_LENGTH;
  static constexpr std::size_t PAST = 16;

  explicit RecordCopy(const Record& record) : none_(record.record().empty()) {
    std::memset(bytes_.data() + LENGTH, ' ', PAST);
    if (!none_) {
      std::memcpy(bytes_.data(), record.record().data(), LENGTH);
    } else {
      std::memset(bytes_.data(), ' ', LENGTH);
    }
  }
  RecordCopy(const RecordCopy&) = delete;
  RecordCopy& operator=(const RecordCopy&) = delete;

  // The bytes of a field of the record, in the copy; empty, as Record
  // gives them, for no record.
  [[nodiscard]] std::string_view field(relvex::FieldPlace place) const {
    return {bytes_.data() + place.offset, none_ ? 0 : place.length};
  }

 private:
  bool none_;
  std::array<char, LENGTH + PAST> bytes_;
};

// Composes the document in the output buffer. A record's members are
// written at a place with room enough for them (RECORD_ROOM), with no check
// per value; a text of any length has a call of its own.
class JsonWriter {
 public:
  JsonWriter(relvex::OutputBuffer& out, TextEncoding encoding, bool raw_fields)
      : text_(out), encoding_(encoding), raw_fields_(raw_fields) {}

  // Whether each record carries "fields", its layout's fields as it holds
  // them (--raw-fields).
  [[nodiscard]] bool raw_fields() const { return raw_fields_; }

  // Room for one record's members; then done with where they end.
  char* room() { return text_.room(RECORD_ROOM); }
  void done(char* end) { text_.advance_to(end); }

  // A text of a record, unquoted, with its escapes: at most 6 bytes for
  // each of its bytes.
  char* text(char* at, std::string_view text) {
    const std::size_t size = text.size();
    const char* from = text.data();
    if (size >= 8) {
      // Word by word, the last one ending where the text does.
      for (std::size_t i = 0; i + 8 < size; i += 8) {
        const std::uint64_t word = load8(from + i);
        if (needs_escape(word)) return escaped_text(at, text);
        std::memcpy(at + i, &word, 8);
      }
      const std::uint64_t word = load8(from + size - 8);
      if (needs_escape(word)) return escaped_text(at, text);
      std::memcpy(at + size - 8, &word, 8);
      return at + size;
    }
    // A short text read in two pieces that overlap, repeated to fill a
    // word, so that nothing past its end is read.
    if (size >= 4) {
      std::uint32_t head = 0;
      std::uint32_t tail = 0;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + size - 4, 4);
      if (needs_escape(head | std::uint64_t{tail} << 32)) {
        return escaped_text(at, text);
      }
      std::memcpy(at, &head, 4);
      std::memcpy(at + size - 4, &tail, 4);
      return at + size;
    }
    if (size >= 2) {
      std::uint16_t head = 0;
      std::uint16_t tail = 0;
      std::memcpy(&head, from, 2);
      std::memcpy(&tail, from + size - 2, 2);
      const std::uint64_t pair = head | std::uint64_t{tail} << 16;
      if (needs_escape(pair | pair << 32)) return escaped_text(at, text);
      std::memcpy(at, &head, 2);
      std::memcpy(at + size - 2, &tail, 2);
      return at + size;
    }
    if (size == 1) {
      if (needs_escape(ONES * static_cast<unsigned char>(from[0]))) {
        return escaped_text(at, text);
      }
      *at = from[0];
      return at + 1;
    }
    return at;
  }
  // Any text quoted.
  char* string(char* at, std::string_view text) {
    *at++ = '"';
    at = this->text(at, text);
    *at++ = '"';
    return at;
  }

  // A text that lies in a record's copy (a field, or a part decoded from
  // one), with its escapes; without its trailing spaces when TRIM.
  template <bool TRIM>
  [[gnu::always_inline]] char* copied(char* at, std::string_view text) {
#if defined(__SSE2__)
    return copied_text<TRIM>(at, text);
#else
    return this->text(at, TRIM ? trim_end(text) : text);
#endif
  }
  template <relvex::FieldPlace PLACE, bool TRIM>
  [[gnu::always_inline]] char* field(char* at, const RecordCopy& copy) {
    return copied<TRIM>(at, copy.field(PLACE));
  }
  // The record's currency, or the one given beside it where the record
  // leaves its own blank (--currency), without trailing spaces.
  char* currency(char* at, const RecordCopy& copy, const Record& record) {
    const std::string_view currency = record.currency();
    if (currency.data() == record.field(places::CURRENCY).data()) {
      return field<places::CURRENCY, true>(at, copy);
    }
    return this->text(at, trim_end(currency));
  }
  // A field that is blank, as null; otherwise its text without its
  // trailing spaces, quoted.
  template <relvex::FieldPlace PLACE>
  [[gnu::always_inline]] char* optional(char* at, const RecordCopy& copy) {
    char* end = field<PLACE, true>(at + 1, copy);
    if (end == at + 1) return put<run("null")>(at);
    *at = '"';
    *end++ = '"';
    return end;
  }
  // A text of a record's copy, quoted.
  char* quoted(char* at, std::string_view text) {
    *at++ = '"';
    at = copied<false>(at, text);
    *at++ = '"';
    return at;
  }

  // A text of any length, quoted, after what is held; encoding says how to
  // read it.
  void long_string(std::string_view text, TextEncoding encoding);
  void long_string(std::string_view text) { long_string(text, encoding_); }

  Status finish() { return text_.finish(); }

 private:
#if defined(__SSE2__)
  // A text that may be read, and written, 16 bytes past its end: sixteen
  // bytes a comparison, copied whole, the end kept after the last that is
  // not a space when TRIM.
  // Inlined where the text's length is known at compile time: the loop
  // and its masks then fold away.
  template <bool TRIM>
  [[gnu::always_inline]] char* copied_text(char* at, std::string_view text) {
    const auto bytes = [](char c) { return _mm_set1_epi8(c); };
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size(); i += 16) {
      const __m128i chunk =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), chunk);
      const std::size_t left = text.size() - i;
      const std::uint32_t inside = left >= 16 ? 0xFFFF : (1U << left) - 1;
      // Signed, the bytes past ASCII are below 0x20 too.
      const __m128i escapes =
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(chunk, bytes(0x20)),
                                    _mm_cmpeq_epi8(chunk, bytes(0x7F))),
                       _mm_or_si128(_mm_cmpeq_epi8(chunk, bytes('"')),
                                    _mm_cmpeq_epi8(chunk, bytes('\\'))));
      if ((static_cast<std::uint32_t>(_mm_movemask_epi8(escapes)) & inside) !=
          0) {
        return escaped_text(at, TRIM ? trim_end(text) : text);
      }
      if constexpr (TRIM) {
        const std::uint32_t kept =
            ~static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, bytes(' ')))) &
            inside;
        if (kept != 0) end = i + static_cast<std::size_t>(std::bit_width(kept));
      }
    }
    return at + (TRIM ? end : text.size());
  }
#endif

  // text decoded (when it is not ASCII) and escaped byte by byte.
  char* escaped_text(char* at, std::string_view text) {
    if (has_non_ascii(text)) {
      // Decoded first: the UTF-8 then needs only the ASCII escapes, its
      // bytes past ASCII written as they are, as dump() writes them.
      utf8_.clear();
      append_utf8(utf8_, text, encoding_, ControlBytes::keep);
      return escaped(utf8_, at);
    }
    return escaped(text, at);
  }
  void long_escaped(std::string_view text);

  TextOut text_;
  TextEncoding encoding_;
  bool raw_fields_;
  std::string utf8_;  // the decoded text of the string being written
};

void JsonWriter::long_string(std::string_view text, TextEncoding encoding) {
  const bool plain = is_plain(text);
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
  if (!plain && has_non_ascii(text)) {
    utf8_.clear();
    append_utf8(utf8_, text, encoding, ControlBytes::keep);
    return long_escaped(utf8_);
  }
  long_escaped(text);
}

// UTF-8 text quoted and escaped.
void JsonWriter::long_escaped(std::string_view text) {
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
// After a value that ends bare.
template <std::size_t INDENT>
char* put_amount(char* at, const Amount& amount) {
  if (!amount.valid) {
    return put<run(",") + key<INDENT>("amount") + run("null,") +
               key<INDENT>("minor") + run("null")>(at);
  }
  at = put<run(",") + key<INDENT>("amount") + QUOTE>(at);
  at = amount_digits(at, amount);
  at = put<TEXT_END + key<INDENT>("minor")>(at);
  return integer(at, amount.minor);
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
// the names above, in record order; only with --raw-fields. After a value
// that ends bare; its members lie two spaces past the record's.
template <std::size_t INDENT, std::size_t N>
char* put_fields(JsonWriter& json, char* at, const RecordCopy& copy,
                 const std::array<relvex::FieldDef, N>& layout,
                 const std::array<std::string_view, N>& names) {
  if (!json.raw_fields()) return at;
  at = put<run(",") + key<INDENT>("fields") + run("{")>(at);
  for (std::size_t i = 1; i < N; ++i) {
    if (i > 1) *at++ = ',';
    at = put<run("\n") + spaces<INDENT + 2>() + QUOTE>(at);
    std::memcpy(at, names[i].data(), names[i].size());
    at = put<run("\": \"")>(at + names[i].size());
    at = json.copied<false>(at, copy.field(relvex::field_place(
                                    layout, static_cast<std::int32_t>(i))));
    *at++ = '"';
  }
  return put<close_object<INDENT + 2>()>(at);
}

// The header that every record holds alike, decoded: each record's own
// bank, branch, account, currency and decimals. After a value that ends
// bare.
template <std::size_t INDENT>
char* put_header(JsonWriter& json, char* at, const RecordCopy& copy,
                 const Record& record) {
  at = put<run(",") + key<INDENT>("bank") + QUOTE>(at);
  at = json.field<places::BANK_CODE, false>(at, copy);
  at = put<TEXT_END + key<INDENT>("branch") + QUOTE>(at);
  at = json.field<places::BRANCH_CODE, false>(at, copy);
  at = put<TEXT_END + key<INDENT>("account") + QUOTE>(at);
  at = json.field<places::ACCOUNT_NUMBER, true>(at, copy);
  at = put<TEXT_END + key<INDENT>("currency") + QUOTE>(at);
  at = json.currency(at, copy, record);
  at = put<TEXT_END + key<INDENT>("decimals")>(at);
  return decimals(at, record.decimals_field());
}

// A balance as the value of the member just written.
char* put_balance(JsonWriter& json, char* at, const Balance& balance,
                  const std::array<relvex::FieldDef, 14>& layout) {
  const RecordCopy copy(balance);
  at = put<run("{") + key<ACCOUNT>("line")>(at);
  at = integer(at, balance.line());
  at = put<run(",") + key<ACCOUNT>("date")>(at);
  at = date(at, balance.date());
  at = put_amount<ACCOUNT>(at, balance.amount());
  at = put_header<ACCOUNT>(json, at, copy, balance);
  at = put_fields<ACCOUNT>(json, at, copy, layout, BALANCE_FIELDS);
  return put<close_object<ACCOUNT>()>(at);
}

// The decimal text of value / 10^decimals, quoted, for an exchange rate
// whose decimals may pass those an Amount holds: as append_decimal_text
// writes it, straight into the record's room (21 bytes at most).
char* rate_text(char* at, std::int64_t value, int decimals) {
  *at++ = '"';
  if (value < 0) *at++ = '-';
  at = put_decimal_digits(at, minor_magnitude(value), decimals);
  *at++ = '"';
  return at;
}

// The members of an MMO's "decoded" after its kind.
char* put_original_amount(JsonWriter& json, char* at,
                          const OriginalAmount& mmo) {
  at = put<run(",") + key<DECODED>("currency")>(at);
  at =
      mmo.currency_valid ? json.quoted(at, mmo.currency) : put<run("null")>(at);
  if (mmo.amount_valid) {
    Amount amount;
    amount.minor = mmo.amount_minor;
    amount.decimals = mmo.amount_decimals;
    amount.valid = true;
    at = put<run(",") + key<DECODED>("amount") + QUOTE>(at);
    at = amount_digits(at, amount);
    at = put<TEXT_END + key<DECODED>("minor")>(at);
    at = integer(at, mmo.amount_minor);
    at = put<run(",") + key<DECODED>("amount_decimals")>(at);
    at = integer(at, mmo.amount_decimals);
  } else {
    at = put<run(",") + key<DECODED>("amount") + run("null,") +
             key<DECODED>("minor") + run("null,") +
             key<DECODED>("amount_decimals") + run("null")>(at);
  }
  at = put<run(",") + key<DECODED>("exchange_rate")>(at);
  at = mmo.rate_valid ? rate_text(at, mmo.rate_value, mmo.rate_decimals)
                      : put<run("null")>(at);
  at = put<run(",") + key<DECODED>("currency_field") + QUOTE>(at);
  at = json.copied<false>(at, mmo.currency);
  at = put<TEXT_END + key<DECODED>("amount_field") + QUOTE>(at);
  at = json.copied<false>(at, mmo.amount_field);
  at = put<TEXT_END + key<DECODED>("rate_field") + QUOTE>(at);
  at = json.copied<false>(at, mmo.rate_field);
  *at++ = '"';
  return at;
}

// The runs that open "decoded" with its kind, and that begin each member
// after it, a text.
template <std::size_t N>
consteval auto kind(const char (&name)[N]) {
  return run("{") + key<DECODED>("kind") + QUOTE + run(name) + QUOTE;
}
template <std::size_t N>
consteval auto text_member(const char (&name)[N]) {
  return run(",") + key<DECODED>(name) + QUOTE;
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
// names the shape; each returns the end of its members.
class DecodedWriter {
 public:
  // The views decoded lie in a record's copy.
  DecodedWriter(JsonWriter& json, char* at) : json_(json), at_(at) {}

  char* operator()(const Undecoded& value) {
    at_ = put<kind("undecoded") + text_member("reason")>(at_);
    // The reason is a literal, not a view of the record's copy: it may not
    // be read past its end.
    at_ = json_.text(at_, undecoded_reason(value.reason));
    *at_++ = '"';
    return at_;
  }
  char* operator()(const LabelLine& value) {
    at_ = put<kind("label_line") + text_member("text")>(at_);
    return last(value.text);
  }
  char* operator()(const PartyName& value) {
    at_ = put<kind("party_name") + text_member("party")>(at_);
    at_ = json_.text(at_, party_name(value.party));
    at_ = put<TEXT_END + key<DECODED>("name") + QUOTE>(at_);
    return last(value.name);
  }
  char* operator()(const PartyIdentifier& value) {
    at_ = put<kind("party_identifier") + text_member("party")>(at_);
    at_ = json_.text(at_, party_name(value.party));
    at_ = put<TEXT_END + key<DECODED>("identifier") + QUOTE>(at_);
    at_ = json_.copied<false>(at_, value.identifier);
    at_ = put<TEXT_END + key<DECODED>("type") + QUOTE>(at_);
    return last(value.type);
  }
  char* operator()(const PartyAccount& value) {
    at_ = put<kind("party_account") + text_member("party")>(at_);
    at_ = json_.text(at_, party_name(value.party));
    at_ = put<TEXT_END + key<DECODED>("account") + QUOTE>(at_);
    return last(value.account);
  }
  char* operator()(const EndToEnd& value) {
    at_ = put<kind("end_to_end") + text_member("reference")>(at_);
    at_ = json_.copied<false>(at_, value.reference);
    at_ = put<TEXT_END + key<DECODED>("purpose") + QUOTE>(at_);
    return last(value.purpose);
  }
  char* operator()(const References& value) {
    at_ = put<kind("references") + text_member("remittance")>(at_);
    at_ = json_.copied<false>(at_, value.remittance);
    at_ = put<TEXT_END + key<DECODED>("transaction") + QUOTE>(at_);
    return last(value.transaction);
  }
  char* operator()(const Mandate& value) {
    at_ = put<kind("mandate") + text_member("reference")>(at_);
    at_ = json_.copied<false>(at_, value.reference);
    at_ = put<TEXT_END + key<DECODED>("sequence_type") + QUOTE>(at_);
    return last(value.sequence_type);
  }
  char* operator()(const RemittancePiece& value) {
    at_ = put<kind("remittance_piece") + run(",") + key<DECODED>("last")>(at_);
    at_ = boolean(at_, value.last);
    at_ = put<text_member("text")>(at_);
    return last(value.text);
  }
  char* operator()(const CreditorReference& value) {
    at_ = put<kind("creditor_reference") + text_member("reference")>(at_);
    return last(value.reference);
  }
  char* operator()(const OriginalAmount& value) {
    at_ = put<kind("original_amount")>(at_);
    return put_original_amount(json_, at_, value);
  }

 private:
  // The last member's text and its closing quote.
  char* last(std::string_view value) {
    at_ = json_.copied<false>(at_, value);
    *at_++ = '"';
    return at_;
  }

  JsonWriter& json_;
  char* at_;
};

// A complement, an element of its movement's "complements".
void put_complement(JsonWriter& json, const Complement& complement,
                    bool first) {
  const RecordCopy copy(complement);
  char* at = json.room();
  if (!first) *at++ = ',';
  at = put<run("\n") + spaces<COMPLEMENT - 2>() + run("{") +
           key<COMPLEMENT>("line")>(at);
  at = integer(at, complement.line());
  at = put<run(",") + key<COMPLEMENT>("qualifier") + QUOTE>(at);
  at = json.field<places::QUALIFIER, false>(at, copy);
  at = put<TEXT_END + key<COMPLEMENT>("text") + QUOTE>(at);
  at = json.field<places::COMPLEMENT_TEXT, true>(at, copy);
  at = put<TEXT_END + key<COMPLEMENT>("decoded")>(at);
  const DecodedComplement decoded = decode_complement(
      copy.field(places::QUALIFIER), copy.field(places::COMPLEMENT_TEXT));
  at = std::visit(DecodedWriter(json, at), decoded.value);
  at = put<close_object<DECODED>()>(at);
  at = put_header<COMPLEMENT>(json, at, copy, complement);
  at = put<run(",") + key<COMPLEMENT>("internal_code")>(at);
  at = json.optional<json_places::COMPLEMENT_INTERNAL_CODE>(at, copy);
  at = put<run(",") + key<COMPLEMENT>("operation_code") + QUOTE>(at);
  at = json.field<json_places::COMPLEMENT_OPERATION_CODE, false>(at, copy);
  at = put<TEXT_END + key<COMPLEMENT>("operation_date")>(at);
  at = date(at, decode_date(
                    complement.field(json_places::COMPLEMENT_OPERATION_DATE)));
  at = put_fields<COMPLEMENT>(json, at, copy, relvex::LAYOUT_05,
                              COMPLEMENT_FIELDS);
  json.done(put<close_object<COMPLEMENT>()>(at));
}

// A member's key of a runtime name, on its own line at indent, after the
// members before it (none when first).
void put_key(JsonWriter& json, std::size_t indent, std::string_view name,
             bool& first) {
  char* at = json.room();
  if (!first) *at++ = ',';
  first = false;
  *at++ = '\n';
  std::memset(at, ' ', indent);
  at += indent;
  *at++ = '"';
  std::memcpy(at, name.data(), name.size());
  at = put<run("\": ")>(at + name.size());
  json.done(at);
}

// What a camt.053 document gave for the record that the records have no
// place for, one member per key (a key given twice joins its values), as
// the member "camt" of an object whose members lie INDENT spaces in. After
// a value that ends bare.
template <std::size_t INDENT>
void put_camt(JsonWriter& json, const CamtSide& side, const Record& record,
              bool statement) {
  json.done(put<run(",") + key<INDENT>("camt") + run("{")>(json.room()));
  bool first = true;
  if (statement) {
    put_key(json, INDENT + 2, "message", first);
    json.long_string(side.message);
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
    for (const auto& [name, text] : members) {
      put_key(json, INDENT + 2, name, first);
      json.long_string(text, TextEncoding::utf8);
    }
  }
  char* at = json.room();
  at = first ? put<run("}")>(at) : put<close_object<INDENT + 2>()>(at);
  json.done(at);
}

// A movement, an element of "movements", and its complements. remittance is
// the statement's joiner, reused for each movement so that none allocates.
void put_movement(JsonWriter& json, const Movement& movement, bool first,
                  Reconciler& reconciler, RemittanceTextJoiner& remittance,
                  const CamtSide* camt) {
  const RecordCopy copy(movement);
  char* at = json.room();
  if (!first) *at++ = ',';
  at = put<run("\n") + spaces<MOVEMENT - 2>() + run("{") +
           key<MOVEMENT>("line")>(at);
  at = integer(at, movement.line());
  at = put<run(",") + key<MOVEMENT>("operation_code") + QUOTE>(at);
  at = json.field<places::OPERATION_CODE, false>(at, copy);
  at = put<TEXT_END + key<MOVEMENT>("operation_date")>(at);
  at = date(at, movement.operation_date());
  at = put<run(",") + key<MOVEMENT>("value_date")>(at);
  at = date(at, movement.value_date());
  at = put<run(",") + key<MOVEMENT>("label") + QUOTE>(at);
  at = json.field<places::LABEL, true>(at, copy);
  at = put<TEXT_END + key<MOVEMENT>("entry_number") + QUOTE>(at);
  at = json.field<places::ENTRY_NUMBER, true>(at, copy);
  at = put<TEXT_END + key<MOVEMENT>("reference") + QUOTE>(at);
  at = json.field<places::REFERENCE, true>(at, copy);
  *at++ = '"';
  const Amount amount = movement.amount();
  reconciler.add(amount);
  at = put_amount<MOVEMENT>(at, amount);
  json.done(put<run(",") + key<MOVEMENT>("complements") + run("[")>(at));
  remittance.clear();
  bool none = true;
  for (const Complement complement : movement.complements()) {
    put_complement(json, complement, none);
    none = false;
    remittance.add(complement.qualifier(), complement.text());
  }
  at = json.room();
  at = none ? put<run("]")>(at) : put<close_array<MOVEMENT + 2>()>(at);
  at = put<run(",") + key<MOVEMENT>("remittance_text")>(at);
  if (remittance.pieces() > 0) {
    json.done(at);
    json.long_string(remittance.text());
    at = json.room();
  } else {
    at = put<run("null")>(at);
  }
  at = put_header<MOVEMENT>(json, at, copy, movement);
  at = put<run(",") + key<MOVEMENT>("internal_code")>(at);
  at = json.optional<json_places::MOVEMENT_INTERNAL_CODE>(at, copy);
  at = put<run(",") + key<MOVEMENT>("reject_reason")>(at);
  at = json.optional<places::REJECT_REASON>(at, copy);
  at = put<run(",") + key<MOVEMENT>("commission_exemption")>(at);
  at = json.optional<json_places::MOVEMENT_COMMISSION_EXEMPTION>(at, copy);
  at = put<run(",") + key<MOVEMENT>("unavailability")>(at);
  at = json.optional<json_places::MOVEMENT_UNAVAILABILITY>(at, copy);
  at = put_fields<MOVEMENT>(json, at, copy, relvex::LAYOUT_04, MOVEMENT_FIELDS);
  if (camt != nullptr) {
    json.done(at);
    put_camt<MOVEMENT>(json, *camt, movement, false);
    at = json.room();
  }
  json.done(put<close_object<MOVEMENT>()>(at));
}

char* put_reconciliation(char* at, const Statement& statement,
                         const Reconciler& reconciler) {
  const Reconciliation result =
      reconciler.result(statement.closing.amount(), statement.closed);
  if (!result.computable) return put<run("null")>(at);
  at = put<run("{") + key<ACCOUNT>("balanced")>(at);
  at = boolean(at, result.balanced);
  at = put<run(",") + key<ACCOUNT>("movements") + QUOTE>(at);
  at = amount_digits(at, result.movements);
  at = put<TEXT_END + key<ACCOUNT>("movements_minor")>(at);
  at = integer(at, result.movements.minor);
  at = put<run(",") + key<ACCOUNT>("difference") + QUOTE>(at);
  at = amount_digits(at, result.difference);
  at = put<TEXT_END + key<ACCOUNT>("difference_minor")>(at);
  at = integer(at, result.difference.minor);
  return put<close_object<ACCOUNT>()>(at);
}

// A statement, an element of "statements".
void put_statement(JsonWriter& json, const Statement& statement, bool first,
                   const CamtSide* camt) {
  const Balance& account = statement.opening;
  char* at = json.room();
  if (!first) *at++ = ',';
  at = put<run("\n") + spaces<STATEMENT - 2>() + run("{") +
           key<STATEMENT>("account") + run("{") + key<ACCOUNT>("bank") + QUOTE>(
      at);
  at = json.text(at, account.bank_code());
  at = put<TEXT_END + key<ACCOUNT>("branch") + QUOTE>(at);
  at = json.text(at, account.branch_code());
  at = put<TEXT_END + key<ACCOUNT>("number") + QUOTE>(at);
  at = json.text(at, account.account_number());
  at = put<TEXT_END + key<ACCOUNT>("currency") + QUOTE>(at);
  at = json.text(at, account.currency());
  // The French IBAN (FR, as camt053 writes it by default) and RIB key of
  // the opening balance's account; null when its parts cannot make one.
  const std::string iban = account_iban(IbanCountry::Fr, account);
  at = put<TEXT_END + key<ACCOUNT>("iban")>(at);
  at = iban.empty() ? put<run("null")>(at) : json.string(at, iban);
  at = put<run(",") + key<ACCOUNT>("rib_key")>(at);
  at = iban.empty()
           ? put<run("null")>(at)
           : json.string(at, std::string_view(iban).substr(iban.size() - 2));
  at = put<close_object<ACCOUNT>() + run(",") + key<STATEMENT>("decimals")>(at);
  at = decimals(at, account.decimals_field());
  at = put<run(",") + key<STATEMENT>("opening")>(at);
  at = put_balance(json, at, statement.opening, relvex::LAYOUT_01);
  json.done(at);
  at = json.room();
  at = put<run(",") + key<STATEMENT>("closing")>(at);
  at = statement.closed
           ? put_balance(json, at, statement.closing, relvex::LAYOUT_07)
           : put<run("null")>(at);
  json.done(put<run(",") + key<STATEMENT>("movements") + run("[")>(at));
  Reconciler reconciler(statement.opening.amount());
  RemittanceTextJoiner remittance;
  bool none = true;
  for (const Movement movement : statement.movements) {
    put_movement(json, movement, none, reconciler, remittance, camt);
    none = false;
  }
  at = json.room();
  at = none ? put<run("]")>(at) : put<close_array<MOVEMENT - 2>()>(at);
  at = put<run(",") + key<STATEMENT>("reconciliation")>(at);
  at = put_reconciliation(at, statement, reconciler);
  if (camt != nullptr) {
    json.done(at);
    put_camt<STATEMENT>(json, *camt, statement.opening, true);
    at = json.room();
  }
  json.done(put<close_object<STATEMENT>()>(at));
}

void put_finding(JsonWriter& json, const Finding& finding, bool first) {
  char* at = json.room();
  if (!first) *at++ = ',';
  at = put<run("\n") + spaces<FINDING - 2>() + run("{") + key<FINDING>("line")>(
      at);
  at = integer(at, finding.line);
  at = finding.severity == Severity::Error
           ? put<run(",") + key<FINDING>("severity") + run("\"error\",") +
                 key<FINDING>("message")>(at)
           : put<run(",") + key<FINDING>("severity") + run("\"warning\",") +
                 key<FINDING>("message")>(at);
  json.done(at);
  json.long_string(finding.message);
  json.done(put<close_object<FINDING>()>(json.room()));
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
  char* at = put<run("{") + key<TOP>("format")>(json.room());
  at = integer(at, JSON_FORMAT);
  at = put<run(",") + key<TOP>("encoding") + QUOTE>(at);
  at = json.text(at, text_encoding_name(encoding));
  at = put<TEXT_END + key<TOP>("framing") + QUOTE>(at);
  at = json.text(at, framing_name(file.framing));
  json.done(put<TEXT_END + key<TOP>("statements") + run("[")>(at));
  bool none = true;
  for (const Statement& statement : file.statements) {
    put_statement(json, statement, none, file.camt.get());
    none = false;
  }
  at = json.room();
  at = none ? put<run("]")>(at) : put<close_array<TOP + 2>()>(at);
  json.done(put<run(",") + key<TOP>("findings") + run("[")>(at));
  none = true;
  for (const Finding& finding : file.findings) {
    put_finding(json, finding, none);
    none = false;
  }
  at = json.room();
  at = none ? put<run("]")>(at) : put<close_array<TOP + 2>()>(at);
  json.done(put<close_object<TOP>() + run("\n")>(at));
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
