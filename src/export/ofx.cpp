// SPDX-License-Identifier: MIT
// Composes the OFX document in place, indented two spaces a level, a leaf's
// text on its element's line; the two versions differ in their header, their
// line ends, their charset and the end tags of leaves.
#include "export/ofx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "export/export_text.h"
#include "toolkit/operation_codes.h"

namespace afb120 {
namespace {

using export_text::OfxCharset;
using export_text::trimmed;

constexpr std::size_t HAND_ON = relvex::OutputBuffer::CAPACITY;
constexpr std::size_t NAME_LENGTH = 32;
constexpr std::size_t MEMO_LENGTH = 255;
constexpr std::size_t CHECKNUM_LENGTH = 12;
constexpr std::size_t BANKID_LENGTH = 9;
constexpr std::size_t ACCTID_LENGTH = 22;

constexpr std::string_view V1_HEADER =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n"
    "ENCODING:USASCII\r\nCHARSET:1252\r\nCOMPRESSION:NONE\r\n"
    "OLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
constexpr std::string_view V2_HEADER =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<?OFX OFXHEADER=\"200\" VERSION=\"220\" SECURITY=\"NONE\" "
    "OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n";

bool is_currency(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
           return c >= 'A' && c <= 'Z';
         });
}

// The digits of value, at least width of them, at out; their count (at
// most 11).
std::size_t digits_into(char* out, int value, int width) {
  std::array<char, 12> digits{};
  std::size_t count = 0;
  auto rest = static_cast<unsigned>(std::abs(value));
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  std::size_t written = 0;
  for (auto i = static_cast<int>(count); i < width; ++i) out[written++] = '0';
  while (count > 0) out[written++] = digits[--count];
  return written;
}

void put_digits(std::string& out, int value, int width) {
  std::array<char, 24> text{};
  out.append(text.data(), digits_into(text.data(), value, width));
}

// YYYYMMDD at out: 8 characters for a year of four digits.
std::size_t date_into(char* out, const Date& date) {
  std::size_t written = digits_into(out, date.year, 4);
  written += digits_into(out + written, date.month, 2);
  written += digits_into(out + written, date.day, 2);
  return written;
}

