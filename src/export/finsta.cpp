// SPDX-License-Identifier: MIT
// FINSTA messages for several statements and any number of decimals, composed
// by the same compose_ functions as relvex so both write the same segments.
#include "export/finsta.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "finsta/finsta_segments.h"
#include "input/afb_values.h"
#include "toolkit/complements.h"
#include "toolkit/counted.h"

namespace afb120 {
namespace {

using relvex::SegmentText;

using Yymmdd = std::array<char, 6>;

// A DDMMYY field as YYMMDD.
Yymmdd yymmdd_of(std::string_view ddmmyy) {
  Yymmdd out{};
  // Only writable statements get here: their dates are six digits.
  (void)relvex::ddmmyy_to_yymmdd(out.data(), ddmmyy.data());
  return out;
}

// A DDMMYY field known to be six digits as YYMMDD: its pairs reversed.
Yymmdd yymmdd_of_checked(const char* ddmmyy) {
  Yymmdd out;
  std::memcpy(out.data(), ddmmyy + 4, 2);
  std::memcpy(out.data() + 2, ddmmyy + 2, 2);
  std::memcpy(out.data() + 4, ddmmyy, 2);
  return out;
}

std::string_view view(const Yymmdd& date) { return {date.data(), date.size()}; }

constexpr bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool reads_as_space(char c) { return c == ' ' || is_control(c); }

constexpr bool charset_holds(char byte, FinstaCharset charset) {
  const auto c = static_cast<unsigned char>(byte);
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The signs of level A; level B adds no sign, only the lower case.
  constexpr std::string_view SIGNS = " .,-()/='+:?!\"%&*;<>";
  if (SIGNS.find(byte) != std::string_view::npos) return true;
  if (charset == FinstaCharset::Unoa) return false;
  if (c >= 'a' && c <= 'z') return true;
  if (charset == FinstaCharset::Unob) return false;
  // Latin-1's graphic characters; its controls 0x80-0x9F are none. The
  // ASCII signs that neither level names (#, $, @, [, \, ], ^, _, `, {, |, }
  // and ~) are in ISO 8859-1, which UNOC declares.
  return (c >= 0x20 && c <= 0x7E) || c >= 0xA0;
}

// Nonzero (top bits) when one of the eight bytes of word is a control
// character: below 0x20 or DEL. A byte below 0x20 borrows from its top bit when
// 0x20 is taken from it, DEL sets it when 1 is added to it, and a byte that has
// it already is masked out; neighbours are only flagged beside a real one.
std::uint64_t control_marks(std::uint64_t word) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t TOPS = 0x8080808080808080ULL;
  const std::uint64_t low = (word - 0x20 * ONES) & ~word;
  const std::uint64_t del = ((word & ~TOPS) + ONES) & ~word;
  return (low | del) & TOPS;
}

bool has_control(std::uint64_t word) { return control_marks(word) != 0; }

// True when one of a label's 31 characters is a control character.
bool label_has_control(const char* label) {
  static_assert(relvex::LABEL_LENGTH == 31);
#if defined(__SSE2__)
  // Two loads of 16, the second from character 15, inside the label; a byte
  // is below 0x20 when its unsigned minimum with 0x1F is itself.
  const auto controls = [](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
  };
  return _mm_movemask_epi8(
             _mm_or_si128(controls(label), controls(label + 15))) != 0;
#else
  // Four words, the last one overlapping the third; one test at the end.
  std::array<std::uint64_t, 4> words;
  std::memcpy(&words[0], label, 24);
  std::memcpy(&words[3], label + 23, 8);
  return (control_marks(words[0]) | control_marks(words[1]) |
          control_marks(words[2]) | control_marks(words[3])) != 0;
#endif
}

// A field of the record, its control characters as spaces, in a buffer of
// N bytes padded with spaces (the movement group's pieces read past the
// field's end). Most fields hold none: they are copied whole and looked at
// a word at a time.
template <std::size_t N>
std::array<char, N> cleaned(std::string_view field) {
  std::array<char, N> text;
  text.fill(' ');
  const std::size_t size = std::min(field.size(), N);
  if (size > 0) std::memcpy(text.data(), field.data(), size);
  bool controls = true;
  if constexpr (N % 8 == 0) {
    controls = false;
    for (std::size_t i = 0; i < size; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      controls = controls || has_control(word);
    }
  }
  if (controls) {
    for (std::size_t i = 0; i < size; ++i) {
      if (is_control(text[i])) text[i] = ' ';
    }
  }
  return text;
}

// A DDMMYY field that decode_date reads as a real date: six digits, a month
// from 1 to 12 and a day of that month in year 2000 + YY (where a year is
// a leap one when YY divides by 4: 2000 is one).
constexpr std::array<unsigned char, 13> DAYS_IN_MONTH{
    0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Inlined: it stands in the loop over every movement, twice.
[[gnu::always_inline]] inline bool is_calendar_date(std::string_view field) {
  if (field.size() < static_cast<std::size_t>(relvex::AFB_DATE_LENGTH)) {
    return false;
  }
  // Six digits, as afb_date_is_well_formed tells them, in two overlapping
  // words of four here in the loop: each byte's high nibble is 3, and stays
  // 3 when 6 is added.
  std::uint32_t head = 0;
  std::uint32_t tail = 0;
  std::memcpy(&head, field.data(), 4);
  std::memcpy(&tail, field.data() + 2, 4);
  constexpr std::uint32_t HIGH = 0xF0F0F0F0U;
  constexpr std::uint32_t THREES = 0x30303030U;
  constexpr std::uint32_t SIXES = 0x06060606U;
  const std::uint32_t off =
      ((head & HIGH) ^ THREES) | (((head + SIXES) & HIGH) ^ THREES) |
      ((tail & HIGH) ^ THREES) | (((tail + SIXES) & HIGH) ^ THREES);
  if (off != 0) return false;
  const auto pair = [&](std::size_t at) {
    return static_cast<unsigned>((field[at] - '0') * 10 +
                                 (field[at + 1] - '0'));
  };
  const unsigned day = pair(0);
  const unsigned month = pair(2);
  const unsigned year = pair(4);
  // One comparison for both ends of the month's range.
  if (month - 1 > 11) return false;
  const unsigned last =
      DAYS_IN_MONTH[month] + (month == 2 && year % 4 == 0 ? 1U : 0U);
  return day - 1 < last;
}

// An amount field that decode_amount reads as valid with these decimals.
bool is_decodable_amount(std::string_view field, char decimals) {
  return field.size() >= static_cast<std::size_t>(relvex::AFB_AMOUNT_LENGTH) &&
         relvex::afb_amount_is_well_formed(field.data()) && decimals >= '0' &&
         decimals <= '9';
}

// format_amount(decode_amount(field, decimals)) of a decodable field, from
// its characters: the sign, the fourteen digits (the last carried by the
// sign character) without the leading zeros of the integer part, and the
// last `decimals` after the mark.
// The last digit and the sign that a decodable amount's sign character
// carries: '{' and 'A'..'I' positive 0..9, '}' and 'J'..'R' negative 0..9.
struct SignDigit {
  char digit = '0';
  bool negative = false;
};

constexpr std::array<SignDigit, 256> SIGN_DIGITS = [] {
  std::array<SignDigit, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const relvex::AmountSignByte& sign = relvex::AMOUNT_SIGN_BYTES[byte];
    if (sign.valid) {
      table[byte] = {static_cast<char>('0' + sign.digit), sign.negative};
    }
  }
  return table;
}();

AmountText amount_text(std::string_view field, char decimals) {
  // The fourteen digits in a padded copy, so that every piece below is
  // copied at a fixed size and the sign is read from a table: no branch on
  // the amount's own characters.
  std::array<char, 32> digits{};
  std::memcpy(digits.data(), field.data(), 13);
  const SignDigit last = SIGN_DIGITS[static_cast<unsigned char>(field[13])];
  digits[13] = last.digit;
  const std::size_t fraction = static_cast<std::size_t>(decimals - '0');
  const std::size_t whole = 14 - fraction;
  // The leading zeros, a word at a time (the padding stops the count).
  std::size_t zeros = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ZEROS = 0x3030303030303030ULL;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, digits.data(), sizeof head);
    std::memcpy(&tail, digits.data() + 8, sizeof tail);
    head ^= ZEROS;
    tail ^= ZEROS;
    zeros = head != 0
                ? static_cast<std::size_t>(std::countr_zero(head)) / 8
                : 8 + static_cast<std::size_t>(std::countr_zero(tail)) / 8;
  } else {
    while (digits[zeros] == '0') ++zeros;
  }
  // The integer part keeps its last digit.
  const std::size_t from = std::min(zeros, whole - 1);
  std::array<char, 48> full;
  std::memcpy(full.data(), digits.data(), 16);
  full[whole] = '.';
  std::memcpy(full.data() + whole + 1, digits.data() + whole, 16);
  const std::size_t size = (fraction > 0 ? 15 : 14) - from;
  AmountText text;
  const std::size_t sign = last.negative ? 1 : 0;
  text.chars[0] = '-';
  std::memcpy(text.chars.data() + sign, full.data() + from, 16);
  text.size = sign + size;
  return text;
}

