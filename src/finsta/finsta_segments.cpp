// SPDX-License-Identifier: MIT
// Segment templates. Each is composed piece by piece by a SegmentBuilder:
// the whole template stands in the comment above its function, and the chain
// of literal pieces and values below reads in the same order.
#include "finsta/finsta_segments.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace relvex {
namespace {

// The longest statement value: the 31-character label.
constexpr std::size_t VALUE_MAX = 31;
// Padding for the widest fixed-width value, a YYYYMMDD date.
constexpr std::string_view SPACES = "        ";

// Appends to a segment text by the rules of the printf conversions that the
// templates were written with: a value taken as text ends at its first zero
// byte, and a text that would not fit with its terminator is refused as a
// whole (finish() gives -1).
class SegmentBuilder {
 public:
  explicit SegmentBuilder(SegmentText& text) : text_(text) {}

  // Template text, or a value of known length ("%.*s" without a zero byte).
  SegmentBuilder& put(std::string_view piece) {
    if (piece.size() >= SEGMENT_TEXT_SIZE - used_) {
      overflow_ = true;
    } else {
      std::memcpy(text_.data() + used_, piece.data(), piece.size());
      used_ += piece.size();
    }
    return *this;
  }

  // A value as text: up to its first zero byte ("%s", "%.*s").
  SegmentBuilder& put_text(std::string_view value) {
    return put(value.substr(0, zero_at(value)));
  }

  // Exactly WIDTH characters, as "%6.6s" writes them: the value's first
  // WIDTH up to its first zero byte, spaces before it when that is shorter.
  template <std::size_t WIDTH>
  SegmentBuilder& put_fixed(std::string_view value) {
    static_assert(WIDTH <= SPACES.size());
    value = value.substr(0, WIDTH);
    // The common case: a check of a few bytes and a copy of known size.
    if (value.size() == WIDTH &&
        std::all_of(value.begin(), value.end(),
                    [](char c) { return c != '\0'; })) {
      return put(value);
    }
    value = value.substr(0, zero_at(value));
    if (value.size() < WIDTH) put(SPACES.substr(0, WIDTH - value.size()));
    return put(value);
  }

  // At most the first 31 characters of value up to its first zero byte,
  // each service character preceded by the release character.
  SegmentBuilder& put_escaped(std::string_view value) {
    // Escaped apart, where every character may double, then put whole: the
    // loop needs no check of room.
    std::array<char, 2 * VALUE_MAX> escaped;
    std::size_t length = 0;
    for (const char c : value.substr(0, VALUE_MAX)) {
      if (c == '\0') break;
      escaped[length] = '?';  // kept only before a service character
      length += c == '?' || c == '\'' || c == '+' || c == ':' ? 1 : 0;
      escaped[length++] = c;
    }
    return put({escaped.data(), length});
  }

  // A number in decimal, "-" before a negative one ("%d", "%lld").
  SegmentBuilder& put_number(long long value) {
    std::array<char, 20> digits;  // 19 digits of 2^63, and the sign
    std::size_t start = digits.size();
    // The magnitude in unsigned arithmetic, where the lowest value has one.
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                  : static_cast<unsigned long long>(value);
    do {
      digits[--start] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--start] = '-';
    return put({digits.data() + start, digits.size() - start});
  }

  // Ends the text with its terminator: its length, or -1 when it overflowed.
  [[nodiscard]] int finish() {
    if (overflow_) return -1;
    text_[used_] = '\0';
    return static_cast<int>(used_);
  }

 private:
  // The position of the first zero byte, or the size when there is none.
  static std::size_t zero_at(std::string_view value) {
    const void* zero = std::memchr(value.data(), '\0', value.size());
    return zero == nullptr ? value.size()
                           : static_cast<std::size_t>(
                                 static_cast<const char*>(zero) - value.data());
  }

  SegmentText& text_;
  std::size_t used_ = 0;  // always below SEGMENT_TEXT_SIZE
  bool overflow_ = false;
};

// The characters that the release character must precede.
constexpr bool is_service_character(char c) {
  return c == '?' || c == '\'' || c == '+' || c == ':';
}

template <std::size_t N>
char* append_literal(char* out, const char (&literal)[N]) {
  std::memcpy(out, literal, N - 1);
  return out + N - 1;
}

// At most `limit` characters of value up to its first zero byte, escaped.
char* append_escaped(char* out, const char* value, std::size_t limit) {
  for (std::size_t i = 0; i < limit && value[i] != '\0'; ++i) {
    *out = '?';  // kept only before a service character
    out += is_service_character(value[i]) ? 1 : 0;
    *out++ = value[i];
  }
  return out;
}

}  // namespace