// Text composed and not yet handed on, appended without a test of room
// once need() has made it: a leaf's text is copied in one piece.
class Pending {
 public:
  void need(std::size_t more) {
    if (capacity_ - used_ < more) grow(more);
  }
  void put(char c) { data_[used_++] = c; }
  void put(std::string_view text) {
    std::memcpy(data_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void put_spaces(std::size_t count) {
    std::memset(data_.get() + used_, ' ', count);
    used_ += count;
  }
  void put_digits(int value, int width) {
    used_ += digits_into(data_.get() + used_, value, width);
  }
  void append(std::string_view text) {
    need(text.size());
    put(text);
  }
  // The place after the text held, for a writer that then says where it
  // stopped with end_at; need() first.
  [[nodiscard]] char* at() { return data_.get() + used_; }
  void end_at(const char* end) {
    used_ = static_cast<std::size_t>(end - data_.get());
  }
  [[nodiscard]] std::string_view view() const { return {data_.get(), used_}; }
  [[nodiscard]] std::size_t size() const { return used_; }
  [[nodiscard]] bool empty() const { return used_ == 0; }
  void clear() { used_ = 0; }

 private:
  void grow(std::size_t more) {
    std::size_t capacity = std::max<std::size_t>(capacity_, 2 * HAND_ON);
    while (capacity - used_ < more) capacity *= 2;
    auto data = std::make_unique<char[]>(capacity);
    if (used_ > 0) std::memcpy(data.get(), data_.get(), used_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

// The bytes that a leaf's text holds as they are in both versions.
constexpr std::array<bool, 256> LEAF_PLAIN = [] {
  std::array<bool, 256> plain{};
  for (std::size_t c = 0; c < 0x80; ++c) plain[c] = true;
  plain['&'] = plain['<'] = plain['>'] = false;
  return plain;
}();

// Bytes of a record read as little-endian words, so that the hash is the
// same on every machine.
std::uint64_t word_at(const char* at) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, at, sizeof word);  // one load
  } else {
    for (int i = 7; i >= 0; --i) {
      word = (word << 8) | static_cast<unsigned char>(at[i]);
    }
  }
  return word;
}

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

void hash_record(std::uint64_t& h, std::string_view record) {
  std::size_t at = 0;
  for (; at + 8 <= record.size(); at += 8) {
    h = (h ^ word_at(record.data() + at)) * 0x9FB21C651E98DF25ull;
    h ^= h >> 29;
  }
  for (; at < record.size(); ++at) {
    h = (h ^ static_cast<unsigned char>(record[at])) * 0x100000001B3ull;
  }
}

std::uint64_t movement_hash(const Movement& movement,
                            const ComplementList& complements) {
  std::uint64_t h = 0x6A09E667F3BCC908ull;
  hash_record(h, movement.record());
  for (const Complement complement : complements) {
    hash_record(h, complement.record());
  }
  return mix(h);
}

void put_fitid(std::string& out, std::uint64_t hash, std::uint32_t rank) {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  for (int shift = 60; shift >= 0; shift -= 4) {
    out += HEX[(hash >> shift) & 0xF];
  }
  out += '-';
  put_digits(out, static_cast<int>(rank), 1);
}

// The rank of each hash among those seen in one statement: open addressing
// over a table twice the statement's movements, cleared per statement.
class RankTable {
 public:
  void reset(std::size_t movements) {
    std::size_t capacity = 16;
    while (capacity < 2 * movements) capacity *= 2;
    if (keys_.size() < capacity || keys_.size() > 4 * capacity) {
      keys_.assign(capacity, 0);
      counts_.assign(capacity, 0);
    } else {
      std::fill(counts_.begin(), counts_.end(), 0);
    }
  }
  std::uint32_t next(std::uint64_t hash) {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (counts_[at] == 0) {
        keys_[at] = hash;
        return counts_[at] = 1;
      }
      if (keys_[at] == hash) return ++counts_[at];
    }
  }

 private:
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> counts_;  // 0: free
};

// The cheque's number: the reference zone when it is 1 to 12 digits, else
// the last run of digits of the label, at most 12.
std::string_view cheque_number(const Movement& movement) {
  auto all_digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
  };
  const std::string_view reference = trimmed(movement.reference());
  if (all_digits(reference) && reference.size() <= CHECKNUM_LENGTH) {
    return reference;
  }
  const std::string_view label = movement.label();
  std::size_t end = label.size();
  while (end > 0 && !(label[end - 1] >= '0' && label[end - 1] <= '9')) --end;
  std::size_t start = end;
  while (start > 0 && label[start - 1] >= '0' && label[start - 1] <= '9') {
    --start;
  }
  if (end - start > CHECKNUM_LENGTH) start = end - CHECKNUM_LENGTH;
  return label.substr(start, end - start);
}

inline char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// YYYYMMDD of a DDMMYY field that holds a real date, whose year is 20YY.
char* put_date_of_field(char* at, std::string_view field) {
  const char eight[8] = {'2',      '0',      field[4], field[5],
                         field[2], field[3], field[0], field[1]};
  std::memcpy(at, eight, 8);
  return at + 8;
}

// format_amount's text at at, which needs room for 48 bytes: a '-' for a
// negative amount or sign, the digits, a '.' before the decimals, one digit
// before it at least. The digits lie in a buffer of zeros, so that both
// parts are fixed copies whatever their lengths.
char* put_amount(char* at, const Amount& amount) {
  if (amount.minor < 0 || amount.negative) *at++ = '-';
  const auto bits = static_cast<std::uint64_t>(amount.minor);
  const std::uint64_t magnitude = amount.minor < 0 ? 0 - bits : bits;
  std::array<char, 64> digits;
  digits.fill('0');
  char* const start = digits.data() + 16;
  char* const end = std::to_chars(start, start + 24, magnitude).ptr;
  const auto places =
      static_cast<std::size_t>(std::clamp(amount.decimals, 0, 9));
  const char* const first =
      std::min(start, end - static_cast<std::ptrdiff_t>(places) - 1);
  const auto whole = static_cast<std::size_t>(end - first) - places;
  std::memcpy(at, first, 24);  // at most 20 digits before the point
  at += whole;
  if (places == 0) return at;
  *at++ = '.';
  std::memcpy(at, end - places, 16);  // at most 9 decimals
  return at + places;
}