template <std::size_t N>
std::string_view first(const std::array<char, N>& text, std::size_t size) {
  return {text.data(), std::min(size, N)};
}

// The text without what reads as spaces at either end.
std::string_view trimmed(std::string_view text) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to && reads_as_space(text[from])) ++from;
  while (to > from && reads_as_space(text[to - 1])) --to;
  return text.substr(from, to - from);
}

std::string_view trimmed_right(std::string_view text) {
  std::size_t to = text.size();
  while (to > 0 && reads_as_space(text[to - 1])) --to;
  return text.substr(0, to);
}

// What --detail writes in RFF+AGJ: the entry number, unless blank or all
// zeros (banks that do not number their entries write zeros).
std::string_view entry_number_of(const Movement& movement) {
  const std::string_view number = trimmed(movement.entry_number());
  return number.find_first_not_of('0') == std::string_view::npos
             ? std::string_view{}
             : number;
}

std::string_view reference_of(const Movement& movement) {
  return trimmed(movement.reference());
}

// Decimal text of value / 10^decimals into out (room for 24 bytes): the
// size written.
std::size_t decimal_into(char* out, std::int64_t value, int decimals) {
  const bool negative = value < 0;
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (negative) magnitude = 0 - magnitude;
  std::array<char, 24> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || count <= static_cast<std::size_t>(decimals));
  std::size_t size = 0;
  if (negative) out[size++] = '-';
  while (count > 0) {
    if (count == static_cast<std::size_t>(decimals)) out[size++] = '.';
    out[size++] = digits[--count];
  }
  return size;
}

