// Segment templates. Templates are literals inside each snprintf call so that
// -Wformat checks them against their arguments.
#include "convert/finsta_segments.h"

#include <algorithm>
#include <cstdio>

namespace relvex {
namespace {

// Room for the escaped form of the longest statement value (the 31-character
// label: every character may double).
constexpr std::size_t ESCAPED_SIZE = 2 * 31 + 1;
using Escaped = std::array<char, ESCAPED_SIZE>;

// Escapes value into out; values given here are never over 31 characters.
const char* escaped(std::string_view value, Escaped& out) {
  // The cut comes before escaping, so it counts source characters and can't split a pair. Even 31
  // service characters give 62 bytes plus the terminator, which fills the 63 exactly.
  if (escape_value(value.substr(0, 31), out.data(), out.size()) < 0) {
    // After -1 the buffer may hold an unterminated start of the value; the empty string keeps a
    // later %s inside it.
    out[0] = '\0';
  }
  return out.data();
}

// Turns snprintf's result into a length or -1. snprintf returns the length the whole text needed,
// so a result equal to capacity already means that the last character was lost to the terminator.
int checked(int written, std::size_t capacity) {
  return written < 0 || static_cast<std::size_t>(written) >= capacity ? -1
                                                                      : written;
}

// The int that "%.*s" expects: it bounds the read to the view, which needs no terminator.
int precision(std::string_view value) { return static_cast<int>(value.size()); }

}  // namespace

// Puts the release character '?' before each of ? ' + : so that data can't end a segment or
// element. Returns the escaped length without the terminator, or -1 when it doesn't fit, with the
// destination then possibly unterminated. "A+B" becomes "A?+B", returns 4 and needs a capacity of
// 5.
int escape_value(std::string_view value, char* destination,
                 std::size_t capacity) {
  std::size_t out = 0;
  for (const char c : value) {
    const bool service = c == '?' || c == '\'' || c == '+' || c == ':';
    // Room for the whole pair is checked before either byte is written, and >= keeps one byte for
    // the terminator.
    if (out + (service ? 2 : 1) >= capacity) return -1;
    if (service) destination[out++] = '?';
    destination[out++] = c;
  }
  // Reached with no room only for an empty value and a capacity of 0; the loop has covered the
  // other cases.
  if (out >= capacity) return -1;
  destination[out] = '\0';
  return static_cast<int>(out);
}

int compose_interchange_header(SegmentText& text, std::string_view run_yymmdd,
                               std::string_view run_hhmm,
                               std::string_view statement_date) {
  // Width and precision together give a fixed-size field. The views' sizes aren't consulted, so
  // each must have at least 6 or 4 readable characters, unless a zero byte ends it sooner; a
  // shorter text is padded with spaces on the left.
  return checked(
      std::snprintf(text.data(), text.size(),
                    "UNB+UNOA:2+MYBANK+COMPANY+%6.6s:%4.4s+STATUS%6.6s'",
                    run_yymmdd.data(), run_hhmm.data(), statement_date.data()),
      text.size());
}

// The trailer composed for this message must carry the same reference.
int compose_message_header(SegmentText& text, int reference) {
  return checked(std::snprintf(text.data(), text.size(),
                               "UNH+%d+FINSTA:D:96A:UN'", reference),
                 text.size());
}

int compose_beginning(SegmentText& text, std::string_view statement_date) {
  return checked(std::snprintf(text.data(), text.size(), "BGM+54+%6.6s+9'",
                               statement_date.data()),
                 text.size());
}

int compose_preparation_date(SegmentText& text, std::string_view run_yyyymmdd) {
  return checked(std::snprintf(text.data(), text.size(), "DTM+137:%8.8s:102'",
                               run_yyyymmdd.data()),
                 text.size());
}

int compose_line(SegmentText& text, int number) {
  return checked(std::snprintf(text.data(), text.size(), "LIN+%d'", number),
                 text.size());
}

int compose_account(SegmentText& text, std::string_view bank_code,
                    std::string_view branch_code,
                    std::string_view account_number,
                    std::string_view currency) {
  Escaped bank, branch, account, cur;
  // The bank code appears twice but is escaped once. Arguments may be evaluated in any order, yet
  // bank.data() is only an address here, and snprintf reads the buffer after every escaped() call
  // has filled it.
  return checked(
      std::snprintf(text.data(), text.size(),
                    "FII+AS+%s%s%s:::%s+%s:25:108+FR'",
                    escaped(bank_code.substr(0, 5), bank),
                    escaped(branch_code.substr(0, 5), branch),
                    escaped(account_number.substr(0, 11), account),
                    escaped(currency.substr(0, 3), cur), bank.data()),
      text.size());
}

int compose_account_reference(SegmentText& text,
                              std::string_view run_yyyymmdd) {
  return checked(std::snprintf(text.data(), text.size(), "RFF+ADP:%8.8s:1'",
                               run_yyyymmdd.data()),
                 text.size());
}

int compose_balances(SegmentText& text, std::string_view opening_amount_text,
                     std::string_view opening_date,
                     std::string_view closing_amount_text,
                     std::string_view closing_date, std::string_view currency) {
  Escaped cur;
  // Called for its effect on cur, which the format below uses twice.
  escaped(currency.substr(0, 3), cur);
  // Four segments go out as one text, so a caller counting segments must add 4. Dates come as
  // YYMMDD and get the century 20 in front: "240131" gives 20240131. Amounts are inserted
  // unescaped and must hold no service character.
  return checked(
      std::snprintf(text.data(), text.size(),
                    "MOA+315:%.*s:%s'DTM+171:20%6.6s:102'MOA+315:%.*s:%s'DTM+"
                    "171:20%6.6s:102'",
                    precision(opening_amount_text), opening_amount_text.data(),
                    cur.data(), opening_date.data(),
                    precision(closing_amount_text), closing_amount_text.data(),
                    cur.data(), closing_date.data()),
      text.size());
}

int compose_sequence(SegmentText& text, long long number) {
  return checked(std::snprintf(text.data(), text.size(), "SEQ++%lld'", number),
                 text.size());
}

// A zero byte in the label is copied by the escaping and then ends the %s, so the segment closes
// after the characters before it.
int compose_label(SegmentText& text, std::string_view label) {
  Escaped value;
  return checked(std::snprintf(text.data(), text.size(), "RFF+ZZZ:%s'",
                               escaped(label, value)),
                 text.size());
}

// Two segments in one text, both dates as YYMMDD with 20 put in front.
int compose_movement_dates(SegmentText& text, std::string_view operation_date,
                           std::string_view value_date) {
  return checked(std::snprintf(text.data(), text.size(),
                               "DTM+202:20%6.6s:102'DTM+209:20%6.6s:102'",
                               operation_date.data(), value_date.data()),
                 text.size());
}

int compose_business(SegmentText& text, std::string_view bus_code) {
  return checked(std::snprintf(text.data(), text.size(), "BUS+1:ZZZ+%2.2s:'",
                               bus_code.data()),
                 text.size());
}

int compose_movement_amount(SegmentText& text, std::string_view amount_text,
                            std::string_view currency) {
  Escaped cur;
  return checked(std::snprintf(text.data(), text.size(), "MOA+348:%.*s:%s'",
                               precision(amount_text), amount_text.data(),
                               escaped(currency.substr(0, 3), cur)),
                 text.size());
}

// The count is printed as given: the caller must already have included UNH and this UNT.
int compose_message_trailer(SegmentText& text, long long segment_count,
                            int reference) {
  return checked(std::snprintf(text.data(), text.size(), "UNT+%lld+%d'",
                               segment_count, reference),
                 text.size());
}

// STATUS and the date repeat the reference that ends the interchange header, so both need the same
// statement_date.
int compose_interchange_trailer(SegmentText& text, int message_count,
                                std::string_view statement_date) {
  return checked(std::snprintf(text.data(), text.size(), "UNZ+%d+STATUS%6.6s'",
                               message_count, statement_date.data()),
                 text.size());
}

// Joins UNT and UNZ into one text and returns their combined length. When only the second part
// fails, text still holds the UNT, so the -1 must be heeded.
int compose_trailers(SegmentText& text, long long segment_count, int reference,
                     int message_count, std::string_view statement_date) {
  const int unt = compose_message_trailer(text, segment_count, reference);
  if (unt < 0) return -1;
  // Composed apart, since each compose function writes from the start of its buffer and would
  // overwrite the UNT.
  SegmentText unz;
  const int unz_length =
      compose_interchange_trailer(unz, message_count, statement_date);
  // The sum must stay below the size to leave room for the terminator: a UNT of 9 and a UNZ of 19
  // characters need 29 bytes.
  if (unz_length < 0 ||
      static_cast<std::size_t>(unt + unz_length) >= text.size()) {
    return -1;
  }
  // The copy starts on UNT's terminator, and the extra character brings UNZ's own along.
  std::copy_n(unz.data(), unz_length + 1, text.data() + unt);
  return unt + unz_length;
}

}  // namespace relvex