// The two hexadecimal digits of each byte.
constexpr std::array<std::array<char, 2>, 256> HEX_PAIRS = [] {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t b = 0; b < 256; ++b) pairs[b] = {HEX[b >> 4], HEX[b & 0xF]};
  return pairs;
}();

// The FITID at at: the hash in 16 hexadecimal digits, '-', the rank.
char* put_fitid_at(char* at, std::uint64_t hash, std::uint32_t rank) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    const std::array<char, 2>& pair = HEX_PAIRS[(hash >> shift) & 0xFF];
    at[0] = pair[0];
    at[1] = pair[1];
    at += 2;
  }
  *at++ = '-';
  return std::to_chars(at, at + 10, rank).ptr;
}

// The lines of a transaction, which always lies at the same depth: each
// constant run of them is one copy. A leaf's end is its end tag in XML and
// the line end alone in SGML.
struct TransactionLines {
  std::string_view open_trntype;
  std::string_view trntype_dtposted;
  std::string_view dtposted_end;
  std::string_view dtuser;
  std::string_view dtuser_end;
  std::string_view trnamt;
  std::string_view trnamt_fitid;
  std::string_view fitid_end;
  std::string_view checknum;
  std::string_view checknum_end;
  std::string_view name;
  std::string_view name_end;
  std::string_view memo;
  std::string_view memo_end_close;
  std::string_view close;
};

constexpr TransactionLines V2_LINES{
    "          <STMTTRN>\n            <TRNTYPE>",
    "</TRNTYPE>\n            <DTPOSTED>",
    "</DTPOSTED>\n",
    "            <DTUSER>",
    "</DTUSER>\n",
    "            <TRNAMT>",
    "</TRNAMT>\n            <FITID>",
    "</FITID>\n",
    "            <CHECKNUM>",
    "</CHECKNUM>\n",
    "            <NAME>",
    "</NAME>\n",
    "            <MEMO>",
    "</MEMO>\n          </STMTTRN>\n",
    "          </STMTTRN>\n",
};

constexpr TransactionLines V1_LINES{
    "          <STMTTRN>\r\n            <TRNTYPE>",
    "\r\n            <DTPOSTED>",
    "\r\n",
    "            <DTUSER>",
    "\r\n",
    "            <TRNAMT>",
    "\r\n            <FITID>",
    "\r\n",
    "            <CHECKNUM>",
    "\r\n",
    "            <NAME>",
    "\r\n",
    "            <MEMO>",
    "\r\n          </STMTTRN>\r\n",
    "          </STMTTRN>\r\n",
};

// What a transaction can take: its lines (about 300 bytes), a NAME of 32
// and a MEMO of 255 characters of at most ten bytes each ("&#1114111;").
constexpr std::size_t TRANSACTION_ROOM = 4096;

}  // namespace

struct OfxWriter::State {
  State(const OfxOptions& o, relvex::OutputBuffer& sink)
      : options(o),
        out(sink),
        v1(o.version == OfxVersion::v1),
        eol(v1 ? "\r\n" : "\n"),
        charset(v1 ? OfxCharset::cp1252 : OfxCharset::utf8) {}

  const OfxOptions& options;
  relvex::OutputBuffer& out;
  const bool v1;
  const std::string_view eol;
  const OfxCharset charset;
  bool failed = false;
  bool started = false;
  std::uint64_t transactions = 0;  // TRNUID
  std::size_t depth = 0;
  Pending pending;
  std::string text;
  export_text::Scratch name_text;  // a transaction's NAME, converted
  export_text::Scratch memo_text;  // its MEMO, converted
  RankTable ranks;