// Calls put(text, record) for each piece of the decoded text of the
// movement's complements, in record order: the qualifier, then each part
// its qualifier decodes (a part that does not decode as it is), spaces
// between, "; " between complements. record is the complement a piece is a
// view of, nullptr for the program's own separators and numbers.
template <class Put>
void decoded_pieces(const Movement& movement, Put&& put) {
  bool first_complement = true;
  std::array<char, 24> amount{};
  std::array<char, 24> rate{};
  for (const Complement complement : movement.complements()) {
    const std::string_view qualifier = trimmed(complement.qualifier());
    const DecodedComplement decoded =
        decode_complement(complement.qualifier(), complement.text());
    const auto* undecoded = std::get_if<Undecoded>(&decoded.value);
    const bool blank =
        undecoded != nullptr && undecoded->reason == UndecodedReason::blank;
    if (qualifier.empty() && blank) continue;
    if (!first_complement) put(std::string_view("; "), nullptr);
    first_complement = false;
    put(qualifier, &complement);
    const auto part = [&](std::string_view text) {
      const std::string_view value = trimmed(text);
      if (value.empty()) return;
      put(std::string_view(" "), nullptr);
      put(value, &complement);
    };
    const auto own = [&](std::string_view text) {
      put(std::string_view(" "), nullptr);
      put(text, nullptr);
    };
    std::visit(
        [&](const auto& value) {
          using Kind = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Kind, Undecoded>) {
            part(complement.text());
          } else if constexpr (std::is_same_v<Kind, LabelLine>) {
            part(value.text);
          } else if constexpr (std::is_same_v<Kind, PartyName>) {
            part(value.name);
          } else if constexpr (std::is_same_v<Kind, PartyIdentifier>) {
            part(value.identifier);
            part(value.type);
          } else if constexpr (std::is_same_v<Kind, PartyAccount>) {
            part(value.account);
          } else if constexpr (std::is_same_v<Kind, EndToEnd>) {
            part(value.reference);
            part(value.purpose);
          } else if constexpr (std::is_same_v<Kind, References>) {
            part(value.remittance);
            part(value.transaction);
          } else if constexpr (std::is_same_v<Kind, Mandate>) {
            part(value.reference);
            part(value.sequence_type);
          } else if constexpr (std::is_same_v<Kind, RemittancePiece>) {
            part(value.text);
          } else if constexpr (std::is_same_v<Kind, CreditorReference>) {
            part(value.reference);
          } else if constexpr (std::is_same_v<Kind, OriginalAmount>) {
            part(value.currency);
            if (value.amount_valid) {
              own(first(amount, decimal_into(amount.data(), value.amount_minor,
                                             value.amount_decimals)));
            } else {
              part(value.amount_field);
            }
            if (value.rate_valid) {
              own(first(rate, decimal_into(rate.data(), value.rate_value,
                                           value.rate_decimals)));
            } else {
              part(value.rate_field);
            }
          }
        },
        decoded.value);
  }
}

// The decoded text of a movement's complements, cut at
// FINSTA_DETAIL_TEXT_MAX characters, into text: its size.
std::size_t decoded_text(const Movement& movement,
                         std::array<char, FINSTA_DETAIL_TEXT_MAX>& text) {
  std::size_t size = 0;
  decoded_pieces(movement, [&](std::string_view piece, const Record*) {
    const std::size_t take = std::min(piece.size(), text.size() - size);
    for (std::size_t i = 0; i < take; ++i) {
      text[size++] = is_control(piece[i]) ? ' ' : piece[i];
    }
  });
  // A cut may leave a separator's space at the end.
  while (size > 0 && text[size - 1] == ' ') --size;
  return size;
}

// Copies text, control characters as spaces, each service character after
// the release character.
char* put_escaped(char* out, std::string_view text) {
  for (const char c : text) {
    if (c == '?' || c == '\'' || c == '+' || c == ':') *out++ = '?';
    *out++ = is_control(c) ? ' ' : c;
  }
  return out;
}