char* append_sequence_digits(char* out, const char* digits, std::size_t count) {
  out = append_literal(out, "SEQ++");
  std::memcpy(out, digits, 20);  // a fixed size, the tail then dropped
  out += count;
  *out++ = '\'';
  return out;
}

namespace {

// The label's end and the characters to escape, from masks of its 31
// characters (bit i for character i): it ends at its first zero byte, or
// else after its last non-space.
struct LabelShape {
  std::size_t length;
  std::uint32_t services;  // service characters before the end
  bool line_feed;          // a line feed among the 31, kept or not
  bool zero_byte;          // a zero byte among the 31: the label ends there
};

LabelShape label_shape(std::uint32_t zeros, std::uint32_t non_spaces,
                       std::uint32_t services, std::uint32_t line_feeds) {
  constexpr std::uint32_t ALL = (1U << LABEL_LENGTH) - 1;
  zeros &= ALL;
  non_spaces &= ALL;
  const std::size_t length =
      zeros != 0 ? static_cast<std::size_t>(std::countr_zero(zeros))
                 : static_cast<std::size_t>(32 - std::countl_zero(non_spaces));
  return {length, services & ((1U << length) - 1), (line_feeds & ALL) != 0,
          zeros != 0};
}

#if defined(__SSE2__)
// The masks at once, 16 characters a comparison.
LabelShape label_shape_of(const char* label) {
  std::uint32_t zeros = 0, non_spaces = 0, services = 0, line_feeds = 0;
  for (int half = 0; half < 2; ++half) {
    // The second half starts at character 15, so that both stay inside the
    // label's 31; character 15 is seen twice, which changes no mask.
    const int at = half == 0 ? 0 : 15;
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(label + at));
    const auto equal = [&v](char c) {
      return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
    };
    const auto mask = [](__m128i bytes) {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
    };
    zeros |= mask(equal('\0')) << at;
    non_spaces |= (~mask(equal(' ')) & 0xFFFF) << at;
    services |= mask(_mm_or_si128(_mm_or_si128(equal('?'), equal('\'')),
                                  _mm_or_si128(equal('+'), equal(':'))))
                << at;
    line_feeds |= mask(equal('\n')) << at;
  }
  return label_shape(zeros, non_spaces, services, line_feeds);
}
#else
LabelShape label_shape_of(const char* label) {
  std::uint32_t zeros = 0, non_spaces = 0, services = 0, line_feeds = 0;
  for (std::size_t i = 0; i < LABEL_LENGTH; ++i) {
    const std::uint32_t bit = 1U << i;
    zeros |= label[i] == '\0' ? bit : 0;
    non_spaces |= label[i] != ' ' ? bit : 0;
    services |= is_service_character(label[i]) ? bit : 0;
    line_feeds |= label[i] == '\n' ? bit : 0;
  }
  return label_shape(zeros, non_spaces, services, line_feeds);
}
#endif

}  // namespace

char* append_label(char* out, const char* label) {
  LabelMarks marks;
  return append_label(out, label, &marks);
}

char* append_label(char* out, const char* label, LabelMarks* marks) {
  out = append_literal(out, "RFF+ZZZ:");
  const LabelShape shape = label_shape_of(label);
  marks->line_feed = shape.line_feed;
  marks->zero_byte = shape.zero_byte;
  // Copied in pieces of a fixed 32 bytes from a padded copy, each piece
  // kept up to the next service character, which gets its release
  // character: no copy of variable length, and none per character.
  char padded[2 * 32];
  std::memcpy(padded, label, LABEL_LENGTH);
  std::size_t from = 0;
  for (std::uint32_t services = shape.services; services != 0;
       services &= services - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(services));
    std::memcpy(out, padded + from, 32);
    out += at - from;
    *out++ = '?';
    from = at;
  }
  std::memcpy(out, padded + from, 32);
  out += shape.length - from;
  *out++ = '\'';
  return out;
}

