// SPDX-License-Identifier: MIT
// Writes the camt.053 document as it goes: every element in the order its
// schema's sequence asks, every text cut to its type's length. Everything
// that can refuse a statement is checked before the first byte is written.
#include "export/camt053.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/text_out.h"
#include "toolkit/bank_transaction_codes.h"
#include "toolkit/complements.h"
#include "toolkit/decimal_text.h"
#include "toolkit/text.h"

namespace afb120 {

namespace {

// Lengths of the schema's text types, in characters. Text is cut while still
// Latin-1, where a byte is a character.
constexpr std::size_t MAX34 = 34;
constexpr std::size_t MAX35 = 35;
constexpr std::size_t MAX140 = 140;
constexpr std::size_t MAX500 = 500;
// Amounts carry at most 5 decimals and 18 digits in all.
constexpr int MAX_DECIMALS = 5;
constexpr std::uint64_t DIGITS_LIMIT = 1'000'000'000'000'000'000ULL;  // 10^18

std::string decimal_text(std::uint64_t value, int decimals) {
  return unsigned_decimal_text(value, decimals);
}

// The same text in place, so that an entry's amounts allocate nothing:
// composed from its last digit back, it ends at the middle of its array,
// and the 32 bytes from its start can always be read.
struct DecimalChars {
  static constexpr std::size_t END = 32;
  std::array<char, 2 * END> chars{};
  std::size_t first = END;
  [[nodiscard]] const char* data() const { return chars.data() + first; }
  [[nodiscard]] std::size_t size() const { return END - first; }
  [[nodiscard]] std::string_view view() const { return {data(), size()}; }
};

// As put_decimal_digits writes it: at least one digit before the point,
// exactly decimals after it, none when decimals is 0 or less.
DecimalChars decimal_chars(std::uint64_t value, int decimals) {
  DecimalChars text;
  // 20 digits at most, or the decimals' zeros, and the point: 32 bytes hold
  // up to 30 decimals, past any field's.
  const auto places = static_cast<std::size_t>(std::clamp(decimals, 0, 30));
  char* const end = text.chars.data() + DecimalChars::END;
  char* at = end;
  for (std::size_t i = 0; i < places; ++i) {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  if (places > 0) *--at = '.';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text.first = static_cast<std::size_t>(at - text.chars.data());
  return text;
}

std::uint64_t magnitude(std::int64_t minor) { return minor_magnitude(minor); }

// Control bytes become spaces: XML 1.0 has no way to write them. The text
// kept from the records holds them as they are; the XML writer writes each
// as a space, and trimming takes them for spaces already.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20; }
bool reads_as_space(char c) { return c == ' ' || is_control(c); }

std::string cleaned(std::string_view latin1) {
  std::string text(latin1);
  for (char& c : text) {
    if (is_control(c)) c = ' ';
  }
  return text;
}

// The high bit of each byte of word that reads as no space (above 0x20),
// exact in every lane: the low seven bits of a byte plus 0x5F reach 0x80
// from 0x21 on and never carry into the next byte.
std::uint64_t solid_bytes(std::uint64_t word) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
  return (((word & ~HIGH) + ONES * (0x80 - 0x21)) | word) & HIGH;
}

// Fields are padded with spaces: the blank runs are skipped eight bytes at
// a time, the lanes read in memory order on a little-endian machine.
constexpr bool WORDS_IN_ORDER = std::endian::native == std::endian::little;

// Trimming takes control bytes for the spaces they are written as, which
// the toolkit's trim_spaces does not.
std::string_view trimmed_right(std::string_view text) {
  std::size_t last = text.size();
  if constexpr (WORDS_IN_ORDER) {
    for (; last >= 8; last -= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + last - 8, sizeof word);
      const std::uint64_t solid = solid_bytes(word);
      if (solid != 0) {
        const auto lane =
            static_cast<std::size_t>(63 - std::countl_zero(solid)) / 8;
        return text.substr(0, last - 7 + lane);
      }
    }
    // The few bytes left are the head of a text of eight or more: its
    // first word, the lanes from last on already found blank, ends the
    // walk without a byte loop.
    if (last != 0 && text.size() >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data(), sizeof word);
      const std::uint64_t solid =
          solid_bytes(word) & ((std::uint64_t{1} << (8 * last)) - 1);
      if (solid == 0) return text.substr(0, 0);
      return text.substr(
          0, static_cast<std::size_t>(63 - std::countl_zero(solid)) / 8 + 1);
    }
  }
  while (last > 0 && reads_as_space(text[last - 1])) --last;
  return text.substr(0, last);
}

std::string_view trimmed_left(std::string_view text) {
  std::size_t first = 0;
  if constexpr (WORDS_IN_ORDER) {
    for (; first + 8 <= text.size(); first += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + first, sizeof word);
      const std::uint64_t solid = solid_bytes(word);
      if (solid != 0) {
        return text.substr(
            first + static_cast<std::size_t>(std::countr_zero(solid)) / 8);
      }
    }
  }
  while (first < text.size() && reads_as_space(text[first])) ++first;
  return text.substr(first);
}

std::string_view trimmed(std::string_view text) {
  return trimmed_right(trimmed_left(text));
}

// A field's value: trimmed, cut to the type's length, trimmed again. Once
// the left is trimmed, the right needs trimming only once: what a cut
// leaves of a text trimmed on the right is trimmed on the right already,
// and a text that needs no cut ends as trimming would end it.
std::string_view field_view(std::string_view raw, std::size_t max) {
  return trimmed_right(trimmed_left(raw).substr(0, max));
}

// Texts of one movement, kept from one movement to the next so that their
// room is reused: gathering a movement's details allocates nothing once the
// first movements have grown them.
class TextList {
 public:
  void clear() { count_ = 0; }
  // A new empty text at the end.
  std::string& add() {
    if (count_ == items_.size()) items_.emplace_back();
    std::string& item = items_[count_++];
    item.clear();
    return item;
  }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] std::span<const std::string> items() const {
    return {items_.data(), count_};
  }

 private:
  std::vector<std::string> items_;
  std::size_t count_ = 0;
};

// Half of a two-part complement: offset 0 or 35 of the 70 characters.
std::string_view half(std::string_view text, std::size_t which) {
  return complement_half(text, which);
}

bool is_currency(std::string_view code) { return is_currency_code(code); }

bool is_code4(std::string_view code) {
  return !code.empty() && code.size() <= 4 &&
         std::all_of(code.begin(), code.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; });
}

// 2-digit year, month and day for identifiers.
std::string compact_date(const Date& date) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d%02d%02d", date.year % 100,
                date.month, date.day);
  return text.data();
}

// One party of a transaction as its complements describe it. Its texts are
// views of the records, as is every detail below that is one field as it
// stands: the statement's bytes outlive the entry, and nothing is copied.
struct Party {
  std::string_view name;
  std::string_view id;
  std::string_view id_type;
  bool sepa_creditor = false;  // a SEPA creditor identifier (ICS)
  [[nodiscard]] bool empty() const { return name.empty() && id.empty(); }
  void clear() { *this = Party{}; }
};

// MMO: the amount as the payer instructed it, in its own currency, and the
// rate it was converted at.
struct InstructedAmount {
  bool present = false;
  std::string amount;    // without sign, its own decimals
  std::string currency;  // the original currency
  std::string rate;      // empty: no rate to write
  void clear() {
    present = false;
    amount.clear();
    currency.clear();
    rate.clear();
  }
};