char* put_literal(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

class MessageWriter {
 public:
  MessageWriter(relvex::SegmentWriter& writer,
                const relvex::Timestamp& timestamp, bool detail)
      : writer_(writer), run_date_(timestamp.data(), 8), detail_(detail) {}

  // Writes length characters of text_ and counts segments of them for UNT.
  void put(int length, long long segments) {
    if (failed_) return;
    if (length < 0 ||
        writer_.write_segments(std::string_view(
            text_.data(), static_cast<std::size_t>(length))) != 0) {
      failed_ = true;
      return;
    }
    segment_count_ += segments;
  }

  // Writes text that is no segment, which UNT does not count.
  void put_service(std::string_view text) {
    if (!failed_ && writer_.write_segments(text) != 0) failed_ = true;
  }

  void write_message(const Statement& statement, int reference);
  [[nodiscard]] bool failed() const { return failed_; }
  SegmentText& text() { return text_; }

 private:
  void write_line_group(const Statement& statement, int number);
  void write_movement(const Movement& movement);
  // Adds 1 to the SEQ number's text, as relvex's run counts it.
  void count_sequence() {
    char* digits = sequence_.data();
    std::size_t at = 20;
    const std::size_t first = 20 - sequence_digits_;
    while (at > first && digits[at - 1] == '9') digits[--at] = '0';
    if (at > first) {
      ++digits[at - 1];
    } else {
      digits[--at] = '1';
      ++sequence_digits_;
    }
  }

  relvex::SegmentWriter& writer_;
  std::string_view run_date_;  // YYYYMMDD
  bool detail_ = false;
  SegmentText text_{};
  long long segment_count_ = 0;
  // The last SEQ number of the message: its sequence_digits_ digits end at
  // sequence_[20], and the 20 bytes from their start are readable.
  std::array<char, 40> sequence_{};
  std::size_t sequence_digits_ = 0;
  bool failed_ = false;
};

void MessageWriter::write_line_group(const Statement& statement, int number) {
  const Balance& account = statement.opening;
  const auto bank = cleaned<5>(account.bank_code());
  const auto branch = cleaned<5>(account.branch_code());
  const auto account_number = cleaned<11>(account.account_number());
  const auto currency = cleaned<3>(account.currency());
  put(relvex::compose_line(text_, number), 1);
  put(relvex::compose_account(
          text_, first(bank, account.bank_code().size()),
          first(branch, account.branch_code().size()),
          first(account_number, account.account_number().size()),
          first(currency, account.currency().size())),
      1);
  put(relvex::compose_account_reference(text_, run_date_), 1);
  const Yymmdd opening_date = yymmdd_of(statement.opening.date_field());
  const Yymmdd closing_date = yymmdd_of(statement.closing.date_field());
  put(relvex::compose_balances(
          text_, format_amount(statement.opening.amount()).view(),
          view(opening_date), format_amount(statement.closing.amount()).view(),
          view(closing_date), first(currency, account.currency().size())),
      4);
}

// The six segments of a movement composed in place in the writer's buffer
// and handed over at once, as relvex's run does: the same bytes as
// compose_sequence, compose_label, compose_movement_dates, compose_business
// and compose_movement_amount, without a copy or a write per segment. With
// --detail, the group is composed on the stack (it may pass what reserve()
// hands out) and then handed over.
void MessageWriter::write_movement(const Movement& movement) {
  if (failed_) return;
  std::array<char, 1536> detail_room;
  char* const room = detail_ ? detail_room.data()
                             : writer_.reserve(relvex::MOVEMENT_GROUP_SIZE);
  if (room == nullptr) {
    failed_ = true;
    return;
  }
  count_sequence();
  char* at = relvex::append_sequence_digits(
      room, sequence_.data() + 20 - sequence_digits_, sequence_digits_);
  // Control characters become spaces: a line feed would end a line inside
  // the segment, and no level of the syntax has the others. Most labels
  // hold none and are read where they lie.
  const std::string_view written_label = movement.label();
  if (written_label.size() == relvex::LABEL_LENGTH &&
      !label_has_control(written_label.data())) [[likely]] {
    at = relvex::append_label(at, written_label.data());
  } else {
    const auto label = cleaned<64>(written_label);
    at = relvex::append_label(at, label.data());
  }
  long long segments = 6;
  if (detail_) {
    const std::string_view number = entry_number_of(movement);
    if (!number.empty()) {
      at = put_literal(put_escaped(put_literal(at, "RFF+AGJ:"), number), "'");
      ++segments;
    }
    const std::string_view reference = reference_of(movement);
    if (!reference.empty()) {
      at =
          put_literal(put_escaped(put_literal(at, "RFF+ACK:"), reference), "'");
      ++segments;
    }
  }
  // The run checked both dates: six digits each.
  const Yymmdd operation =
      yymmdd_of_checked(movement.operation_date_field().data());
  const Yymmdd value = yymmdd_of_checked(movement.value_date_field().data());
  at = relvex::append_movement_dates(at, operation.data(), value.data());
  // business_code_for reads the two characters of the code and no further.
  at = relvex::append_business(
      at, relvex::business_code_for(movement.operation_code().data()));
  const AmountText amount =
      amount_text(movement.amount_field(), movement.decimals_field());
  // A currency written in the record, without control character, is read
  // where it lies; a blank one may be the one supplied (currency()).
  const std::string_view written_currency = movement.currency_as_written();
  std::array<char, 3> currency;
  const char* currency_text = written_currency.data();
  if (written_currency.size() != 3 || written_currency[0] == ' ' ||
      is_control(written_currency[0]) || is_control(written_currency[1]) ||
      is_control(written_currency[2])) [[unlikely]] {
    currency = cleaned<3>(movement.currency());
    currency_text = currency.data();
  }
  at = relvex::append_movement_amount(at, amount.chars.data(), amount.size,
                                      currency_text);
  if (!detail_) {
    if (writer_.commit(static_cast<std::size_t>(at - room), false) != 0) {
      failed_ = true;
      return;
    }
    segment_count_ += segments;
    return;
  }
  std::array<char, FINSTA_DETAIL_TEXT_MAX> text;
  const std::size_t size = decoded_text(movement, text);
  if (size > 0) {
    // Five pieces of 70 characters at most, an escape counting none.
    at = put_literal(at, "FTX+ACB+++");
    constexpr std::size_t PIECE = 70;
    for (std::size_t from = 0; from < size; from += PIECE) {
      if (from > 0) *at++ = ':';
      at = put_escaped(at, first(text, size).substr(from, PIECE));
    }
    *at++ = '\'';
    ++segments;
  }
  if (writer_.write_segments(
          std::string_view(room, static_cast<std::size_t>(at - room))) != 0) {
    failed_ = true;
    return;
  }
  segment_count_ += segments;
}

void MessageWriter::write_message(const Statement& statement, int reference) {
  segment_count_ = 0;
  sequence_digits_ = 0;
  const Yymmdd statement_date = yymmdd_of(statement.closing.date_field());
  put(relvex::compose_message_header(text_, reference), 1);
  put(relvex::compose_beginning(text_, view(statement_date)), 1);
  put(relvex::compose_preparation_date(text_, run_date_), 1);
  const std::size_t count = statement.movements.size();
  int line_number = 0;
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    if (i % MOVEMENTS_PER_LINE_GROUP == 0) {
      write_line_group(statement, ++line_number);
    }
    if (i < count) {
      write_movement(statement.movements[i]);
    }
  }
  ++segment_count_;  // UNT counts itself
  put(relvex::compose_message_trailer(text_, segment_count_, reference), 0);
}

}  // namespace