char* append_movement_dates(char* out, const char* operation_date,
                            const char* value_date) {
  out = append_literal(out, "DTM+202:20");
  std::memcpy(out, operation_date, 6);
  out = append_literal(out + 6, ":102'DTM+209:20");
  std::memcpy(out, value_date, 6);
  return append_literal(out + 6, ":102'");
}

char* append_business(char* out, std::string_view bus_code) {
  out = append_literal(out, "BUS+1:ZZZ+");
  std::memcpy(out, bus_code.data(), 2);
  return append_literal(out + 2, ":'");
}

char* append_movement_amount(char* out, const char* amount_text,
                             std::size_t length, const char* currency) {
  out = append_literal(out, "MOA+348:");
  std::memcpy(out, amount_text, 16);  // a fixed size, the tail then dropped
  out += length;
  *out++ = ':';
  // A currency is three letters but for a broken record: copied whole
  // unless one of them needs escaping or is a zero byte.
  const bool plain = std::none_of(currency, currency + 3, [](char c) {
    return c == '\0' || is_service_character(c);
  });
  if (plain) {
    std::memcpy(out, currency, 3);
    out += 3;
  } else {
    out = append_escaped(out, currency, 3);
  }
  *out++ = '\'';
  return out;
}

namespace {

// operation_code_value by the reading rules, kept out of line: the common
// case then needs no registers saved.
[[gnu::noinline]] int operation_code_read(const char* code) {
  int i = 0;
  while (i < 2 && std::isspace(static_cast<unsigned char>(code[i])) != 0) ++i;
  bool negative = false;
  if (i < 2 && (code[i] == '+' || code[i] == '-')) {
    negative = code[i] == '-';
    ++i;
  }
  int value = 0;
  while (i < 2 && code[i] >= '0' && code[i] <= '9') {
    value = value * 10 + (code[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

}  // namespace

int operation_code_value(const char* code) {
  // The common case, two digits, without the reading rules.
  const auto tens = static_cast<unsigned char>(code[0] - '0');
  const auto units = static_cast<unsigned char>(code[1] - '0');
  if (tens <= 9 && units <= 9) return tens * 10 + units;
  return operation_code_read(code);
}

std::string_view business_code_for(const char* operation_code) {
  const int value = operation_code_value(operation_code);
  const bool incoming =
      (value >= 41 && value <= 49) || value == 68 || value == 69;
  return incoming ? "IN" : "DO";
}

// UNB+<syntax>:2+MYBANK+COMPANY+<run YYMMDD>:<run hhmm>+STATUS<statement date>'
int compose_interchange_header(SegmentText& text, std::string_view run_yymmdd,
                               std::string_view run_hhmm,
                               std::string_view statement_date,
                               std::string_view syntax) {
  return SegmentBuilder(text)
      .put("UNB+")
      .put_fixed<4>(syntax)
      .put(":2+MYBANK+COMPANY+")
      .put_fixed<6>(run_yymmdd)
      .put(":")
      .put_fixed<4>(run_hhmm)
      .put("+STATUS")
      .put_fixed<6>(statement_date)
      .put("'")
      .finish();
}

// UNH+<reference>+FINSTA:D:96A:UN'
int compose_message_header(SegmentText& text, int reference) {
  return SegmentBuilder(text)
      .put("UNH+")
      .put_number(reference)
      .put("+FINSTA:D:96A:UN'")
      .finish();
}

// BGM+54+<statement date>+9'
int compose_beginning(SegmentText& text, std::string_view statement_date) {
  return SegmentBuilder(text)
      .put("BGM+54+")
      .put_fixed<6>(statement_date)
      .put("+9'")
      .finish();
}

// DTM+137:<run YYYYMMDD>:102'
int compose_preparation_date(SegmentText& text, std::string_view run_yyyymmdd) {
  return SegmentBuilder(text)
      .put("DTM+137:")
      .put_fixed<8>(run_yyyymmdd)
      .put(":102'")
      .finish();
}

// LIN+<number>'
int compose_line(SegmentText& text, int number) {
  return SegmentBuilder(text).put("LIN+").put_number(number).put("'").finish();
}

// FII+AS+<bank><branch><account>:::<currency>+<bank>:25:108+FR'
int compose_account(SegmentText& text, std::string_view bank_code,
                    std::string_view branch_code,
                    std::string_view account_number,
                    std::string_view currency) {
  return SegmentBuilder(text)
      .put("FII+AS+")
      .put_escaped(bank_code.substr(0, 5))
      .put_escaped(branch_code.substr(0, 5))
      .put_escaped(account_number.substr(0, 11))
      .put(":::")
      .put_escaped(currency.substr(0, 3))
      .put("+")
      .put_escaped(bank_code.substr(0, 5))
      .put(":25:108+FR'")
      .finish();
}

// RFF+ADP:<run YYYYMMDD>:1'
int compose_account_reference(SegmentText& text,
                              std::string_view run_yyyymmdd) {
  return SegmentBuilder(text)
      .put("RFF+ADP:")
      .put_fixed<8>(run_yyyymmdd)
      .put(":1'")
      .finish();
}

// MOA+315:<opening>:<cur>'DTM+171:20<opening date>:102'
// MOA+315:<closing>:<cur>'DTM+171:20<closing date>:102'
int compose_balances(SegmentText& text, std::string_view opening_amount_text,
                     std::string_view opening_date,
                     std::string_view closing_amount_text,
                     std::string_view closing_date, std::string_view currency) {
  return SegmentBuilder(text)
      .put("MOA+315:")
      .put_text(opening_amount_text)
      .put(":")
      .put_escaped(currency.substr(0, 3))
      .put("'DTM+171:20")
      .put_fixed<6>(opening_date)
      .put(":102'MOA+315:")
      .put_text(closing_amount_text)
      .put(":")
      .put_escaped(currency.substr(0, 3))
      .put("'DTM+171:20")
      .put_fixed<6>(closing_date)
      .put(":102'")
      .finish();
}

// SEQ++<number>'
int compose_sequence(SegmentText& text, long long number) {
  return SegmentBuilder(text).put("SEQ++").put_number(number).put("'").finish();
}

// RFF+ZZZ:<label>'
int compose_label(SegmentText& text, std::string_view label) {
  return SegmentBuilder(text)
      .put("RFF+ZZZ:")
      .put_escaped(label)
      .put("'")
      .finish();
}

// DTM+202:20<operation date>:102'DTM+209:20<value date>:102'
int compose_movement_dates(SegmentText& text, std::string_view operation_date,
                           std::string_view value_date) {
  return SegmentBuilder(text)
      .put("DTM+202:20")
      .put_fixed<6>(operation_date)
      .put(":102'DTM+209:20")
      .put_fixed<6>(value_date)
      .put(":102'")
      .finish();
}

// BUS+1:ZZZ+<DO or IN>:'
int compose_business(SegmentText& text, std::string_view bus_code) {
  return SegmentBuilder(text)
      .put("BUS+1:ZZZ+")
      .put_fixed<2>(bus_code)
      .put(":'")
      .finish();
}

// MOA+348:<amount>:<currency>'
int compose_movement_amount(SegmentText& text, std::string_view amount_text,
                            std::string_view currency) {
  return SegmentBuilder(text)
      .put("MOA+348:")
      .put_text(amount_text)
      .put(":")
      .put_escaped(currency.substr(0, 3))
      .put("'")
      .finish();
}

// UNT+<segment count>+<reference>'
int compose_message_trailer(SegmentText& text, long long segment_count,
                            int reference) {
  return SegmentBuilder(text)
      .put("UNT+")
      .put_number(segment_count)
      .put("+")
      .put_number(reference)
      .put("'")
      .finish();
}

// UNZ+<message count>+STATUS<statement date>'
int compose_interchange_trailer(SegmentText& text, int message_count,
                                std::string_view statement_date) {
  return SegmentBuilder(text)
      .put("UNZ+")
      .put_number(message_count)
      .put("+STATUS")
      .put_fixed<6>(statement_date)
      .put("'")
      .finish();
}

int compose_trailers(SegmentText& text, long long segment_count, int reference,
                     int message_count, std::string_view statement_date) {
  const int unt = compose_message_trailer(text, segment_count, reference);
  if (unt < 0) return -1;
  SegmentText unz;
  const int unz_length =
      compose_interchange_trailer(unz, message_count, statement_date);
  if (unz_length < 0 ||
      static_cast<std::size_t>(unt + unz_length) >= text.size()) {
    return -1;
  }
  std::copy_n(unz.data(), unz_length + 1, text.data() + unt);
  return unt + unz_length;
}

}  // namespace relvex