// A rate as the message's BaseOneRate holds it: at most 10 decimals and 11
// digits. Trailing zeros of the fraction are dropped (the value stays the
// same); empty when the rate has more decimals than that.
void assign_rate_text(std::string& out, std::uint64_t value, int decimals) {
  const DecimalChars digits = decimal_chars(value, decimals);
  std::string_view text = digits.view();
  if (text.find('.') != std::string_view::npos) {
    text = text.substr(0, text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  const std::size_t point = text.find('.');
  constexpr std::size_t MAX_RATE_DECIMALS = 10;
  if (point != std::string_view::npos &&
      text.size() - point - 1 > MAX_RATE_DECIMALS) {
    out.clear();
    return;
  }
  out.assign(text);
}

// What the complements of one movement say, gathered before writing since
// the schema's order is not the order of the records. One is kept for the
// whole document and cleared for each movement.
struct TransactionDetails {
  std::string_view payment_information_id;    // REF, first half
  std::string_view instruction_id;            // REF, second half
  std::string_view end_to_end_id;             // RCN, first half
  std::string_view mandate_id;                // RUM, first half
  Party debtor;                               // NPY, IPY
  std::string_view debtor_account;            // CPY
  Party ultimate_debtor;                      // NPO, IPO
  Party creditor;                             // NBE, IBE
  std::string_view creditor_account;          // CBE
  Party ultimate_creditor;                    // NBU, IBU
  std::string_view purpose;                   // RCN, second half
  TextList unstructured;                      // LCC and LC2
  std::string_view creditor_reference;        // LCS
  std::string_view return_reason;             // positions 41-42 of the 04
  TextList additional;                        // everything else, qualified
  std::vector<std::string_view> label_lines;  // LIB, for AddtlNtryInf
  InstructedAmount instructed;                // MMO
  std::string pending_lcc;                    // an LCC waiting for its LC2
  [[nodiscard]] bool any() const {
    return instructed.present || !payment_information_id.empty() ||
           !instruction_id.empty() || !end_to_end_id.empty() ||
           !mandate_id.empty() || !debtor.empty() || !debtor_account.empty() ||
           !ultimate_debtor.empty() || !creditor.empty() ||
           !creditor_account.empty() || !ultimate_creditor.empty() ||
           !purpose.empty() || !unstructured.empty() ||
           !creditor_reference.empty() || !return_reason.empty() ||
           !additional.empty();
  }
  // True when a complement gives the entry remittance information.
  [[nodiscard]] bool has_remittance() const {
    return !unstructured.empty() || !creditor_reference.empty();
  }
  void clear() {
    payment_information_id = {};
    instruction_id = {};
    end_to_end_id = {};
    mandate_id = {};
    debtor.clear();
    debtor_account = {};
    ultimate_debtor.clear();
    creditor.clear();
    creditor_account = {};
    ultimate_creditor.clear();
    purpose = {};
    unstructured.clear();
    creditor_reference = {};
    return_reason = {};
    additional.clear();
    label_lines.clear();
    instructed.clear();
    pending_lcc.clear();
  }
};

// Keeps a qualified text as additional information: nothing is dropped.
void keep_additional(TransactionDetails& details, std::string_view qualifier,
                     std::string_view text) {
  const std::string_view value = field_view(text, MAX500);
  if (value.empty()) return;
  const std::string_view name = field_view(qualifier, 3);
  std::string& kept = details.additional.add();
  if (!name.empty()) kept.append(name).append(": ");
  kept.append(value);
}

// Puts a value in its slot, or keeps it as additional information when an
// earlier complement of the movement took the slot.
void place(TransactionDetails& details, std::string_view& slot,
           std::string_view qualifier, std::string_view raw, std::size_t max) {
  const std::string_view value = field_view(raw, max);
  if (value.empty()) return;
  if (slot.empty()) {
    slot = value;
  } else {
    keep_additional(details, qualifier, raw);
  }
}

void place_identifier(TransactionDetails& details, Party& party,
                      const Complement& complement, bool creditor_side) {
  const std::string_view id = field_view(half(complement.text(), 0), MAX35);
  const std::string_view type = field_view(half(complement.text(), 1), MAX35);
  if (id.empty() || !party.id.empty()) {
    keep_additional(details, complement.qualifier(), complement.text());
    return;
  }
  party.id = id;
  party.id_type = type;
  // A creditor identifier reads CCkkZZZ...: country, check digits, business
  // code; banks also name it in the type ("IDENTIFIANT CREANCIER SEPA").
  const bool ics_shape = id.size() > 7 && id.substr(4, 3) == "ZZZ";
  party.sepa_creditor =
      creditor_side &&
      (ics_shape || type.find("SEPA") != std::string_view::npos);
}

// The instructed amount and the rate, from the first MMO whose currency and
// amount decode; the raw text is kept as well unless every part decodes, so
// that nothing is lost (a blank or malformed rate, a second MMO).
void take_original_amount(TransactionDetails& details,
                          const Complement& complement) {
  const DecodedComplement decoded =
      decode_complement(complement.qualifier(), complement.text());
  const auto* original = std::get_if<OriginalAmount>(&decoded.value);
  if (original == nullptr || details.instructed.present ||
      !original->currency_valid || !original->amount_valid ||
      original->amount_decimals > MAX_DECIMALS) {
    keep_additional(details, complement.qualifier(), complement.text());
    return;
  }
  InstructedAmount& instructed = details.instructed;
  instructed.present = true;
  instructed.currency.assign(original->currency);
  instructed.amount.assign(decimal_chars(magnitude(original->amount_minor),
                                         original->amount_decimals)
                               .view());
  // A rate of zero converts nothing: the transfer was in the account's
  // currency, and there is no rate to give.
  if (original->rate_valid && original->rate_value == 0) return;
  if (original->rate_valid) {
    assign_rate_text(instructed.rate, magnitude(original->rate_value),
                     original->rate_decimals);
  }
  if (instructed.rate.empty()) {
    keep_additional(details, complement.qualifier(), complement.text());
  }
}

// A qualifier's three characters as one number, so that a switch finds
// its slot; any other length gives a key no qualifier has.
constexpr std::uint32_t qualifier_key(std::string_view q) {
  if (q.size() != 3) return 0;
  return static_cast<std::uint32_t>(static_cast<unsigned char>(q[0])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(q[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(q[2]));
}

// A qualifier of no slot: kept as additional information.
void take_other(TransactionDetails& details, std::string_view q,
                std::string_view text) {
  if (trimmed(text).empty()) {
    // An unknown qualifier is kept even without text: it still says
    // something happened.
    const std::string_view name = field_view(q, 3);
    if (!name.empty()) details.additional.add().assign(name);
  } else {
    keep_additional(details, q, text);
  }
}

void take_complement(TransactionDetails& details,
                     const Complement& complement) {
  const std::string_view q = complement.qualifier();
  const std::string_view text = complement.text();
  switch (qualifier_key(q)) {
    case qualifier_key("LIB"): {
      const std::string_view line = field_view(text, MAX500);
      if (!line.empty()) details.label_lines.push_back(line);
      break;
    }
    case qualifier_key("NPY"): {
      place(details, details.debtor.name, q, text, MAX140);
      break;
    }
    case qualifier_key("NBE"): {
      place(details, details.creditor.name, q, text, MAX140);
      break;
    }
    case qualifier_key("NPO"): {
      place(details, details.ultimate_debtor.name, q, text, MAX140);
      break;
    }
    case qualifier_key("NBU"): {
      place(details, details.ultimate_creditor.name, q, text, MAX140);
      break;
    }
    case qualifier_key("IPY"): {
      place_identifier(details, details.debtor, complement, false);
      break;
    }
    case qualifier_key("IBE"): {
      place_identifier(details, details.creditor, complement, true);
      break;
    }
    case qualifier_key("IPO"): {
      place_identifier(details, details.ultimate_debtor, complement, false);
      break;
    }
    case qualifier_key("IBU"): {
      place_identifier(details, details.ultimate_creditor, complement, true);
      break;
    }
    case qualifier_key("RCN"): {
      place(details, details.end_to_end_id, q, half(text, 0), MAX35);
      place(details, details.purpose, q, half(text, 1), MAX35);
      break;
    }
    case qualifier_key("REF"): {
      place(details, details.payment_information_id, q, half(text, 0), MAX35);
      place(details, details.instruction_id, q, half(text, 1), MAX35);
      break;
    }
    case qualifier_key("RUM"): {
      place(details, details.mandate_id, q, half(text, 0), MAX35);
      // The sequence type (OOFF, FRST, RCUR, FNAL) has no slot of its own.
      keep_additional(details, q, half(text, 1));
      break;
    }
    case qualifier_key("LCS"): {
      place(details, details.creditor_reference, q, half(text, 0), MAX35);
      break;
    }
    case qualifier_key("CBE"): {
      place(details, details.creditor_account, q, half(text, 0), MAX34);
      break;
    }
    case qualifier_key("CPY"): {
      place(details, details.debtor_account, q, half(text, 0), MAX34);
      break;
    }
    case qualifier_key("MMO"): {
      take_original_amount(details, complement);
      break;
    }
    case qualifier_key("LCC"): {
      // The first 70 characters of a 140-character text: its last word may go
      // on in the LC2, so it is joined untrimmed.
      std::string& pending = details.pending_lcc;
      if (!pending.empty()) {
        details.unstructured.add().assign(field_view(pending, MAX140));
      }
      pending.assign(text);
      if (trimmed(pending).empty()) pending.clear();
      break;
    }
    case qualifier_key("LC2"): {
      std::string& pending = details.pending_lcc;
      pending.append(trimmed_right(text));
      const std::string_view value = field_view(pending, MAX140);
      if (!value.empty()) details.unstructured.add().assign(value);
      pending.clear();
      break;
    }
    default: take_other(details, q, text); break;
  }
}

// The details of a movement, into details (cleared first).
void gather_details(const Movement& movement, TransactionDetails& details) {
  details.clear();
  for (const Complement complement : movement.complements()) {
    take_complement(details, complement);
  }
  if (!details.pending_lcc.empty()) {
    details.unstructured.add().assign(field_view(details.pending_lcc, MAX140));
    details.pending_lcc.clear();
  }
  details.return_reason = field_view(movement.reject_reason(), MAX35);
}

// An element's tags, composed once when the program is compiled: the writer
// copies each in one fixed-size block and advances by its length.
struct Tag {
  static constexpr std::size_t BLOCK = 24;
  static constexpr std::size_t MAX_NAME = BLOCK - 4;
  std::array<char, BLOCK> open{};   // "<name>\n"
  std::array<char, BLOCK> close{};  // "</name>\n"
  std::size_t size = 0;             // of the name
  // Implicit, so that an element is named by its text where it is written.
  consteval Tag(const char* name) {  // NOLINT(google-explicit-constructor)
    while (name[size] != '\0') ++size;
    if (size == 0 || size > MAX_NAME) throw "an element name that fits no tag";
    open[0] = '<';
    close[0] = '<';
    close[1] = '/';
    for (std::size_t i = 0; i < size; ++i) {
      open[1 + i] = name[i];
      close[2 + i] = name[i];
    }
    open[1 + size] = '>';
    open[2 + size] = '\n';
    close[2 + size] = '>';
    close[3 + size] = '\n';
  }
};

// Latin-1 text as UTF-8 at at, markup escaped, control bytes as spaces;
// returns the end. Room for 5 bytes a byte ("&amp;").
char* escaped_bytes(char* at, std::string_view latin1) {
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      *at++ = static_cast<char>(0xC0 | (byte >> 6));
      *at++ = static_cast<char>(0x80 | (byte & 0x3F));
    } else if (c == '&') {
      std::memcpy(at, "&amp;", 5);
      at += 5;
    } else if (c == '<') {
      std::memcpy(at, "&lt;", 4);
      at += 4;
    } else if (c == '>') {
      std::memcpy(at, "&gt;", 4);
      at += 4;
    } else if (byte < 0x20) {
      *at++ = ' ';
    } else {
      *at++ = c;
    }
  }
  return at;
}

// What xml_text may write past the end it returns.
constexpr std::size_t XML_TEXT_SLACK = 16;

// Fewer than 16 bytes from from to to, in two copies of a fixed size that
// overlap: no call for a size known only when running.
void copy_short(char* to, const char* from, std::size_t size) {
  if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

#if defined(__SSE2__)
// One bit for each of the 16 bytes of block that needs more than a copy:
// at or above 0x80 and below 0x20 (both below ' ' as signed bytes), & < >
// ('<' and '>' alone become '>' with bit 1 set).
unsigned marked_bytes(__m128i block) {
  const __m128i low = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
  const __m128i amp = _mm_cmpeq_epi8(block, _mm_set1_epi8('&'));
  const __m128i angle =
      _mm_cmpeq_epi8(_mm_or_si128(block, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(amp, angle))));
}

// Latin-1 text as UTF-8 at at, as escaped_bytes writes it, sixteen bytes at
// a time: a block is stored whole, and where one of its bytes needs more
// than a copy, its escape goes after the bytes before it and the next block
// begins past it; a block with two or more goes byte by byte. Room for 5
// bytes a byte and XML_TEXT_SLACK.
char* xml_text(char* at, std::string_view latin1) {
  constexpr std::size_t BLOCK = 16;
  const char* from = latin1.data();
  std::size_t rest = latin1.size();
  std::array<char, BLOCK> tail{};
  while (rest != 0) {
    // The last bytes of a text go through a copy: nothing past its end is
    // read.
    const char* bytes = from;
    std::size_t count = BLOCK;
    if (rest < BLOCK) {
      copy_short(tail.data(), from, rest);
      bytes = tail.data();
      count = rest;
    }
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), block);
    const unsigned marks = marked_bytes(block) & ((1u << count) - 1);
    if (marks == 0) {
      at += count;
      from += count;
      rest -= count;
      continue;
    }
    if ((marks & (marks - 1)) != 0) {
      // Two or more in the block: byte by byte over it.
      at = escaped_bytes(at, std::string_view(from, count));
      from += count;
      rest -= count;
      continue;
    }
    const auto plain = static_cast<std::size_t>(std::countr_zero(marks));
    at = escaped_bytes(at + plain, std::string_view(from + plain, 1));
    from += plain + 1;
    rest -= plain + 1;
  }
  return at;
}
#else
char* xml_text(char* at, std::string_view latin1) {
  return escaped_bytes(at, latin1);
}
#endif