std::uint64_t message_segment_count(std::size_t movements) {
  // As write_message writes them: UNH, BGM, DTM+137; per line group LIN,
  // FII, RFF+ADP and four balance segments; six per movement; UNT.
  const std::uint64_t groups =
      movements == 0 ? 1
                     : (movements + MOVEMENTS_PER_LINE_GROUP - 1) /
                           MOVEMENTS_PER_LINE_GROUP;
  return 3 + 7 * groups + 6 * static_cast<std::uint64_t>(movements) + 1;
}

bool statement_is_writable(const Statement& statement) {
  return check_writable(statement).cause == Unwritable::None;
}

std::string_view finsta_charset_name(FinstaCharset charset) {
  switch (charset) {
    case FinstaCharset::Unoa: return "UNOA";
    case FinstaCharset::Unob: return "UNOB";
    case FinstaCharset::Unoc: return "UNOC";
  }
  return "UNOA";
}

bool in_finsta_charset(char byte, FinstaCharset charset) {
  return charset_holds(byte, charset);
}

bool is_finsta_control(char byte) { return is_control(byte); }

FinstaCharset FinstaTextSurvey::narrowest() const {
  if (outside_of(FinstaCharset::Unoa).bytes == 0) return FinstaCharset::Unoa;
  if (outside_of(FinstaCharset::Unob).bytes == 0) return FinstaCharset::Unob;
  return FinstaCharset::Unoc;
}

namespace {

// Of each byte, the narrowest set that holds it (0 UNOA, 1 UNOB, 2 UNOC),
// OUTSIDE_ALL when none does, CONTROL for a control character.
constexpr unsigned char OUTSIDE_ALL = 3;
constexpr unsigned char CONTROL = 4;

constexpr std::array<unsigned char, 256> byte_classes() {
  std::array<unsigned char, 256> classes{};
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const char byte = static_cast<char>(i);
    if (is_control(byte)) {
      classes[i] = CONTROL;
    } else if (charset_holds(byte, FinstaCharset::Unoa)) {
      classes[i] = 0;
    } else if (charset_holds(byte, FinstaCharset::Unob)) {
      classes[i] = 1;
    } else if (charset_holds(byte, FinstaCharset::Unoc)) {
      classes[i] = 2;
    } else {
      classes[i] = OUTSIDE_ALL;
    }
  }
  return classes;
}

