// Segment templates. Each is composed piece by piece by a SegmentBuilder:
// the whole template stands in the comment above its function, and the chain
// of literal pieces and values below reads in the same order.
#include "finsta/finsta_segments.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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

}  // namespace

int operation_code_value(const char* code) {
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

std::string_view business_code_for(const char* operation_code) {
  const int value = operation_code_value(operation_code);
  const bool incoming =
      (value >= 41 && value <= 49) || value == 68 || value == 69;
  return incoming ? "IN" : "DO";
}

// UNB+UNOA:2+MYBANK+COMPANY+<run YYMMDD>:<run hhmm>+STATUS<statement date>'
int compose_interchange_header(SegmentText& text, std::string_view run_yymmdd,
                               std::string_view run_hhmm,
                               std::string_view statement_date) {
  return SegmentBuilder(text)
      .put("UNB+UNOA:2+MYBANK+COMPANY+")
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