// A fixed run of an entry's markup, composed when the program is compiled:
// what lies between two of its values (closing tags, line ends, the next
// lines' indentation, opening tags), which the writer copies as one block.
// It begins at the depth of its first line and ends at the depth its
// elements leave open, so that the writer's own depth follows it.
class Markup {
 public:
  static constexpr std::size_t BLOCK = 128;

  consteval explicit Markup(std::size_t depth) : from_(depth), to_(depth) {}

  // "<name>" and its line end, one level in.
  consteval Markup open(std::string_view name) const {
    Markup run = *this;
    run.indent();
    run.add("<").add(name).add(">\n");
    ++run.to_;
    return run;
  }
  consteval Markup close(std::string_view name) const {
    Markup run = *this;
    if (run.to_ == 0) throw "a closing tag with no element open";
    --run.to_;
    run.indent();
    run.add("</").add(name).add(">\n");
    return run;
  }
  // The line of an element holding a value, up to the value.
  consteval Markup start(std::string_view name) const {
    Markup run = *this;
    run.indent();
    run.add("<").add(name).add(">");
    return run;
  }
  // The line of an amount, up to its currency.
  consteval Markup start_amount(std::string_view name) const {
    Markup run = *this;
    run.indent();
    run.add("<").add(name).add(" Ccy=\"");
    return run;
  }
  // What follows a value on its line.
  consteval Markup end(std::string_view name) const {
    Markup run = *this;
    run.add("</").add(name).add(">\n");
    return run;
  }
  consteval Markup leaf(std::string_view name, std::string_view value) const {
    Markup run = start(name);
    run.add(value);
    return run.end(name);
  }

  [[nodiscard]] constexpr std::size_t from() const { return from_; }
  [[nodiscard]] constexpr std::size_t to() const { return to_; }
  [[nodiscard]] constexpr std::size_t size() const { return size_; }
  [[nodiscard]] constexpr const char* data() const { return bytes_.data(); }

 private:
  consteval Markup& add(std::string_view text) {
    if (size_ + text.size() > BLOCK) throw "a run of markup past its block";
    for (const char c : text) bytes_[size_++] = c;
    return *this;
  }
  consteval void indent() {
    for (std::size_t i = 0; i < 2 * to_; ++i) add(" ");
  }

  std::array<char, BLOCK> bytes_{};
  std::size_t size_ = 0;
  std::size_t from_;
  std::size_t to_;
};

// Composes the document in place, laid out as pugixml's indented form: two
// spaces a level, a leaf's text on its element's line. Indentation and tags
// are copied in fixed-size blocks past the bytes they need, so each element
// asks its room for that slack as well.
class XmlWriter {
 public:
  explicit XmlWriter(relvex::OutputBuffer& out) : text_(out) {}

  void raw(std::string_view text) { text_.put(text); }
  void open(const Tag& tag) {
    char* at = start(0);
    std::memcpy(at, tag.open.data(), Tag::BLOCK);
    text_.advance_to(at + tag.size + 3);
    ++depth_;
  }
  void open_with(std::string_view name, std::string_view attribute,
                 std::string_view value) {
    char* at = start(name.size() + 1);
    *at++ = '<';
    std::memcpy(at, name.data(), name.size());
    text_.advance_to(at + name.size());
    text_.put(' ');
    text_.put(attribute);
    text_.put("=\"");
    text_.put(value);  // our own constants only: nothing to escape
    text_.put("\">\n");
    ++depth_;
  }
  void close(const Tag& tag) {
    --depth_;
    char* at = start(0);
    std::memcpy(at, tag.close.data(), Tag::BLOCK);
    text_.advance_to(at + tag.size + 4);
  }
  // An element holding text read as Latin-1, written as UTF-8, its control
  // bytes as spaces.
  void leaf(const Tag& tag, std::string_view latin1) {
    // The worst case: every byte five as "&amp;".
    char* at = start_leaf(tag, 5 * latin1.size());
    finish_leaf(tag, xml_text(at, latin1));
  }
  // An element holding text of our own that has nothing to escape: codes,
  // digits, dates.
  void leaf_plain(const Tag& tag, std::string_view text) {
    char* at = start_leaf(tag, text.size());
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    finish_leaf(tag, at + text.size());
  }
  // A date as YYYY-MM-DD, checked valid before.
  void leaf_date(const Tag& tag, const Date& date) {
    char* at = start_leaf(tag, 10);
    (void)format_iso_date(date, at);
    finish_leaf(tag, at + 10);
  }
  // An amount with its currency (three capitals, checked before): magnitude
  // over 10^decimals, decimals from 0 to 5.
  void amount(const Tag& tag, std::uint64_t magnitude, int decimals,
              std::string_view currency) {
    char* at = amount_start(tag, currency, DECIMAL_TEXT_MAX);
    finish_leaf(tag, put_decimal_digits(at, magnitude, std::max(decimals, 0)));
  }
  void amount(const Tag& tag, std::string_view digits,
              std::string_view currency) {
    char* at = amount_start(tag, currency, digits.size());
    std::memcpy(at, digits.data(), digits.size());
    finish_leaf(tag, at + digits.size());
  }
  // Opens the elements of path one in another.
  void nest(std::initializer_list<Tag> path) {
    for (const Tag& tag : path) open(tag);
  }
  void unnest(std::initializer_list<Tag> path) {
    for (auto tag = std::rbegin(path); tag != std::rend(path); ++tag) {
      close(*tag);
    }
  }