// Counts, in text that is a view of record, the control characters and the
// bytes outside each set.
class TextSurveyor {
 public:
  void measure(const Record& record, std::string_view text) {
    // Most text is all UNOA: one look at each byte tells.
    unsigned char any = 0;
    for (const char c : text) any |= CLASSES[static_cast<unsigned char>(c)];
    if (any == 0) return;
    const char* const start = record.record().data();
    for (const char& c : text) {
      const unsigned char narrowest = CLASSES[static_cast<unsigned char>(c)];
      if (narrowest == CONTROL) {
        note(survey_.controls, record, start, &c);
        continue;  // written as a space, inside every set
      }
      // Outside each set narrower than the one that holds it.
      for (std::size_t set = 0; set < narrowest; ++set) {
        note(survey_.outside[set], record, start, &c);
      }
    }
  }
  [[nodiscard]] const FinstaTextSurvey& survey() const { return survey_; }

 private:
  static constexpr std::array<unsigned char, 256> CLASSES = byte_classes();
  static void note(CharsetOverflow& found, const Record& record,
                   const char* start, const char* at) {
    if (found.bytes++ > 0) return;
    found.line = record.line();
    found.position = static_cast<std::size_t>(at - start) + 1;
    found.first = static_cast<unsigned char>(*at);
  }
  FinstaTextSurvey survey_;
};

// True when each of a label's 31 characters is in UNOA (no control
// character either): what the surveyor would count none of.
bool label_is_unoa(const char* label) {
#if defined(__SSE2__)
  const auto in_unoa = [](__m128i bytes) {
    // A byte in [start, start + count) has an unsigned distance from start
    // below count.
    const auto within = [&bytes](char start, char count) {
      const __m128i distance = _mm_sub_epi8(bytes, _mm_set1_epi8(start));
      return _mm_cmpeq_epi8(
          _mm_min_epu8(distance, _mm_set1_epi8(static_cast<char>(count - 1))),
          distance);
    };
    // The signs and digits of 0x20 to 0x3F but # and $, and the capitals.
    const __m128i held = _mm_or_si128(
        _mm_andnot_si128(within('#', 2), within(' ', 32)), within('A', 26));
    return _mm_movemask_epi8(held);
  };
  // The second half starts at character 15, inside the label's 31.
  const int first =
      in_unoa(_mm_loadu_si128(reinterpret_cast<const __m128i*>(label)));
  const int second =
      in_unoa(_mm_loadu_si128(reinterpret_cast<const __m128i*>(label + 15)));
  return (first & second) == 0xFFFF;
#else
  (void)label;
  return false;  // the surveyor looks at every byte
#endif
}

struct Examination {
  Writability writability;
  FinstaTextSurvey survey;  // complete when whole, or when writable
};

bool balance_decodes(const Balance& balance) {
  return is_decodable_amount(balance.amount_field(),
                             balance.decimals_field()) &&
         is_calendar_date(balance.date_field());
}

