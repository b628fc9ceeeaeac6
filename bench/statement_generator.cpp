// SPDX-License-Identifier: MIT
// Records filled by column, as the AFB 120 layouts place their fields.
#include "statement_generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace relvex::bench {
namespace {

// Writes text at 1-based column `column`, at most `width` characters.
void put(RecordBytes& record, std::size_t column, std::string_view text,
         std::size_t width) {
  // The column is 1-based, hence the minus 1. Text shorter than width leaves the rest of the field
  // as it was, which is why each record is blanked first. Nothing checks the record's end: column
  // - 1 + width must stay within RECORD_SIZE.
  std::memcpy(record.data() + column - 1, text.data(),
              text.size() < width ? text.size() : width);
}

// Must run before any other field is placed: callers reuse one buffer, and the fill erases what
// the previous record left in it. The fields written here are the same in all four kinds of
// record; only the code differs.
void blank(RecordBytes& record, std::string_view code) {
  record.fill(' ');
  put(record, 1, code, 2);
  put(record, 3, "12345", 5);
  put(record, 12, "00011", 5);
  put(record, 17, "EUR", 3);
  put(record, 20, "2", 1);
  put(record, 22, "00012345678", 11);
}

// 13 digits and the sign character that also carries the last digit.
void put_amount(RecordBytes& record, std::int64_t cents) {
  // Both strings are indexed by the last digit, 0 to 9. 12345 cents becomes 0000000001234E, and
  // -12345 becomes 0000000001234N.
  constexpr std::string_view POSITIVE = "{ABCDEFGHI";
  constexpr std::string_view NEGATIVE = "}JKLMNOPQR";
  const bool negative = cents < 0;
  const auto magnitude =
      static_cast<unsigned long long>(negative ? -cents : cents);
  char text[24];
  // The modulo holds the number to exactly 13 digits, so text[13] is the terminator, which the
  // sign character then replaces. From there on text is not null-terminated and is passed with its
  // length.
  std::snprintf(text, sizeof text, "%013llu",
                magnitude / 10 % 10'000'000'000'000ULL);
  text[13] = (negative ? NEGATIVE : POSITIVE)[magnitude % 10];
  put(record, 91, {text, 14}, 14);
}

// Stays within 1 to 28 March 2024 by wrapping: day 27 gives 280324 and day 28 gives 010324 again.
void put_date(RecordBytes& record, std::size_t column, std::uint64_t day) {
  char text[7];
  std::snprintf(text, sizeof text, "%02u0324",
                static_cast<unsigned>(1 + day % 28));
  put(record, column, {text, 6}, 6);
}

// Movements and complements both pick from this table with index % 11, so that a pair shares its
// code. A change in the number of entries must be made in both moduli.
constexpr std::string_view REALISTIC_CODES[] = {
    "01", "02", "05", "06", "11", "13", "18", "41", "47", "62", "69"};

// The date `day` days after 1 January 2024 (at most 365), DDMMYY.
void put_day_of_year(RecordBytes& record, std::size_t column,
                     std::uint64_t day) {
  // February has 29 days, as 2024 is a leap year, and the lengths add up to 366.
  constexpr unsigned LENGTHS[] = {31, 29, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  unsigned month = 0;
  // The modulo is what stops the loop below inside the table. Day 60 leaves 29 after January and 0
  // after February, so it is written 010324.
  auto rest = static_cast<unsigned>(day % 366);
  while (rest >= LENGTHS[month]) rest -= LENGTHS[month++];
  char text[8];
  std::snprintf(text, sizeof text, "%02u%02u24", rest + 1, month + 1);
  put(record, column, {text, 6}, 6);
}

// The realistic shape's label of movement `number`: service characters in
// most, one cut at 31 characters; with line_feed, its first space becomes a
// line feed.
std::size_t realistic_label(char (&label)[64], std::uint64_t index,
                            bool line_feed) {
  const auto number = static_cast<unsigned long long>(index);
  int length = 0;
  switch (index % 7) {
    case 0:
      length =
          std::snprintf(label, sizeof label, "VIR SEPA M+S SARL %llu", number);
      break;
    case 1:
      length = std::snprintf(label, sizeof label, "CB O'NEIL 12:30 %llu",
                             number % 100000);
      break;
    case 2:
      length = std::snprintf(label, sizeof label, "PRLV EDF REF?%llu", number);
      break;
    case 3:
      length = std::snprintf(label, sizeof label, "CHQ %llu", number);
      break;
    case 4:
      // The fixed part takes 24 characters, so the 31-character field cuts the number once it has
      // eight digits.
      length = std::snprintf(label, sizeof label,
                             "VIR INST DUPONT ET FILS %llu", number);
      break;
    case 5:
      length = std::snprintf(label, sizeof label, "FRAIS TENUE COMPTE");
      break;
    default:
      length = std::snprintf(label, sizeof label, "RETRAIT DAB %llu 14:02",
                             number % 1000);
      break;
  }
  // Relies on every label above containing a space, since memchr's result is used unchecked. The
  // replacement keeps the length: "CHQ 3" is still five characters.
  if (line_feed) *static_cast<char*>(std::memchr(label, ' ', 64)) = '\n';
  return static_cast<std::size_t>(length);
}

}  // namespace

void StatementGenerator::opening(RecordBytes& record, std::uint64_t statement) {
  // Movements, complements and the closing derive their realistic dates from this number, so
  // opening comes first. The balance is not reset, which lets a statement start where the last one
  // closed.
  statement_ = statement;
  blank(record, "01");
  if (shape_.realistic) {
    put_day_of_year(record, 35, statement);
  } else {
    put(record, 35, "010324", 6);
  }
  put_amount(record, balance_cents_);
}

void StatementGenerator::movement(std::uint64_t index, RecordBytes& record) {
  if (shape_.realistic) {
    blank(record, "04");
    put(record, 33, REALISTIC_CODES[index % 11], 2);
    // Within the statement's period (its opening day to the next); the
    // value date up to two days later.
    put_day_of_year(record, 35, statement_ + 1 - index % 2);
    put_day_of_year(record, 43, statement_ + 1 + index % 3);
    char label[64];
    const std::size_t length =
        realistic_label(label, index, shape_.label_line_feeds);
    put(record, 49, {label, length}, 31);
    put(record, 82, "0000001", 7);
    // Repeatable from the index alone, and never zero: 1 to 500,000 cents. Index 64 gives 506,816,
    // reduced to 6,816, then 6,817 cents.
    std::int64_t cents =
        static_cast<std::int64_t>((index * 7919) % 500'000) + 1;
    // Mixes in much larger amounts, up to 500,000,000 cents. Index 39 gives 308,842, then
    // 308,842,000, and is negative because 39 is also a multiple of 3.
    if (index % 13 == 0) cents *= 1000;
    if (index % 3 == 0) cents = -cents;
    // Adds the signed amount exactly as it is written to the record, so that the closing balance
    // agrees with the movements.
    balance_cents_ += cents;
    put_amount(record, cents);
    // Odd movements keep this field blank. REF and 13 digits make 16 characters, filling columns
    // 105 to 120, the end of the record.
    if (index % 2 == 0) {
      char reference[32];
      const int written =
          std::snprintf(reference, sizeof reference, "REF%013llu",
                        static_cast<unsigned long long>(index));
      put(record, 105, {reference, static_cast<std::size_t>(written)}, 16);
    }
    return;
  }
  // A few operation codes of both business directions, labels of several
  // lengths (one with a service character to escape, one cut at 31
  // characters), amounts of both signs.
  constexpr std::string_view CODES[] = {"01", "05", "43", "62", "11", "69"};
  blank(record, "04");
  put(record, 33, CODES[index % 6], 2);
  put_date(record, 35, index);
  put_date(record, 43, index + 1);
  char label[64];
  const auto number = static_cast<unsigned long long>(index);
  int length = 0;
  switch (index % 5) {
    case 0:
      length =
          std::snprintf(label, sizeof label, "PAYMENT INVOICE %llu", number);
      break;
    case 1:
      length = std::snprintf(label, sizeof label, "CARD SHOP %llu", number);
      break;
    case 2:
      length = std::snprintf(label, sizeof label, "TRANSFER ABROAD");
      break;
    case 3:
      length = std::snprintf(label, sizeof label, "O'NEIL RENT %llu", number);
      break;
    default:
      // 28 characters besides the number, so the cut at 31 starts with four digits: index 1004
      // loses the final H.
      length = std::snprintf(label, sizeof label,
                             "DIRECT DEBIT REF %llu 2024 MARCH", number);
      break;
  }
  put(record, 49, {label, static_cast<std::size_t>(length)}, 31);
  put(record, 82, "0000001", 7);
  std::int64_t cents = static_cast<std::int64_t>((index * 7919) % 500'000) + 1;
  if (index % 3 == 0) cents = -cents;
  balance_cents_ += cents;
  put_amount(record, cents);
}

// Takes the same index as the movement it follows, from which it recomputes the matching fields.
// It leaves the balance alone.
void StatementGenerator::complement(std::uint64_t index,
                                    RecordBytes& record) const {
  blank(record, "05");
  if (shape_.realistic) {
    // Its movement's code, and the day after its movement's operation
    // date: the header differs from the movement's.
    put(record, 33, REALISTIC_CODES[index % 11], 2);
    // One day after the date movement() computes for this index: statement_ + 2 for even indexes,
    // statement_ + 1 for odd ones.
    put_day_of_year(record, 35, statement_ + 2 - index % 2);
    const auto number = static_cast<unsigned long long>(index);
    char text[71];
    int length = 0;
    switch (index % 4) {
      case 0:
        put(record, 46, "LIB", 3);
        length = std::snprintf(text, sizeof text,
                               "DETAIL OF MOVEMENT %llu: O'NEIL+CO", number);
        break;
      case 1:
        put(record, 46, "NPY", 3);
        length = std::snprintf(text, sizeof text, "SOCIETE M+S SARL");
        break;
      case 2:
        put(record, 46, "RCN", 3);
        length = std::snprintf(text, sizeof text, "E2E-%llu", number);
        break;
      default:
        put(record, 46, "LCC", 3);
        length = std::snprintf(text, sizeof text, "FACTURE %llu DU 12:03 REF?A",
                               number);
        break;
    }
    put(record, 49, {text, static_cast<std::size_t>(length)}, 70);
    return;
  }
  put_date(record, 35, index);
  put(record, 46, "LIB", 3);
  char text[71];
  const int length = std::snprintf(text, sizeof text, "DETAIL OF MOVEMENT %llu",
                                   static_cast<unsigned long long>(index));
  put(record, 49, {text, static_cast<std::size_t>(length)}, 70);
}

void StatementGenerator::closing(RecordBytes& record) const {
  blank(record, "07");
  if (shape_.realistic) {
    // The same day number on which the next statement opens, when statements are numbered
    // consecutively.
    put_day_of_year(record, 35, statement_ + 1);
  } else {
    put(record, 35, "310324", 6);
  }
  put_amount(record, balance_cents_);
}

std::string statement_bytes(std::uint64_t movements) {
  std::string bytes;
  // Two records per movement plus the opening and the closing: 3 movements take 8 records, 960
  // bytes, with no separators between them.
  bytes.reserve((2 * movements + 2) * RECORD_SIZE);
  StatementGenerator generator;
  RecordBytes record{};
  generator.opening(record);
  bytes.append(record.data(), RECORD_SIZE);
  for (std::uint64_t i = 0; i < movements; ++i) {
    generator.movement(i, record);
    bytes.append(record.data(), RECORD_SIZE);
    generator.complement(i, record);
    bytes.append(record.data(), RECORD_SIZE);
  }
  generator.closing(record);
  bytes.append(record.data(), RECORD_SIZE);
  return bytes;
}

}  // namespace relvex::bench