  // A run of markup, copied in whole blocks of 16 bytes: one of its
  // constants, so that the copy's size is known when compiling.
  template <const Markup& RUN>
  [[gnu::always_inline]] void put() {
    constexpr std::size_t COPIED = (RUN.size() + 15) / 16 * 16;
    static_assert(COPIED <= Markup::BLOCK);
    assert(depth_ == RUN.from());
    char* at = text_.room(COPIED);
    std::memcpy(at, RUN.data(), COPIED);
    text_.advance_to(at + RUN.size());
    depth_ = RUN.to();
  }
  // A value between runs: text read as Latin-1, as leaf writes it.
  void text(std::string_view latin1) {
    char* at = text_.room(5 * latin1.size() + XML_TEXT_SLACK);
    text_.advance_to(xml_text(at, latin1));
  }
  // A value of our own that has nothing to escape: a code, short.
  void plain(std::string_view text) {
    if (text.size() >= XML_TEXT_SLACK) {
      text_.put(text);
      return;
    }
    char* at = text_.room(XML_TEXT_SLACK);
    copy_short(at, text.data(), text.size());
    text_.advance_to(at + text.size());
  }
  // A date checked valid, as YYYY-MM-DD.
  void date(const Date& date) {
    char* at = text_.room(10);
    const auto year = static_cast<unsigned>(date.year);
    put_two_digits(at, year / 100);
    put_two_digits(at + 2, year % 100);
    at[4] = '-';
    put_two_digits(at + 5, static_cast<unsigned>(date.month));
    at[7] = '-';
    put_two_digits(at + 8, static_cast<unsigned>(date.day));
    text_.advance_to(at + 10);
  }
  // The currency (checked three capitals) of an amount's attribute and the
  // amount's digits, after Markup::start_amount. The digits go as the 32
  // bytes from their first, a copy of a size fixed when compiling.
  void currency_and_digits(std::string_view currency,
                           const DecimalChars& digits) {
    char* at = text_.room(currency.size() + 2 + DecimalChars::END);
    if (currency.size() == 3) {
      std::memcpy(at, currency.data(), 3);
    } else {
      std::memcpy(at, currency.data(), currency.size());
    }
    at += currency.size();
    *at++ = '"';
    *at++ = '>';
    std::memcpy(at, digits.data(), DecimalChars::END);
    text_.advance_to(at + digits.size());
  }

  Status finish() { return text_.finish(); }

 private:
  static constexpr std::size_t INDENT_BLOCK = 64;
  static constexpr std::array<char, INDENT_BLOCK> SPACES = [] {
    std::array<char, INDENT_BLOCK> spaces{};
    spaces.fill(' ');
    return spaces;
  }();

  // The indentation, with room after it for extra bytes and two tags.
  char* start(std::size_t extra) {
    const std::size_t indent = 2 * depth_;
    char* at = text_.room(indent + INDENT_BLOCK + 2 * Tag::BLOCK + extra);
    if (indent <= INDENT_BLOCK) {
      std::memcpy(at, SPACES.data(), INDENT_BLOCK);
    } else {
      std::memset(at, ' ', indent);
    }
    return at + indent;
  }
  // The indentation and "<name>", with room for text bytes after them.
  char* start_leaf(const Tag& tag, std::size_t text) {
    char* at = start(text);
    std::memcpy(at, tag.open.data(), Tag::BLOCK);
    return at + tag.size + 2;
  }
  char* amount_start(const Tag& tag, std::string_view currency,
                     std::size_t digits) {
    char* at = start(digits + currency.size() + 8);
    std::memcpy(at, tag.open.data(), Tag::BLOCK);
    at += tag.size + 1;
    std::memcpy(at, " Ccy=\"", 6);
    at += 6;
    std::memcpy(at, currency.data(), currency.size());
    at += currency.size();
    *at++ = '"';
    *at++ = '>';
    return at;
  }
  // "</name>" and the line end at at, inside the room asked for.
  void finish_leaf(const Tag& tag, char* at) {
    std::memcpy(at, tag.close.data(), Tag::BLOCK);
    text_.advance_to(at + tag.size + 4);
  }

  static void put_two_digits(char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
  }

  TextOut text_;
  std::size_t depth_ = 0;
};

// The totals of a statement's entries, at the largest of their decimals.
struct Summary {
  int decimals = 2;
  // The first movement whose amount the message cannot carry, if any: its
  // refusal comes after the sums'.
  Movement first_unwritable;
  std::uint64_t credits = 0;
  std::uint64_t debits = 0;
  std::uint64_t credit_count = 0;
  std::uint64_t debit_count = 0;
};

// Only dates checked valid reach the document.
std::string iso_date(const Date& date) { return iso_date_text(date); }

// The conditions of DocumentWriter::check_amount, without a refusal; the
// first without the currency's.
bool amount_is_writable(const Amount& amount) {
  return amount.valid && amount.decimals >= 0 &&
         amount.decimals <= MAX_DECIMALS &&
         magnitude(amount.minor) < DIGITS_LIMIT;
}
bool amount_is_writable(const Amount& amount, const Record& record) {
  return amount_is_writable(amount) && is_currency(record.currency());
}

// True when two currency fields hold the same three bytes, compared
// without a call to memcmp.
bool same_currency_field(std::string_view a, std::string_view b) {
  return a.size() == 3 && b.size() == 3 && a[0] == b[0] && a[1] == b[1] &&
         a[2] == b[2];
}

// The currency as the record writes it where that is a currency code, and
// so what currency() gives too, whatever was supplied; empty otherwise. A
// record whose field holds the same bytes has that currency.
std::string_view written_currency(const Record& record) {
  const std::string_view written = record.currency_as_written();
  return is_currency(written) ? written : std::string_view{};
}

// A hash of every record, so that two files converted in the same second
// still get different message identifiers. Each record's 120 bytes go in as
// 15 words, multiplied in keyed pairs whose products are independent of one
// another and of what came before (8 GB/s here, where a byte-at-a-time
// FNV-1a made 0.7 and cost a tenth of the document's time); a rotation
// between records keeps their order in the hash.
constexpr std::array<std::uint64_t, 15> record_hash_keys() {
  std::array<std::uint64_t, 15> keys{};
  std::uint64_t seed = 0x243F6A8885A308D3ULL;  // digits of pi, any will do
  for (std::uint64_t& key : keys) {
    seed += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    key = z ^ (z >> 31);
  }
  return keys;
}

class RecordHash {
 public:
  void add(std::string_view record) {
    if (record.size() != relvex::AFB_RECORD_LENGTH) return;  // no record
    std::array<std::uint64_t, 15> words;
    std::memcpy(words.data(), record.data(), sizeof words);
    std::uint64_t sum = (words[14] ^ KEYS[14]) * ODD;
    for (std::size_t i = 0; i < 14; i += 2) {
      sum += (words[i] ^ KEYS[i]) * (words[i + 1] ^ KEYS[i + 1]);
    }
    state_ = std::rotl(state_, ROTATION) ^ sum;
    ++records_;
  }
  // Follows this hash with the records of another, as if they had been
  // added here: the rotations are linear, so the other's state, rotated
  // once for each record it holds, lands where its records would.
  void add(const RecordHash& other) {
    state_ =
        std::rotl(
            state_,
            static_cast<int>(
                (static_cast<std::uint64_t>(ROTATION) * other.records_) % 64)) ^
        other.state_;
    records_ += other.records_;
  }
  [[nodiscard]] std::uint32_t value() const {
    std::uint64_t h = state_ ^ (records_ * ODD);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }

 private:
  static constexpr std::array<std::uint64_t, 15> KEYS = record_hash_keys();
  static constexpr std::uint64_t ODD = 0x9E3779B97F4A7C15ULL;
  static constexpr int ROTATION = 23;
  static_assert(sizeof(std::array<std::uint64_t, 15>) ==
                relvex::AFB_RECORD_LENGTH);
  std::uint64_t state_ = 0;
  std::uint64_t records_ = 0;
};

class DocumentWriter {
 public:
  explicit DocumentWriter(const Camt053Options& options)
      : options_(options), v08_(options.version == Camt053Version::V08) {}

  // Every refusal, in the order the document would meet them.
  Status check(std::span<const Statement* const> statements);
  // What check() refuses of the whole document: no statement, the
  // creation time.
  Status check_document(std::size_t statements);
  // What check() refuses of one statement after those it accepted.
  Status check_statement(const Statement& source);
  // The document of statements that check() accepted.
  void write(std::span<const Statement* const> statements, XmlWriter& xml);