// One walk over the statement's movements: whether it can be written (as
// check_writable tells), the segments of its message, and the survey of its
// text. Unless whole, the walk ends at the first value that does not decode,
// the statement being unwritable.
Examination examine(const Statement& statement, bool detail, bool whole) {
  Examination result;
  Writability& writability = result.writability;
  TextSurveyor surveyor;
  const std::uint64_t opening_line = statement.opening.line();
  const Balance& account = statement.opening;
  if (!balance_decodes(account)) {
    writability = {Unwritable::ValueDoesNotDecode, opening_line};
    if (!whole) return result;
  }
  surveyor.measure(account, account.bank_code());
  surveyor.measure(account, account.branch_code());
  surveyor.measure(account, account.currency());
  surveyor.measure(account, account.account_number());
  std::uint64_t segments = message_segment_count(statement.movements.size());
  for (const Movement movement : statement.movements) {
    if (writability.cause == Unwritable::None &&
        !(is_decodable_amount(movement.amount_field(),
                              movement.decimals_field()) &&
          is_calendar_date(movement.operation_date_field()) &&
          is_calendar_date(movement.value_date_field()))) {
      writability = {Unwritable::ValueDoesNotDecode, movement.line()};
      if (!whole) return result;
    }
    // A currency of three capitals, as written, leaves nothing to count.
    const std::string_view currency = movement.currency_as_written();
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (currency.size() != 3 || !capital(currency[0]) ||
        !capital(currency[1]) || !capital(currency[2])) {
      surveyor.measure(movement, movement.currency());
    }
    // The label goes into RFF without what reads as trailing spaces. Most
    // labels are all UNOA, which leaves nothing to count.
    const std::string_view label = movement.label();
    if (label.size() != relvex::LABEL_LENGTH || !label_is_unoa(label.data())) {
      surveyor.measure(movement, trimmed_right(label));
    }
    if (!detail) continue;
    const std::string_view number = entry_number_of(movement);
    const std::string_view reference = reference_of(movement);
    surveyor.measure(movement, number);
    surveyor.measure(movement, reference);
    segments += (number.empty() ? 0 : 1) + (reference.empty() ? 0 : 1);
    // The decoded text as FTX holds it: its own separators and numbers
    // are in every set, and what passes its length is not written.
    std::size_t size = 0;
    bool written = false;  // a byte other than a space
    decoded_pieces(movement, [&](std::string_view piece, const Record* from) {
      const std::size_t take =
          std::min(piece.size(), FINSTA_DETAIL_TEXT_MAX - size);
      if (from != nullptr) surveyor.measure(*from, piece.substr(0, take));
      for (std::size_t i = 0; i < take && !written; ++i) {
        written = !reads_as_space(piece[i]);
      }
      size += take;
    });
    if (written) ++segments;
  }
  result.survey = surveyor.survey();
  if (writability.cause != Unwritable::None) return result;
  if (!statement.closed) {
    writability = {Unwritable::NoClosingBalance, opening_line};
  } else if (!balance_decodes(statement.closing)) {
    writability = {Unwritable::ValueDoesNotDecode, statement.closing.line()};
  } else if (segments > MAX_MESSAGE_SEGMENTS) {
    writability = {Unwritable::TooManySegments, opening_line, segments};
  } else {
    writability = {Unwritable::None, 0, segments};
  }
  return result;
}

}  // namespace

std::uint64_t message_segment_count(const Statement& statement, bool detail) {
  if (!detail) return message_segment_count(statement.movements.size());
  std::uint64_t count = message_segment_count(statement.movements.size());
  for (const Movement movement : statement.movements) {
    if (!entry_number_of(movement).empty()) ++count;
    if (!reference_of(movement).empty()) ++count;
    std::array<char, FINSTA_DETAIL_TEXT_MAX> text;
    if (decoded_text(movement, text) > 0) ++count;
  }
  return count;
}

Writability check_writable(const Statement& statement, bool detail) {
  return examine(statement, detail, false).writability;
}

FinstaTextSurvey survey_finsta_text(const Statement& statement, bool detail) {
  return examine(statement, detail, true).survey;
}

CharsetOverflow charset_overflow(const Statement& statement,
                                 FinstaCharset charset) {
  return survey_finsta_text(statement, false).outside_of(charset);
}

Status write_finsta(const StatementFile& file,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer, FinstaReport* report,
                    FinstaCharset charset, bool detail) {
  *report = FinstaReport{};
  std::vector<const Statement*> written;
  for (std::size_t i = 0; i < file.statements.size(); ++i) {
    if (check_writable(file.statements[i], detail).cause == Unwritable::None) {
      written.push_back(&file.statements[i]);
    } else {
      report->left_out.push_back(i);
    }
  }
  if (written.empty()) return Status::nothing_to_write;
  if (write_finsta(written, timestamp, writer, charset, detail) != Status::ok) {
    return Status::write_failed;
  }
  for (const Statement* statement : written) {
    report->movements += statement->movements.size();
  }
  report->messages = static_cast<int>(written.size());
  return Status::ok;
}

Status write_finsta(std::span<const Statement* const> statements,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer, FinstaCharset charset,
                    bool detail) {
  if (statements.empty()) return Status::nothing_to_write;
  const std::string_view time(timestamp.data(), 14);
  const Yymmdd interchange_date =
      yymmdd_of(statements.front()->closing.date_field());
  MessageWriter message(writer, timestamp, detail);
  // Level B's default separators are the information separators IS4, IS3
  // and IS1, not ' + : of level A: the service string advice tells a reader
  // the ones written. Level A needs none (relvex writes none), and level C
  // keeps level A's.
  if (charset == FinstaCharset::Unob) message.put_service(FINSTA_UNA);
  message.put(relvex::compose_interchange_header(
                  message.text(), time.substr(2, 6), time.substr(8, 4),
                  view(interchange_date), finsta_charset_name(charset)),
              0);
  int reference = 0;
  for (const Statement* statement : statements) {
    message.write_message(*statement, ++reference);
  }
  message.put(relvex::compose_interchange_trailer(message.text(), reference,
                                                  view(interchange_date)),
              0);
  if (message.failed() || writer.flush() != 0) return Status::write_failed;
  return Status::ok;
}