  void hand_on() {
    if (!pending.empty() && out.write(pending.view()) != 0) failed = true;
    pending.clear();
  }
  void open(std::string_view name) {
    pending.need(2 * depth + name.size() + 2 + eol.size());
    pending.put_spaces(2 * depth);
    pending.put('<');
    pending.put(name);
    pending.put('>');
    pending.put(eol);
    ++depth;
  }
  void close(std::string_view name) {
    --depth;
    pending.need(2 * depth + name.size() + 3 + eol.size());
    pending.put_spaces(2 * depth);
    pending.put("</");
    pending.put(name);
    pending.put('>');
    pending.put(eol);
  }
  // A leaf of text already in the output's charset; never empty. In XML
  // every character past ASCII is written as a character reference: the
  // document stays UTF-8, and ofxparse, which decodes an XML document's
  // body as ASCII whatever its declaration says, reads it too.
  void leaf(std::string_view name, std::string_view value) {
    // A byte takes at most five: "&amp;", or a reference of its sequence.
    pending.need(2 * depth + 2 * name.size() + 5 + eol.size() +
                 5 * value.size());
    pending.put_spaces(2 * depth);
    pending.put('<');
    pending.put(name);
    pending.put('>');
    for (std::size_t i = 0; i < value.size(); ++i) {
      // The plain run from here on, in one copy.
      std::size_t end = i;
      while (end < value.size() &&
             LEAF_PLAIN[static_cast<unsigned char>(value[end])]) {
        ++end;
      }
      pending.put(value.substr(i, end - i));
      i = end;
      if (i == value.size()) break;
      const char c = value[i];
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 && !v1) {
        i += put_reference(value, i) - 1;
        continue;
      }
      switch (c) {
        case '&': pending.put("&amp;"); break;
        case '<': pending.put("&lt;"); break;
        case '>': pending.put("&gt;"); break;
        default: pending.put(c);
      }
    }
    if (!v1) {
      pending.put("</");
      pending.put(name);
      pending.put('>');
    }
    pending.put(eol);
  }
  // "&#N;" for the well-formed UTF-8 sequence at text[at]; its length.
  std::size_t put_reference(std::string_view utf8, std::size_t at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (length == 4 ? 0x07u : length == 3 ? 0x0Fu : 0x1Fu);
    for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
    }
    pending.put("&#");
    pending.put_digits(static_cast<int>(code), 1);
    pending.put(';');
    return length;
  }
  // A leaf of the file's text, converted; left out when nothing remains.
  void text_leaf(std::string_view name, std::string_view raw,
                 std::size_t max_characters) {
    text.clear();
    export_text::append_ofx_text(text, trimmed(raw), options.encoding, charset,
                                 max_characters);
    if (!text.empty()) leaf(name, text);
  }
  void date_leaf(std::string_view name, const Date& date) {
    std::array<char, 24> value{};
    leaf(name, {value.data(), date_into(value.data(), date)});
  }
  void status() {
    open("STATUS");
    leaf("CODE", "0");
    leaf("SEVERITY", "INFO");
    close("STATUS");
  }

  void start() {
    started = true;
    pending.append(v1 ? V1_HEADER : V2_HEADER);
    open("OFX");
    open("SIGNONMSGSRSV1");
    open("SONRS");
    status();
    const OfxTime& t = options.server;
    std::string when;
    put_digits(when, t.year, 4);
    for (int part : {t.month, t.day, t.hour, t.minute, t.second}) {
      put_digits(when, part, 2);
    }
    when += ".000[";
    when += t.utc_offset_minutes < 0 ? '-' : '+';
    const int offset = std::abs(t.utc_offset_minutes);
    put_digits(when, offset / 60, 1);
    if (offset % 60 != 0) {
      // Decimal hours, as readers take them: +5.5 for 5 h 30.
      when += '.';
      put_digits(when, offset % 60 * 100 / 60, 2);
      while (when.back() == '0') when.pop_back();
    }
    when += ':';
    for (const char c : t.zone) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) when += c;
    }
    when += ']';
    leaf("DTSERVER", when);
    leaf("LANGUAGE", "FRA");
    close("SONRS");
    close("SIGNONMSGSRSV1");
    open("BANKMSGSRSV1");
  }

  // True when one of the eight bytes at bytes is not LEAF_PLAIN.
  static bool needs_escape(const char* bytes) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    // 0x80 in each byte equal to c, exactly.
    auto equal = [word](unsigned char c) {
      const std::uint64_t t = word ^ (c * ONES);
      return ~(((t & LOW7) + LOW7) | t | LOW7);
    };
    return ((word & ~LOW7) | equal('&') | equal('<') | equal('>')) != 0;
  }
  // value escaped as leaf() writes it, at at (room for ten bytes a byte).
  char* put_escaped(char* at, std::string_view value) const {
    const char* from = value.data();
    const char* const end = from + value.size();
    while (from < end) {
      // The plain run from here on, in one copy; eight bytes at a time while
      // none of them is '&', '<', '>' or past ASCII.
      const char* run = from;
      while (end - run >= 8 && !needs_escape(run)) run += 8;
      while (run < end && LEAF_PLAIN[static_cast<unsigned char>(*run)]) ++run;
      const auto size = static_cast<std::size_t>(run - from);
      std::memcpy(at, from, size);
      at += size;
      from = run;
      if (from == end) break;
      const char c = *from;
      if (static_cast<unsigned char>(c) >= 0x80 && !v1) {
        from += put_reference_at(at, value,
                                 static_cast<std::size_t>(from - value.data()));
        continue;
      }
      switch (c) {
        case '&': at = put_text(at, "&amp;"); break;
        case '<': at = put_text(at, "&lt;"); break;
        case '>': at = put_text(at, "&gt;"); break;
        default: *at++ = c;
      }
      ++from;
    }
    return at;
  }
  // put_reference at at, which it moves past what it wrote.
  static std::size_t put_reference_at(char*& at, std::string_view utf8,
                                      std::size_t from) {
    const auto lead = static_cast<unsigned char>(utf8[from]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (length == 4 ? 0x07u : length == 3 ? 0x0Fu : 0x1Fu);
    for (std::size_t i = 1; i < length && from + i < utf8.size(); ++i) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[from + i]) & 0x3Fu);
    }
    at = put_text(at, "&#");
    at = std::to_chars(at, at + 10, static_cast<std::uint32_t>(code)).ptr;
    *at++ = ';';
    return length;
  }
  // A text leaf of a transaction: its open tag, the text escaped, its end;
  // nothing when the text is empty.
  char* put_text_leaf(char* at, std::string_view open_tag,
                      std::string_view value, std::string_view end) const {
    if (value.empty()) return at;
    at = put_text(at, open_tag);
    at = put_escaped(at, value);
    return put_text(at, end);
  }

  // One STMTTRN, composed in place from constant runs of its lines.
  void transaction(const Movement& movement) {
    if (v1) {
      transaction_in<true>(movement);
    } else {
      transaction_in<false>(movement);
    }
  }
  // Each version apart, so that the runs' lengths are constants and their
  // copies a few moves.
  template <bool V1>
  void transaction_in(const Movement& movement) {
    constexpr const TransactionLines& lines = V1 ? V1_LINES : V2_LINES;
    const Amount amount = movement.amount();
    const bool credit = !(amount.minor < 0 || amount.negative);
    const ComplementList complements = movement.complements();

    pending.need(TRANSACTION_ROOM);
    char* at = pending.at();
    at = put_text(at, lines.open_trntype);
    at = put_text(at, ofx_transaction_type(movement.operation_code(), credit));
    at = put_text(at, lines.trntype_dtposted);
    // Real dates, as the check found: their digits are the field's.
    at = put_date_of_field(at, movement.operation_date_field());
    at = put_text(at, lines.dtposted_end);
    const std::string_view value_date = movement.value_date_field();
    if (decode_date(value_date).valid) {
      at = put_text(at, lines.dtuser);
      at = put_date_of_field(at, value_date);
      at = put_text(at, lines.dtuser_end);
    }
    at = put_text(at, lines.trnamt);
    at = put_amount(at, amount);
    at = put_text(at, lines.trnamt_fitid);
    const std::uint64_t hash = movement_hash(movement, complements);
    at = put_fitid_at(at, hash, ranks.next(hash));
    at = put_text(at, lines.fitid_end);
    if (movement.operation_code() == "01") {
      at = put_text_leaf(at, lines.checknum, cheque_number(movement),
                         lines.checknum_end);
    }
    // ASCII text is converted and escaped where it goes; other text is
    // converted apart first, as a character may take several bytes.
    std::string_view name = export_text::counterparty_name(complements, credit);
    if (name.empty()) name = movement.label();
    char* const name_at = put_text(at, lines.name);
    if (char* const end = export_text::put_ofx_text_escaped(
            name_at, trimmed(name), NAME_LENGTH);
        end != nullptr) {
      at = end == name_at ? at : put_text(end, lines.name_end);
    } else {
      export_text::append_ofx_text(name_text, trimmed(name), options.encoding,
                                   charset, NAME_LENGTH);
      at = put_text_leaf(at, lines.name, name_text.view(), lines.name_end);
    }
    char* const memo_at = put_text(at, lines.memo);
    char* end = export_text::put_ofx_information_escaped(
        memo_at, movement, complements, MEMO_LENGTH);
    if (end == nullptr) {
      export_text::ofx_information(movement, complements, options.encoding,
                                   charset, MEMO_LENGTH, memo_text);
      end = put_escaped(memo_at, memo_text.view());
    }
    at = end == memo_at ? put_text(at, lines.close)
                        : put_text(end, lines.memo_end_close);
    pending.end_at(at);
    if (pending.size() >= HAND_ON) hand_on();
  }

  void statement(const Statement& source) {
    const Balance& opening = source.opening;
    open("STMTTRNRS");
    std::string uid;
    put_digits(uid, static_cast<int>(++transactions % 1'000'000'000), 1);
    leaf("TRNUID", uid);
    status();
    open("STMTRS");
    leaf("CURDEF", opening.currency());
    open("BANKACCTFROM");
    text_leaf("BANKID", opening.bank_code(), BANKID_LENGTH);
    text_leaf("BRANCHID", opening.branch_code(), ACCTID_LENGTH);
    text_leaf("ACCTID", opening.account_number(), ACCTID_LENGTH);
    leaf("ACCTTYPE", "CHECKING");
    close("BANKACCTFROM");
    open("BANKTRANLIST");
    date_leaf("DTSTART", opening.date());
    date_leaf("DTEND", source.closing.date());
    ranks.reset(source.movements.size());
    for (const Movement movement : source.movements) transaction(movement);
    close("BANKTRANLIST");
    open("LEDGERBAL");
    Amount closing = source.closing.amount();
    closing.negative = false;  // a zero balance is no overdraft
    leaf("BALAMT", format_amount(closing).view());
    date_leaf("DTASOF", source.closing.date());
    close("LEDGERBAL");
    close("STMTRS");
    close("STMTTRNRS");
  }
};

namespace {

OfxCheck refusal(std::uint64_t line, std::string reason) {
  return {Status::unwritable, line, std::move(reason)};
}

// The text of a field as the document would hold it, for the blank checks.
bool converts_to_nothing(std::string_view raw, const OfxOptions& options) {
  std::string text;
  export_text::append_ofx_text(text, trimmed(raw), options.encoding,
                               OfxCharset::utf8, 1);
  return text.empty();
}

}  // namespace

OfxCheck check_ofx(const Statement& statement, const OfxOptions& options) {
  const Balance& opening = statement.opening;
  if (!statement.closed) {
    return refusal(opening.line(), "the statement has no closing balance");
  }
  if (!is_currency(opening.currency())) {
    return refusal(opening.line(),
                   "the currency code is not three capital letters");
  }
  if (converts_to_nothing(opening.bank_code(), options)) {
    return refusal(opening.line(), "the bank code is blank");
  }
  if (converts_to_nothing(opening.account_number(), options)) {
    return refusal(opening.line(), "the account number is blank");
  }
  for (const Balance* balance : {&statement.opening, &statement.closing}) {
    const char* what =
        balance == &statement.opening ? "opening balance" : "closing balance";
    if (!balance->date().valid) {
      return refusal(balance->line(), std::string("the date of the ") + what +
                                          " is not a real date");
    }
    if (!balance->amount().valid) {
      return refusal(balance->line(),
                     std::string("the ") + what + " is malformed");
    }
  }
  for (const Movement movement : statement.movements) {
    if (!movement.amount().valid) {
      return refusal(movement.line(), "the movement amount is malformed");
    }
    if (!movement.operation_date().valid) {
      return refusal(movement.line(), "the operation date is not a real date");
    }
  }
  return {};
}

OfxWriter::OfxWriter(const OfxOptions& options, relvex::OutputBuffer& out)
    : state_(std::make_unique<State>(options, out)) {}

OfxWriter::~OfxWriter() = default;

Status OfxWriter::write(const Statement& statement, OfxCheck* check) {
  *check = check_ofx(statement, state_->options);
  if (check->status != Status::ok) return Status::unwritable;
  return write_checked(statement);
}

Status OfxWriter::write_checked(const Statement& statement) {
  State& s = *state_;
  if (!s.started) s.start();
  s.statement(statement);
  s.hand_on();
  return s.failed ? Status::write_failed : Status::ok;
}

Status OfxWriter::finish() {
  State& s = *state_;
  if (!s.started) s.start();
  s.close("BANKMSGSRSV1");
  s.close("OFX");
  s.hand_on();
  return s.failed ? Status::write_failed : Status::ok;
}

Status write_ofx(std::span<const Statement> statements,
                 const OfxOptions& options, relvex::OutputBuffer& out,
                 OfxCheck* check) {
  OfxWriter writer(options, out);
  *check = {};
  Status status = Status::ok;
  for (const Statement& statement : statements) {
    status = writer.write(statement, check);
    if (status != Status::ok) break;
  }
  const Status finished = writer.finish();
  return status != Status::ok ? status : finished;
}

std::string ofx_fitid(const Movement& movement, std::uint32_t rank) {
  std::string id;
  put_fitid(id, movement_hash(movement, movement.complements()), rank);
  return id;
}

namespace {

class OfxFormat final : public Format {
 public:
  explicit OfxFormat(const OfxFormatOptions& options) : options_(options) {}

  FormatTraits traits() const override { return {"ofx", true, false, true}; }

  Verdict check(const ExportStatement& entry, std::span<const ExportFile> files,
                const ExportContext& context) override {
    const OfxCheck check = check_ofx(*entry.statement, writer_options(context));
    if (check.status == Status::ok) return {};
    return refused_at(*files[entry.file].file, check.line,
                      "cannot write OFX: " + check.reason);
  }

  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    const OfxOptions options = writer_options(context);
    OfxWriter writer(options, out);
    for (const ExportStatement& entry : input.statements) {
      // Checked by the frame: only a write can fail here.
      if (writer.write_checked(*entry.statement) != Status::ok) break;
    }
    return writer.finish();
  }

 private:
  [[nodiscard]] OfxOptions writer_options(const ExportContext& context) const {
    OfxOptions options;
    options.version = options_.version;
    const RunTime& now = context.now;
    options.server = {
        now.year,
        now.month,
        now.day,
        now.hour,
        now.minute,
        std::min(now.second, 59),
        context.zone.utc_offset_minutes,
        context.zone.name.empty() && context.zone.utc_offset_minutes == 0
            ? std::string("GMT")
            : context.zone.name};
    options.encoding = context.encoding;
    return options;
  }

  OfxFormatOptions options_;
};

}  // namespace

FormatPtr make_ofx_format(const OfxFormatOptions& options) {
  return std::make_unique<OfxFormat>(options);
}

}  // namespace afb120