  // True when check_document() passed and check_statement() accepted
  // exactly these statements, in this order: write() can take them as
  // checked, with the identifiers and sums found then.
  [[nodiscard]] bool accepted_exactly(
      std::span<const Statement* const> statements) const {
    if (created_.empty() || checked_.size() != statements.size()) return false;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      if (checked_[i].source != statements[i]) return false;
    }
    return true;
  }

  [[nodiscard]] const Camt053Failure& failure() const { return failure_; }
  // The failure, leaving none behind.
  [[nodiscard]] Camt053Failure take_failure() {
    return std::exchange(failure_, Camt053Failure{});
  }

 private:
  Status fail(std::uint64_t line, std::string error) {
    if (failure_.status == Status::ok) {
      failure_.status = Status::unwritable;
      failure_.line = line;
      failure_.error = std::move(error);
    }
    return Status::unwritable;
  }

  Status check_amount(const Amount& amount, const Record& record,
                      std::string_view what);
  Status check_balance(const Balance& balance, std::string_view what);
  Status summarise(const Statement& source, Summary* summary, RecordHash* hash);
  Status summarise_slowly(const Statement& source, Summary* summary);
  Status identify(const Statement& source, std::string* id,
                  std::string* account);
  Status check_creation_time();

  void write_balance(XmlWriter& xml, std::string_view code,
                     const Balance& balance);
  void write_summary(XmlWriter& xml, const Summary& summary);
  struct Checked;
  void write_entry(XmlWriter& xml, const Movement& movement,
                   const Checked& checked, std::size_t place);
  void write_servicer(XmlWriter& xml, const Statement& source);
  void write_statement(XmlWriter& xml, const Statement& source,
                       const Checked& checked);
  struct EntryAmount;
  void write_transaction(XmlWriter& xml, const Movement& movement,
                         const EntryAmount& amount,
                         const TransactionDetails& details,
                         std::string_view label_text);
  void write_party(XmlWriter& xml, const Tag& role, const Party& party);
  void write_account(XmlWriter& xml, const Tag& role, std::string_view account);
  [[nodiscard]] std::string account_identifier(const Statement& source) const;

  const Camt053Options options_;
  const bool v08_;
  Camt053Failure failure_;
  std::string created_;  // ISO date and time of the run
  std::unordered_map<std::string, int> statement_ids_;  // base: statements
  std::string id_base_;  // of the statement identify() named last
  // Reused by every entry, so that none allocates once they have grown.
  std::string scratch_;
  std::string additional_;
  TransactionDetails details_;
  // What check() found of each statement, in order, for write().
  struct Checked {
    Summary summary;
    std::string id;
    std::string account;
    // The start of the references made for entries without their own: the
    // branch, the account number, and the statement's closing date and
    // ordinal as its Id ends with them.
    std::string reference_base;
    RecordHash hash;            // of its records
    std::string_view currency;  // written_currency() of its opening
    const Statement* source = nullptr;
  };
  std::vector<Checked> checked_;
};

Status DocumentWriter::check_amount(const Amount& amount, const Record& record,
                                    std::string_view what) {
  if (!amount.valid) {
    return fail(record.line(), std::string(what) + " is malformed");
  }
  if (amount.decimals < 0 || amount.decimals > MAX_DECIMALS) {
    return fail(record.line(), std::string(what) + " has " +
                                   std::to_string(amount.decimals) +
                                   " decimals; camt.053 carries at most 5");
  }
  if (magnitude(amount.minor) >= DIGITS_LIMIT) {
    return fail(record.line(), std::string(what) + " has more than 18 digits");
  }
  if (!is_currency(record.currency())) {
    return fail(record.line(), "the currency code \"" +
                                   cleaned(record.currency()) +
                                   "\" is not three capital letters");
  }
  return Status::ok;
}

Status DocumentWriter::check_balance(const Balance& balance,
                                     std::string_view what) {
  if (!balance.date().valid) {
    return fail(balance.line(),
                "the date of the " + std::string(what) + " is not a real date");
  }
  return check_amount(balance.amount(), balance, "the " + std::string(what));
}

// The sums and the hash of the statement's records in one pass over them,
// when every amount has the opening balance's decimals and no sum
// overflows; otherwise the sums again as summarise_slowly takes them, which
// also finds the refusal.
Status DocumentWriter::summarise(const Statement& source, Summary* summary,
                                 RecordHash* hash) {
  Summary s;
  s.decimals = source.opening.amount().decimals;
  bool all_writable = true;
  bool simple = true;  // every amount at s.decimals, every sum in range
  const std::string_view opening_currency = written_currency(source.opening);
  hash->add(source.opening.record());
  for (const Movement movement : source.movements) {
    hash->add(movement.record());
    for (const Complement complement : movement.complements()) {
      hash->add(complement.record());
    }
    if (!simple) continue;
    const Amount amount = movement.amount();
    // A currency written as the opening balance's is accepted without
    // reading it again.
    if (all_writable &&
        !(same_currency_field(movement.currency_as_written(), opening_currency)
              ? amount_is_writable(amount)
              : amount_is_writable(amount, movement))) {
      all_writable = false;
      s.first_unwritable = movement;
    }
    std::uint64_t& sum = amount.minor < 0 ? s.debits : s.credits;
    ++(amount.minor < 0 ? s.debit_count : s.credit_count);
    simple = amount.decimals == s.decimals &&
             !__builtin_add_overflow(sum, magnitude(amount.minor), &sum) &&
             sum < DIGITS_LIMIT;
  }
  hash->add(source.closing.record());
  if (!simple || s.credits + s.debits >= DIGITS_LIMIT) {
    return summarise_slowly(source, summary);
  }
  *summary = s;
  return Status::ok;
}

Status DocumentWriter::summarise_slowly(const Statement& source,
                                        Summary* summary) {
  // Sums over entries with differing decimals (only in a file forced
  // through) are taken at the largest of them, so that no digit is lost.
  int decimals = source.opening.amount().decimals;
  for (const Movement movement : source.movements) {
    decimals = std::max(decimals, movement.amount().decimals);
  }
  Summary s;
  s.decimals = decimals;
  bool all_writable = true;
  for (const Movement movement : source.movements) {
    const Amount amount = movement.amount();
    if (all_writable && !amount_is_writable(amount, movement)) {
      all_writable = false;
      s.first_unwritable = movement;
    }
    std::uint64_t value = magnitude(amount.minor);
    for (int i = amount.decimals; i < decimals; ++i) {
      if (__builtin_mul_overflow(value, 10u, &value)) value = DIGITS_LIMIT;
    }
    std::uint64_t& sum = amount.minor < 0 ? s.debits : s.credits;
    ++(amount.minor < 0 ? s.debit_count : s.credit_count);
    if (__builtin_add_overflow(sum, value, &sum) || sum >= DIGITS_LIMIT) {
      return fail(movement.line(),
                  "the sum of the statement's entries has more than 18 digits");
    }
  }
  if (s.credits + s.debits >= DIGITS_LIMIT) {
    return fail(source.closing.line(),
                "the sum of the statement's entries has more than 18 digits");
  }
  *summary = s;
  return Status::ok;
}

std::string DocumentWriter::account_identifier(const Statement& source) const {
  const Balance& header = source.opening;
  std::string iban = account_iban(options_.country, header);
  if (!iban.empty()) return iban;
  std::string joined_parts(header.bank_code());
  joined_parts += header.branch_code();
  joined_parts += header.account_number();
  return cleaned(field_view(joined_parts, MAX34));
}

// The statement's identifier and account, counting identifiers as it goes.
Status DocumentWriter::identify(const Statement& source, std::string* id,
                                std::string* account) {
  const Balance& last = source.closed ? source.closing : source.opening;
  const Date last_date = last.date();
  if (!last_date.valid) {
    return fail(last.line(), source.closed
                                 ? "the date of the closing balance is "
                                   "not a real date"
                                 : "the date of the opening balance is "
                                   "not a real date");
  }
  *account = account_identifier(source);
  if (account->empty()) {
    return fail(source.opening.line(), "the account number is blank");
  }
  // Account and closing day name a statement; an ordinal keeps two of the
  // same day apart. 27 + 6 + 2 characters: the most Max35Text takes.
  const std::string base = account->substr(0, 27) + compact_date(last_date);
  // Counted once the statement is accepted: one refused is left out.
  const int same = statement_ids_[base];
  if (same >= 99) {
    return fail(last.line(),
                "more than 99 statements of one account end on one day");
  }
  // Two digits by hand: an optimising GCC cannot bound same + 1 and calls
  // an snprintf of it a possible truncation.
  const int number = same + 1;  // 1 to 99
  *id = base;
  id_base_ = base;
  *id += static_cast<char>('0' + number / 10);
  *id += static_cast<char>('0' + number % 10);
  return Status::ok;
}

Status DocumentWriter::check_statement(const Statement& source) {
  std::string id;
  std::string account;
  if (identify(source, &id, &account) != Status::ok) return Status::unwritable;
  if (!is_currency(source.opening.currency())) {
    return fail(source.opening.line(), "the currency code \"" +
                                           cleaned(source.opening.currency()) +
                                           "\" is not three capital letters");
  }
  if (check_balance(source.opening, "opening balance") != Status::ok) {
    return Status::unwritable;
  }
  if (source.closed &&
      check_balance(source.closing, "closing balance") != Status::ok) {
    return Status::unwritable;
  }
  Checked checked;
  if (summarise(source, &checked.summary, &checked.hash) != Status::ok) {
    return Status::unwritable;
  }
  const Movement& bad = checked.summary.first_unwritable;
  if (bad.line() != 0) {
    return check_amount(bad.amount(), bad, "the movement amount");
  }
  // Id ends with YYMMDD and the ordinal of the day.
  checked.reference_base = cleaned(source.opening.branch_code());
  checked.reference_base += cleaned(source.opening.account_number());
  checked.reference_base += id.substr(id.size() - 8);
  checked.id = std::move(id);
  checked.account = std::move(account);
  checked.source = &source;
  checked.currency = written_currency(source.opening);
  checked_.push_back(std::move(checked));
  ++statement_ids_[id_base_];
  return Status::ok;
}

Status DocumentWriter::check_creation_time() {
  const CreationTime& t = options_.created;
  // A leap second (60) is written as 59: xs:dateTime has no second 60.
  const int second = t.second == 60 ? 59 : t.second;
  if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || second < 0 || second > 59) {
    return fail(0, "the creation time is not a real date and time");
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d",
                t.year, t.month, t.day, t.hour, t.minute, second);
  created_ = text.data();
  return Status::ok;
}