namespace {

// Why a statement is left out, in the words of the finding that made it so.
std::string left_out_reason(const StatementFile& file, const Writability& w) {
  switch (w.cause) {
    case Unwritable::None: break;
    case Unwritable::NoClosingBalance: return "it has no closing balance (07)";
    case Unwritable::ValueDoesNotDecode:
      return error_at(file, w.line, "a value does not decode");
    case Unwritable::TooManySegments:
      return "its message would count " + std::to_string(w.segments) +
             " segments; UNT counts at most " +
             std::to_string(MAX_MESSAGE_SEGMENTS);
  }
  return {};
}

// "statement N holds K bytes outside UNOA (first 0xNN at position P);
// written as they are", at the line of the first.
Finding charset_note(std::size_t number, FinstaCharset charset,
                     const CharsetOverflow& overflow) {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  const std::string first = {'0', 'x', HEX[overflow.first >> 4],
                             HEX[overflow.first & 0xF]};
  return {overflow.line, Severity::Warning,
          "statement " + std::to_string(number) + " holds " +
              counted(overflow.bytes, "byte") + " outside " +
              std::string(finsta_charset_name(charset)) + " (first " + first +
              " at position " + std::to_string(overflow.position) +
              "); written as they are"};
}

// "statement N holds K control characters (first 0xNN at position P);
// written as spaces", at the line of the first.
Finding control_note(std::size_t number, const CharsetOverflow& controls) {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  const std::string first = {'0', 'x', HEX[controls.first >> 4],
                             HEX[controls.first & 0xF]};
  return {controls.line, Severity::Warning,
          "statement " + std::to_string(number) + " holds " +
              counted(controls.bytes, "control character") + " (first " +
              first + " at position " + std::to_string(controls.position) +
              "); written as spaces"};
}

std::tm tm_of(const RunTime& now) {
  std::tm time{};
  time.tm_year = now.year - 1900;
  time.tm_mon = now.month - 1;
  time.tm_mday = now.day;
  time.tm_hour = now.hour;
  time.tm_min = now.minute;
  time.tm_sec = now.second;
  return time;
}

class FinstaFormat final : public Format {
 public:
  explicit FinstaFormat(const FinstaFormatOptions& options)
      : options_(options) {}

  FormatTraits traits() const override { return {"finsta", true, false, true}; }

  std::string check_run(const ExportContext& context,
                        std::size_t statements) override {
    (void)statements;
    if (!relvex::format_timestamp(tm_of(context.now), timestamp_)) {
      return "the clock's year has not four digits";
    }
    return {};
  }

  Verdict check(const ExportStatement& entry, std::span<const ExportFile> files,
                const ExportContext& context) override {
    (void)context;
    Verdict verdict;
    // One walk tells both whether it can be written and what its text holds.
    const Examination examination =
        examine(*entry.statement, options_.detail, false);
    const Writability& w = examination.writability;
    if (w.cause == Unwritable::None) {
      const FinstaTextSurvey& survey = examination.survey;
      if (survey.controls.bytes > 0) {
        verdict.notes.push_back(control_note(entry.number, survey.controls));
      }
      // Under auto the set fits the text, UNOC at the widest.
      const FinstaCharset charset =
          options_.charset.value_or(FinstaCharset::Unoc);
      const CharsetOverflow& overflow = survey.outside_of(charset);
      if (overflow.bytes > 0) {
        verdict.notes.push_back(charset_note(entry.number, charset, overflow));
      }
      narrowest_.push_back({entry.statement, survey.narrowest()});
      return verdict;
    }
    verdict.writable = false;
    verdict.line = w.line;
    verdict.reason = left_out_reason(*files[entry.file].file, w);
    // The other causes are error findings of the reader already.
    if (w.cause == Unwritable::TooManySegments) {
      verdict.refusal = "statement " + std::to_string(entry.number) +
                        " cannot be written: " + verdict.reason;
    }
    return verdict;
  }

  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    (void)context;
    std::vector<const Statement*> statements;
    statements.reserve(input.statements.size());
    // The statements accepted come in the order they were checked.
    FinstaCharset fitting = FinstaCharset::Unoa;
    std::size_t checked = 0;
    for (const ExportStatement& entry : input.statements) {
      statements.push_back(entry.statement);
      while (checked < narrowest_.size() &&
             narrowest_[checked].statement != entry.statement) {
        ++checked;
      }
      if (checked < narrowest_.size()) {
        fitting = std::max(fitting, narrowest_[checked].charset);
      }
    }
    relvex::SegmentWriter writer(&out);
    return write_finsta(statements, timestamp_, writer,
                        options_.charset.value_or(fitting),
                        options_.detail) == Status::ok
               ? Status::ok
               : Status::write_failed;
  }

 private:
  struct Narrowest {
    const Statement* statement;
    FinstaCharset charset;
  };
  FinstaFormatOptions options_;
  relvex::Timestamp timestamp_{};  // of the run, set by check_run
  // The narrowest set of each statement found writable, in check order.
  std::vector<Narrowest> narrowest_;
};

}  // namespace

FormatPtr make_finsta_format(const FinstaFormatOptions& options) {
  return std::make_unique<FinstaFormat>(options);
}

}  // namespace afb120