Status DocumentWriter::check_document(std::size_t statements) {
  if (statements == 0) return fail(0, "the file holds no statement");
  return check_creation_time();
}

Status DocumentWriter::check(std::span<const Statement* const> statements) {
  if (check_document(statements.size()) != Status::ok) {
    return Status::unwritable;
  }
  for (const Statement* statement : statements) {
    if (check_statement(*statement) != Status::ok) return Status::unwritable;
  }
  return Status::ok;
}

void DocumentWriter::write_balance(XmlWriter& xml, std::string_view code,
                                   const Balance& balance) {
  const Amount amount = balance.amount();
  xml.open("Bal");
  xml.nest({"Tp", "CdOrPrtry"});
  xml.leaf_plain("Cd", code);
  xml.unnest({"Tp", "CdOrPrtry"});
  xml.amount("Amt", magnitude(amount.minor), amount.decimals,
             balance.currency());
  // A zero balance is a credit, even when the file writes it "-0".
  xml.leaf_plain("CdtDbtInd", amount.minor < 0 ? "DBIT" : "CRDT");
  xml.open("Dt");
  xml.leaf_date("Dt", balance.date());
  xml.close("Dt");
  xml.close("Bal");
}

void DocumentWriter::write_summary(XmlWriter& xml, const Summary& s) {
  const std::uint64_t total = s.credits + s.debits;
  const bool net_credit = s.credits >= s.debits;
  const std::uint64_t net =
      net_credit ? s.credits - s.debits : s.debits - s.credits;
  xml.open("TxsSummry");
  xml.open("TtlNtries");
  xml.leaf("NbOfNtries", std::to_string(s.credit_count + s.debit_count));
  xml.leaf("Sum", decimal_text(total, s.decimals));
  if (v08_) {
    xml.open("TtlNetNtry");
    xml.leaf("Amt", decimal_text(net, s.decimals));
    xml.leaf_plain("CdtDbtInd", net_credit ? "CRDT" : "DBIT");
    xml.close("TtlNetNtry");
  } else {
    xml.leaf("TtlNetNtryAmt", decimal_text(net, s.decimals));
    xml.leaf_plain("CdtDbtInd", net_credit ? "CRDT" : "DBIT");
  }
  xml.close("TtlNtries");
  xml.open("TtlCdtNtries");
  xml.leaf("NbOfNtries", std::to_string(s.credit_count));
  xml.leaf("Sum", decimal_text(s.credits, s.decimals));
  xml.close("TtlCdtNtries");
  xml.open("TtlDbtNtries");
  xml.leaf("NbOfNtries", std::to_string(s.debit_count));
  xml.leaf("Sum", decimal_text(s.debits, s.decimals));
  xml.close("TtlDbtNtries");
  xml.close("TxsSummry");
}

void DocumentWriter::write_party(XmlWriter& xml, const Tag& role,
                                 const Party& party) {
  if (party.empty()) return;
  xml.open(role);
  if (v08_) xml.open("Pty");
  if (!party.name.empty()) xml.leaf("Nm", party.name);
  if (!party.id.empty()) {
    const Tag kind = party.sepa_creditor ? Tag("PrvtId") : Tag("OrgId");
    xml.nest({"Id", kind, "Othr"});
    xml.leaf("Id", party.id);
    if (party.sepa_creditor) {
      xml.open("SchmeNm");
      xml.leaf_plain("Prtry", "SEPA");
      xml.close("SchmeNm");
    } else if (!party.id_type.empty()) {
      xml.open("SchmeNm");
      xml.leaf("Prtry", party.id_type);
      xml.close("SchmeNm");
    }
    xml.unnest({"Id", kind, "Othr"});
  }
  if (v08_) xml.close("Pty");
  xml.close(role);
}

void DocumentWriter::write_account(XmlWriter& xml, const Tag& role,
                                   std::string_view account) {
  if (account.empty()) return;
  xml.nest({role, "Id"});
  if (iban_is_valid(account)) {
    xml.leaf("IBAN", account);
  } else {
    xml.open("Othr");
    xml.leaf("Id", account);
    xml.close("Othr");
  }
  xml.unnest({role, "Id"});
}

// The runs of an entry's markup. Entries lie at depth 3: Document,
// BkToCstmrStmt, Stmt.
namespace runs {
constexpr std::size_t NTRY = 3;
constexpr Markup IN_NTRY = Markup(NTRY + 1);
constexpr Markup ENTRY_OPEN = Markup(NTRY).open("Ntry");
constexpr Markup ENTRY_CLOSE = IN_NTRY.close("Ntry");
constexpr Markup ENTRY_REF = IN_NTRY.start("NtryRef");
constexpr Markup ENTRY_REF_END = IN_NTRY.end("NtryRef");
constexpr Markup ENTRY_AMOUNT = IN_NTRY.start_amount("Amt");
// The amount's end, its sign and the status, by version and sign.
constexpr Markup AMOUNT_END_02_CREDIT =
    IN_NTRY.end("Amt").leaf("CdtDbtInd", "CRDT").leaf("Sts", "BOOK");
constexpr Markup AMOUNT_END_02_DEBIT =
    IN_NTRY.end("Amt").leaf("CdtDbtInd", "DBIT").leaf("Sts", "BOOK");
constexpr Markup AMOUNT_END_08_CREDIT = IN_NTRY.end("Amt")
                                            .leaf("CdtDbtInd", "CRDT")
                                            .open("Sts")
                                            .leaf("Cd", "BOOK")
                                            .close("Sts");
constexpr Markup AMOUNT_END_08_DEBIT = IN_NTRY.end("Amt")
                                           .leaf("CdtDbtInd", "DBIT")
                                           .open("Sts")
                                           .leaf("Cd", "BOOK")
                                           .close("Sts");
constexpr Markup BOOKING_DATE = IN_NTRY.open("BookgDt").start("Dt");
constexpr Markup BOOKING_DATE_END = Markup(NTRY + 2).end("Dt").close("BookgDt");
constexpr Markup VALUE_DATE = IN_NTRY.open("ValDt").start("Dt");
constexpr Markup VALUE_DATE_END = Markup(NTRY + 2).end("Dt").close("ValDt");
constexpr Markup SERVICER_REF = IN_NTRY.start("AcctSvcrRef");
constexpr Markup SERVICER_REF_END = IN_NTRY.end("AcctSvcrRef").open("BkTxCd");
constexpr Markup IN_CODE = Markup(NTRY + 2);
constexpr Markup DOMAIN = IN_CODE.open("Domn").start("Cd");
constexpr Markup FAMILY = Markup(NTRY + 3).end("Cd").open("Fmly").start("Cd");
constexpr Markup SUB_FAMILY = Markup(NTRY + 4).end("Cd").start("SubFmlyCd");
constexpr Markup SUB_FAMILY_END =
    Markup(NTRY + 4).end("SubFmlyCd").close("Fmly").close("Domn");
constexpr Markup PROPRIETARY_CODE = IN_CODE.open("Prtry").start("Cd");
constexpr Markup PROPRIETARY_CODE_END = Markup(NTRY + 3)
                                            .end("Cd")
                                            .leaf("Issr", "CFONB")
                                            .close("Prtry")
                                            .close("BkTxCd");
constexpr Markup DETAILS_OPEN = IN_NTRY.open("NtryDtls").open("TxDtls");
constexpr Markup IN_TX = Markup(NTRY + 3);
constexpr Markup DETAILS_CLOSE = IN_TX.close("TxDtls").close("NtryDtls");
constexpr Markup TX_AMOUNT = IN_TX.start_amount("Amt");
constexpr Markup TX_AMOUNT_END_CREDIT =
    IN_TX.end("Amt").leaf("CdtDbtInd", "CRDT");
constexpr Markup TX_AMOUNT_END_DEBIT =
    IN_TX.end("Amt").leaf("CdtDbtInd", "DBIT");
constexpr Markup AMOUNT_DETAILS_OPEN = IN_TX.open("AmtDtls");
constexpr Markup IN_AMOUNT_DETAILS = Markup(NTRY + 4);
constexpr Markup TRANSACTION_AMOUNT =
    IN_AMOUNT_DETAILS.open("TxAmt").start_amount("Amt");
constexpr Markup TRANSACTION_AMOUNT_END =
    Markup(NTRY + 5).end("Amt").close("TxAmt").close("AmtDtls");
constexpr Markup REMITTANCE_OPEN = IN_TX.open("RmtInf");
constexpr Markup IN_REMITTANCE = Markup(NTRY + 4);
constexpr Markup UNSTRUCTURED = IN_REMITTANCE.start("Ustrd");
constexpr Markup UNSTRUCTURED_END = IN_REMITTANCE.end("Ustrd");
constexpr Markup REMITTANCE_CLOSE = IN_REMITTANCE.close("RmtInf");
constexpr Markup ENTRY_INFORMATION = IN_NTRY.start("AddtlNtryInf");
constexpr Markup ENTRY_INFORMATION_END =
    IN_NTRY.end("AddtlNtryInf").close("Ntry");
}  // namespace runs

// An entry's amount, decoded once for all the places that write it.
struct DocumentWriter::EntryAmount {
  DecimalChars digits;  // without sign
  std::string_view currency;
  bool credit = true;  // as summarise() counts it: a zero, even "-0"
};

void DocumentWriter::write_transaction(XmlWriter& xml, const Movement& movement,
                                       const EntryAmount& amount,
                                       const TransactionDetails& details,
                                       std::string_view label_text) {
  xml.put<runs::DETAILS_OPEN>();
  if (!details.payment_information_id.empty() ||
      !details.instruction_id.empty() || !details.end_to_end_id.empty() ||
      !details.mandate_id.empty()) {
    xml.open("Refs");
    if (!details.payment_information_id.empty()) {
      xml.leaf("PmtInfId", details.payment_information_id);
    }
    if (!details.instruction_id.empty()) {
      xml.leaf("InstrId", details.instruction_id);
    }
    if (!details.end_to_end_id.empty()) {
      xml.leaf("EndToEndId", details.end_to_end_id);
    }
    if (!details.mandate_id.empty()) xml.leaf("MndtId", details.mandate_id);
    xml.close("Refs");
  }
  if (v08_) {
    xml.put<runs::TX_AMOUNT>();
    xml.currency_and_digits(amount.currency, amount.digits);
    if (amount.credit) {
      xml.put<runs::TX_AMOUNT_END_CREDIT>();
    } else {
      xml.put<runs::TX_AMOUNT_END_DEBIT>();
    }
  }
  // Version 08 gives the booked amount above, and AmtDtls only for an
  // instructed amount; version 02 has no other place for it.
  const InstructedAmount& instructed = details.instructed;
  if (!v08_ || instructed.present) {
    xml.put<runs::AMOUNT_DETAILS_OPEN>();
    if (instructed.present) {
      xml.open("InstdAmt");
      xml.amount("Amt", instructed.amount, instructed.currency);
      if (!instructed.rate.empty()) {
        xml.open("CcyXchg");
        xml.leaf("SrcCcy", instructed.currency);
        xml.leaf("TrgtCcy", movement.currency());
        xml.leaf("XchgRate", instructed.rate);
        xml.close("CcyXchg");
      }
      xml.close("InstdAmt");
    }
    xml.put<runs::TRANSACTION_AMOUNT>();
    xml.currency_and_digits(amount.currency, amount.digits);
    xml.put<runs::TRANSACTION_AMOUNT_END>();
  }

  if (!details.debtor.empty() || !details.debtor_account.empty() ||
      !details.ultimate_debtor.empty() || !details.creditor.empty() ||
      !details.creditor_account.empty() || !details.ultimate_creditor.empty()) {
    xml.open("RltdPties");
    write_party(xml, "Dbtr", details.debtor);
    write_account(xml, "DbtrAcct", details.debtor_account);
    write_party(xml, "UltmtDbtr", details.ultimate_debtor);
    write_party(xml, "Cdtr", details.creditor);
    write_account(xml, "CdtrAcct", details.creditor_account);
    write_party(xml, "UltmtCdtr", details.ultimate_creditor);
    xml.close("RltdPties");
  }
  if (!details.purpose.empty()) {
    xml.open("Purp");
    if (is_code4(details.purpose)) {
      xml.leaf_plain("Cd", details.purpose);
    } else {
      xml.leaf("Prtry", details.purpose);
    }
    xml.close("Purp");
  }
  // Readers take an entry's description from Ustrd: without remittance
  // complements, the label goes there too.
  if (details.has_remittance() || !label_text.empty()) {
    xml.put<runs::REMITTANCE_OPEN>();
    if (!details.has_remittance()) {
      xml.put<runs::UNSTRUCTURED>();
      xml.text(label_text);
      xml.put<runs::UNSTRUCTURED_END>();
    }
    for (const std::string& text : details.unstructured.items()) {
      xml.put<runs::UNSTRUCTURED>();
      xml.text(text);
      xml.put<runs::UNSTRUCTURED_END>();
    }
    if (!details.creditor_reference.empty()) {
      xml.nest({"Strd", "CdtrRefInf"});
      // An RF reference is the ISO creditor reference, SCOR in camt terms.
      if (details.creditor_reference.starts_with("RF")) {
        xml.nest({"Tp", "CdOrPrtry"});
        xml.leaf_plain("Cd", "SCOR");
        xml.unnest({"Tp", "CdOrPrtry"});
      }
      xml.leaf("Ref", details.creditor_reference);
      xml.unnest({"Strd", "CdtrRefInf"});
    }
    xml.put<runs::REMITTANCE_CLOSE>();
  }
  if (!details.return_reason.empty()) {
    xml.nest({"RtrInf", "Rsn"});
    xml.leaf("Prtry", details.return_reason);
    xml.unnest({"RtrInf", "Rsn"});
  }
  std::string& joined = additional_;
  joined.clear();
  for (const std::string& part : details.additional.items()) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.append("; ");
    joined.append(part);
  }
  const std::string_view additional =
      trimmed_right(std::string_view(joined).substr(0, MAX500));
  if (!additional.empty()) xml.leaf("AddtlTxInf", additional);
  xml.put<runs::DETAILS_CLOSE>();
}

// True when two date fields hold the same six bytes, compared as two
// words of fixed size where a comparison of any size would call memcmp.
bool same_date_field(std::string_view a, std::string_view b) {
  constexpr std::size_t SIZE = 6;
  if (a.size() != SIZE || b.size() != SIZE) return a == b;
  std::uint32_t a_head = 0;
  std::uint32_t b_head = 0;
  std::uint16_t a_tail = 0;
  std::uint16_t b_tail = 0;
  std::memcpy(&a_head, a.data(), 4);
  std::memcpy(&b_head, b.data(), 4);
  std::memcpy(&a_tail, a.data() + 4, 2);
  std::memcpy(&b_tail, b.data() + 4, 2);
  return a_head == b_head && a_tail == b_tail;
}

void DocumentWriter::write_entry(XmlWriter& xml, const Movement& movement,
                                 const Checked& checked, std::size_t place) {
  TransactionDetails& details = details_;
  gather_details(movement, details);
  // The entry's amount was checked before any of it was written.
  const Amount decoded = movement.amount();
  EntryAmount amount;
  amount.digits = decimal_chars(magnitude(decoded.minor), decoded.decimals);
  amount.currency =
      same_currency_field(movement.currency_as_written(), checked.currency)
          ? checked.currency
          : movement.currency();
  amount.credit = decoded.minor >= 0;
  xml.put<runs::ENTRY_OPEN>();
  // The entry number is often all zeros and never unique: a reference only.
  const std::string_view number = field_view(movement.entry_number(), MAX35);
  if (number.find_first_not_of('0') != std::string_view::npos) {
    xml.put<runs::ENTRY_REF>();
    xml.text(number);
    xml.put<runs::ENTRY_REF_END>();
  }
  xml.put<runs::ENTRY_AMOUNT>();
  xml.currency_and_digits(amount.currency, amount.digits);
  // A statement reports booked entries only.
  if (v08_) {
    if (amount.credit) {
      xml.put<runs::AMOUNT_END_08_CREDIT>();
    } else {
      xml.put<runs::AMOUNT_END_08_DEBIT>();
    }
  } else {
    if (amount.credit) {
      xml.put<runs::AMOUNT_END_02_CREDIT>();
    } else {
      xml.put<runs::AMOUNT_END_02_DEBIT>();
    }
  }
  // Both dates are optional in the message; a date that is not a real one
  // (a file forced through) is left out rather than invented.
  const Date operation_date = movement.operation_date();
  if (operation_date.valid) {
    xml.put<runs::BOOKING_DATE>();
    xml.date(operation_date);
    xml.put<runs::BOOKING_DATE_END>();
  }
  // An entry valued on its day decodes the date once.
  const Date value_date = same_date_field(movement.value_date_field(),
                                          movement.operation_date_field())
                              ? operation_date
                              : movement.value_date();
  if (value_date.valid) {
    xml.put<runs::VALUE_DATE>();
    xml.date(value_date);
    xml.put<runs::VALUE_DATE_END>();
  }
  // Importers find duplicates by this reference: an entry without the
  // bank's gets one made of the statement and its place there, the same in
  // every run, and longer than any of the record's 16 characters.
  const std::string_view reference = field_view(movement.reference(), MAX35);
  xml.put<runs::SERVICER_REF>();
  if (!reference.empty()) {
    xml.text(reference);
  } else {
    // The base, then the place in at least six digits.
    std::array<char, 64> made{};
    const std::string_view base = checked.reference_base;
    std::memcpy(made.data(), base.data(), base.size());
    std::array<char, 20> digits{};
    std::size_t count = 0;
    for (std::size_t rest = place; rest != 0 || count < 6; rest /= 10) {
      digits[digits.size() - ++count] = static_cast<char>('0' + rest % 10);
    }
    std::memcpy(made.data() + base.size(),
                digits.data() + digits.size() - count, count);
    const std::size_t size = base.size() + count;
    xml.text(std::string_view(made.data(), std::min(size, MAX35)));
  }
  xml.put<runs::SERVICER_REF_END>();

  // The code as the record has it, control bytes as spaces.
  const std::string_view code = movement.operation_code();
  std::array<char, 2> cleaned_code{};
  const std::size_t code_size = std::min(code.size(), cleaned_code.size());
  for (std::size_t i = 0; i < code_size; ++i) {
    cleaned_code[i] = is_control(code[i]) ? ' ' : code[i];
  }
  const std::string_view operation(cleaned_code.data(), code_size);
  if (const DomainCode* row = find_domain_code(operation, amount.credit)) {
    xml.put<runs::DOMAIN>();
    xml.plain(row->domain);
    xml.put<runs::FAMILY>();
    xml.plain(row->family);
    xml.put<runs::SUB_FAMILY>();
    xml.plain(row->sub_family);
    xml.put<runs::SUB_FAMILY_END>();
  }
  xml.put<runs::PROPRIETARY_CODE>();
  xml.text(operation.empty() ? std::string_view("  ") : operation);
  xml.put<runs::PROPRIETARY_CODE_END>();

  // The label, then the LIB lines, joined by single spaces.
  std::string_view information = field_view(movement.label(), MAX500);
  if (!details.label_lines.empty()) {
    std::string& text = scratch_;
    text.assign(information);
    for (const std::string_view line : details.label_lines) {
      if (!text.empty()) text += ' ';
      text += line;
    }
    information = trimmed_right(std::string_view(text).substr(0, MAX500));
  }
  const std::string_view label_text =
      details.has_remittance() ? std::string_view{}
      : information.size() <= MAX140
          ? information  // trimmed already
          : trimmed_right(information.substr(0, MAX140));

  if (details.any() || !label_text.empty()) {
    write_transaction(xml, movement, amount, details, label_text);
  }
  if (!information.empty()) {
    xml.put<runs::ENTRY_INFORMATION>();
    xml.text(information);
    xml.put<runs::ENTRY_INFORMATION_END>();
  } else {
    xml.put<runs::ENTRY_CLOSE>();
  }
}

void DocumentWriter::write_servicer(XmlWriter& xml, const Statement& source) {
  const std::string_view bank = field_view(source.opening.bank_code(), MAX35);
  if (options_.bic.empty() && bank.empty()) return;
  xml.nest({"Svcr", "FinInstnId"});
  if (!options_.bic.empty()) {
    if (v08_) {
      xml.leaf("BICFI", options_.bic);
    } else {
      xml.leaf("BIC", options_.bic);
    }
  } else {
    xml.open("Othr");
    xml.leaf("Id", bank);
    xml.close("Othr");
  }
  xml.unnest({"Svcr", "FinInstnId"});
}

void DocumentWriter::write_statement(XmlWriter& xml, const Statement& source,
                                     const Checked& checked) {
  const std::string& id = checked.id;
  const std::string& account = checked.account;
  xml.open("Stmt");
  xml.leaf("Id", id);
  xml.leaf("CreDtTm", created_);
  // From the opening balance's day to the closing one's, both whole; both
  // dates were checked.
  const Balance& last = source.closed ? source.closing : source.opening;
  xml.open("FrToDt");
  xml.leaf("FrDtTm", iso_date(source.opening.date()) + "T00:00:00");
  xml.leaf("ToDtTm", iso_date(last.date()) + "T23:59:59");
  xml.close("FrToDt");
  xml.open("Acct");
  if (iban_is_valid(account)) {
    xml.open("Id");
    xml.leaf("IBAN", account);
    xml.close("Id");
  } else {
    xml.nest({"Id", "Othr"});
    xml.leaf("Id", account);
    xml.unnest({"Id", "Othr"});
  }
  xml.leaf("Ccy", source.opening.currency());
  write_servicer(xml, source);
  xml.close("Acct");
  write_balance(xml, "OPBD", source.opening);
  if (source.closed) write_balance(xml, "CLBD", source.closing);
  write_summary(xml, checked.summary);
  std::size_t place = 0;
  for (const Movement movement : source.movements) {
    write_entry(xml, movement, checked, ++place);
  }
  xml.close("Stmt");
}

void DocumentWriter::write(std::span<const Statement* const> statements,
                           XmlWriter& xml) {
  xml.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  xml.open_with("Document", "xmlns",
                v08_ ? "urn:iso:std:iso:20022:tech:xsd:camt.053.001.08"
                     : "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02");
  xml.open("BkToCstmrStmt");
  RecordHash hash;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    hash.add(checked_[i].hash);
  }
  const CreationTime& t = options_.created;
  std::array<char, 40> message_id{};
  std::snprintf(message_id.data(), message_id.size(),
                "AFB120-%04d%02d%02d%02d%02d%02d-%08X", t.year, t.month, t.day,
                t.hour, t.minute, std::min(t.second, 59),
                static_cast<unsigned>(hash.value()));
  xml.open("GrpHdr");
  xml.leaf("MsgId", message_id.data());
  xml.leaf("CreDtTm", created_);
  xml.close("GrpHdr");
  for (std::size_t i = 0; i < statements.size(); ++i) {
    write_statement(xml, *statements[i], checked_[i]);
  }
  xml.close("BkToCstmrStmt");
  xml.close("Document");
}

}  // namespace

std::string camt_amount_text(const Amount& amount) {
  return decimal_text(magnitude(amount.minor), amount.decimals);
}

namespace {

std::vector<const Statement*> pointers_to(
    const std::vector<Statement>& statements) {
  std::vector<const Statement*> pointers;
  pointers.reserve(statements.size());
  for (const Statement& statement : statements) pointers.push_back(&statement);
  return pointers;
}

Status write_document(std::span<const Statement* const> statements,
                      const Camt053Options& options, relvex::OutputBuffer& out,
                      Camt053Failure* failure) {
  DocumentWriter writer(options);
  if (writer.check(statements) != Status::ok) {
    *failure = writer.failure();
    return Status::unwritable;
  }
  *failure = Camt053Failure{};
  XmlWriter xml(out);
  writer.write(statements, xml);
  return xml.finish();
}

class Camt053Format final : public Format {
 public:
  explicit Camt053Format(const Camt053FormatOptions& options)
      : options_(options) {}

  FormatTraits traits() const override {
    return {"camt053", true, false, true};
  }

  std::string check_run(const ExportContext& context,
                        std::size_t statements) override {
    checker_ = std::make_unique<DocumentWriter>(document_options(context));
    if (checker_->check_document(statements) == Status::ok) return {};
    return "cannot write camt.053: " + checker_->failure().error;
  }

  Verdict check(const ExportStatement& entry, std::span<const ExportFile> files,
                const ExportContext& context) override {
    if (checker_ == nullptr) {
      checker_ = std::make_unique<DocumentWriter>(document_options(context));
    }
    if (checker_->check_statement(*entry.statement) == Status::ok) return {};
    // The failure sticks in the checker: the next one starts afresh from
    // what it accepted.
    const Camt053Failure failure = checker_->take_failure();
    const StatementFile& file = *files[entry.file].file;
    return refused_at(file, failure.line,
                      "cannot write camt.053: " + failure.error);
  }

  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    std::vector<const Statement*> statements;
    statements.reserve(input.statements.size());
    for (const ExportStatement& entry : input.statements) {
      statements.push_back(entry.statement);
    }
    // The checker saw every statement the frame accepts: its findings serve
    // as they are, and nothing is checked twice.
    if (checker_ != nullptr && checker_->accepted_exactly(statements)) {
      XmlWriter xml(out);
      checker_->write(statements, xml);
      return xml.finish() == Status::ok ? Status::ok : Status::write_failed;
    }
    Camt053Failure failure;
    // The statements were checked: only a write can fail here.
    return write_document(statements, document_options(context), out,
                          &failure) == Status::ok
               ? Status::ok
               : Status::write_failed;
  }

 private:
  [[nodiscard]] Camt053Options document_options(
      const ExportContext& context) const {
    Camt053Options options;
    options.version = options_.version;
    options.country = context.country;
    options.created = context.now;
    options.bic = options_.bic;
    return options;
  }

  Camt053FormatOptions options_;
  std::unique_ptr<DocumentWriter> checker_;
};

}  // namespace

bool is_camt053_bic(std::string_view text) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto alnum = [&](char c) { return upper(c) || (c >= '0' && c <= '9'); };
  if (text.size() != 8 && text.size() != 11) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!upper(text[i])) return false;
  }
  // Version 02's pattern: no 0 or 1 first in the location, no O second.
  if (!alnum(text[6]) || text[6] == '0' || text[6] == '1') return false;
  if (!alnum(text[7]) || text[7] == 'O') return false;
  return std::all_of(text.begin() + 8, text.end(), alnum);
}

FormatPtr make_camt053_format(const Camt053FormatOptions& options) {
  return std::make_unique<Camt053Format>(options);
}

Camt053Failure check_camt053(const std::vector<Statement>& statements,
                             const Camt053Options& options) {
  DocumentWriter writer(options);
  (void)writer.check(pointers_to(statements));
  return writer.failure();
}

Status write_camt053(const std::vector<Statement>& statements,
                     const Camt053Options& options, relvex::OutputBuffer& out,
                     Camt053Failure* failure) {
  return write_document(pointers_to(statements), options, out, failure);
}

Camt053Document write_camt053(const std::vector<Statement>& statements,
                              const Camt053Options& options) {
  Camt053Document document;
  relvex::OutputBuffer out(&document.xml);
  Camt053Failure failure;
  document.status = write_camt053(statements, options, out, &failure);
  (void)out.flush();
  if (document.status != Status::ok) {
    document.xml.clear();
    document.line = failure.line;
    document.error = std::move(failure.error);
  }
  return document;
}

}  // namespace afb120
