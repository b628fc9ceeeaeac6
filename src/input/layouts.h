// SPDX-License-Identifier: MIT
// The AFB 120 record layouts (opening balance 01, movement 04, complement 05,
// closing balance 07) and the extraction of one field by layout and number.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace relvex {

inline constexpr int AFB_RECORD_LENGTH = 120;

// One row of a layout table. Row 0 is the header: `start` holds the number of
// fields and `length` the record length. Row i describes field i.
struct FieldDef {
  std::int32_t number;
  char presence;        // 'm' mandatory, 'o' optional
  char kind;            // 'n' numeric, 'c' characters
  std::int32_t start;   // 1-based position in the record
  std::int32_t length;  // characters
};

// True when the fields of the table lie back to back from position 1 to the
// record length, numbered 1, 2, ... in row order.
template <std::size_t N>
constexpr bool tiles_record(const std::array<FieldDef, N>& table) {
  if (table[0].start != static_cast<std::int32_t>(N - 1)) return false;
  std::int32_t next = 1;
  for (std::size_t i = 1; i < N; ++i) {
    if (table[i].number != static_cast<std::int32_t>(i)) return false;
    if (table[i].start != next || table[i].length < 1) return false;
    next += table[i].length;
  }
  return next == table[0].length + 1;
}

inline constexpr std::array<FieldDef, 14> LAYOUT_01{{
    {0, 'm', 'n', 13, 120},   // header row
    {1, 'm', 'n', 1, 2},      // record code
    {2, 'm', 'n', 3, 5},      // bank code
    {3, 'o', 'c', 8, 4},      // reserved
    {4, 'm', 'c', 12, 5},     // branch code
    {5, 'm', 'c', 17, 3},     // currency code
    {6, 'm', 'c', 20, 1},     // number of decimals
    {7, 'o', 'n', 21, 1},     // reserved
    {8, 'm', 'c', 22, 11},    // account number
    {9, 'o', 'c', 33, 2},     // reserved
    {10, 'm', 'c', 35, 6},    // balance date DDMMYY
    {11, 'o', 'c', 41, 50},   // reserved
    {12, 'm', 'c', 91, 14},   // balance amount
    {13, 'o', 'c', 105, 16},  // reserved
}};
static_assert(tiles_record(LAYOUT_01));

inline constexpr std::array<FieldDef, 20> LAYOUT_04{{
    {0, 'm', 'n', 19, 120},   // header row
    {1, 'm', 'n', 1, 2},      // record code
    {2, 'm', 'n', 3, 5},      // bank code
    {3, 'o', 'c', 8, 4},      // internal operation code
    {4, 'm', 'c', 12, 5},     // branch code
    {5, 'm', 'c', 17, 3},     // currency code
    {6, 'm', 'c', 20, 1},     // number of decimals
    {7, 'm', 'n', 21, 1},     // reserved
    {8, 'm', 'c', 22, 11},    // account number
    {9, 'm', 'c', 33, 2},     // interbank operation code
    {10, 'm', 'c', 35, 6},    // operation date DDMMYY
    {11, 'o', 'c', 41, 2},    // reject reason code
    {12, 'm', 'c', 43, 6},    // value date DDMMYY
    {13, 'm', 'c', 49, 31},   // label
    {14, 'o', 'n', 80, 2},    // reserved
    {15, 'm', 'n', 82, 7},    // entry number
    {16, 'o', 'c', 89, 1},    // commission exemption indicator
    {17, 'o', 'c', 90, 1},    // unavailability indicator
    {18, 'm', 'c', 91, 14},   // movement amount
    {19, 'o', 'n', 105, 16},  // reference
}};
static_assert(tiles_record(LAYOUT_04));

inline constexpr std::array<FieldDef, 15> LAYOUT_05{{
    {0, 'm', 'n', 14, 120},  // header row
    {1, 'm', 'n', 1, 2},     // record code
    {2, 'm', 'n', 3, 5},     // bank code
    {3, 'o', 'c', 8, 4},     // internal operation code
    {4, 'm', 'c', 12, 5},    // branch code
    {5, 'm', 'c', 17, 3},    // currency code
    {6, 'm', 'c', 20, 1},    // number of decimals
    {7, 'm', 'n', 21, 1},    // reserved
    {8, 'm', 'c', 22, 11},   // account number
    {9, 'm', 'c', 33, 2},    // interbank operation code
    {10, 'm', 'c', 35, 6},   // operation date DDMMYY
    {11, 'o', 'c', 41, 5},   // reserved
    {12, 'm', 'c', 46, 3},   // qualifier of the complementary information
    {13, 'm', 'c', 49, 70},  // complementary information
    {14, 'o', 'n', 119, 2},  // reserved
}};
static_assert(tiles_record(LAYOUT_05));

// A complement whose qualifier is MMO (a foreign transfer's original amount
// and exchange rate): LAYOUT_05 with its complementary information in parts.
// Not a selector's table: afb120 reads these parts of a 05 by its qualifier.
inline constexpr std::array<FieldDef, 20> LAYOUT_05_MMO{{
    {0, 'm', 'n', 19, 120},  // header row
    {1, 'm', 'n', 1, 2},     // record code
    {2, 'm', 'n', 3, 5},     // bank code
    {3, 'o', 'c', 8, 4},     // internal operation code
    {4, 'm', 'c', 12, 5},    // branch code
    {5, 'm', 'c', 17, 3},    // currency code
    {6, 'm', 'c', 20, 1},    // number of decimals
    {7, 'm', 'n', 21, 1},    // reserved
    {8, 'm', 'c', 22, 11},   // account number
    {9, 'm', 'c', 33, 2},    // interbank operation code
    {10, 'm', 'c', 35, 6},   // operation date DDMMYY
    {11, 'o', 'c', 41, 5},   // reserved
    {12, 'm', 'c', 46, 3},   // qualifier: MMO
    {13, 'm', 'c', 49, 3},   // original currency code
    {14, 'm', 'n', 52, 1},   // number of decimals of the original amount
    {15, 'm', 'n', 53, 14},  // original amount
    {16, 'o', 'n', 67, 2},   // number of decimals of the exchange rate
    {17, 'o', 'n', 69, 11},  // exchange rate
    {18, 'o', 'c', 80, 39},  // rest of the complementary information
    {19, 'o', 'n', 119, 2},  // reserved
}};
static_assert(tiles_record(LAYOUT_05_MMO));

// The same rows as LAYOUT_01, in storage of its own.
inline constexpr std::array<FieldDef, 14> LAYOUT_07{{
    {0, 'm', 'n', 13, 120},   // header row
    {1, 'm', 'n', 1, 2},      // record code
    {2, 'm', 'n', 3, 5},      // bank code
    {3, 'o', 'c', 8, 4},      // reserved
    {4, 'm', 'c', 12, 5},     // branch code
    {5, 'm', 'c', 17, 3},     // currency code
    {6, 'm', 'c', 20, 1},     // number of decimals
    {7, 'o', 'n', 21, 1},     // reserved
    {8, 'm', 'c', 22, 11},    // account number
    {9, 'o', 'c', 33, 2},     // reserved
    {10, 'm', 'c', 35, 6},    // closing-balance date DDMMYY
    {11, 'o', 'c', 41, 50},   // reserved
    {12, 'm', 'c', 91, 14},   // closing-balance amount
    {13, 'o', 'c', 105, 16},  // reserved
}};
static_assert(tiles_record(LAYOUT_07));

// Field numbers used by the conversion.
inline constexpr std::int32_t BALANCE_BANK_CODE = 2;
inline constexpr std::int32_t BALANCE_BRANCH_CODE = 4;
inline constexpr std::int32_t BALANCE_CURRENCY = 5;
inline constexpr std::int32_t BALANCE_DECIMALS = 6;
inline constexpr std::int32_t BALANCE_ACCOUNT_NUMBER = 8;
inline constexpr std::int32_t BALANCE_DATE = 10;
inline constexpr std::int32_t BALANCE_AMOUNT = 12;
inline constexpr std::int32_t MOVEMENT_CURRENCY = 5;
inline constexpr std::int32_t MOVEMENT_DECIMALS = 6;
inline constexpr std::int32_t MOVEMENT_OPERATION_CODE = 9;
inline constexpr std::int32_t MOVEMENT_OPERATION_DATE = 10;
inline constexpr std::int32_t MOVEMENT_VALUE_DATE = 12;
inline constexpr std::int32_t MOVEMENT_LABEL = 13;
inline constexpr std::int32_t MOVEMENT_AMOUNT = 18;
inline constexpr std::int32_t MOVEMENT_REFERENCE = 19;
inline constexpr std::int32_t COMPLEMENT_QUALIFIER = 12;
inline constexpr std::int32_t COMPLEMENT_TEXT = 13;
// Field numbers that only afb120 reads.
inline constexpr std::int32_t RECORD_CODE = 1;
inline constexpr std::int32_t MOVEMENT_REJECT_REASON = 11;
inline constexpr std::int32_t MOVEMENT_ENTRY_NUMBER = 15;
inline constexpr std::int32_t MMO_CURRENCY = 13;
inline constexpr std::int32_t MMO_AMOUNT_DECIMALS = 14;
inline constexpr std::int32_t MMO_AMOUNT = 15;
inline constexpr std::int32_t MMO_RATE_DECIMALS = 16;
inline constexpr std::int32_t MMO_RATE = 17;

// Where a field lies in a record: 0-based offset and length, resolved from a
// layout table at compile time by code that reads fields in place.
struct FieldPlace {
  std::size_t offset;
  std::size_t length;
};

template <std::size_t N>
constexpr FieldPlace field_place(const std::array<FieldDef, N>& table,
                                 std::int32_t number) {
  const FieldDef& def = table[static_cast<std::size_t>(number)];
  return {static_cast<std::size_t>(def.start - 1),
          static_cast<std::size_t>(def.length)};
}

// Row `number` of a layout table, at compile time, for code that takes a
// field at its fixed position rather than through extract_field.
constexpr FieldDef layout_field(std::span<const FieldDef> table,
                                std::int32_t number) {
  return table[static_cast<std::size_t>(number)];
}

// The table of a selector (1, 4, 5 or 7), header row first; empty for any
// other selector.
std::span<const FieldDef> layout_for(std::int32_t selector);

// Copies field field_number of record (120 characters) as laid out by
// selector into destination: the smaller of *capacity and the field's length,
// with no terminator, and stores that count in *capacity. Returns 0, or -1
// (writing nothing, *capacity unchanged) for an unknown selector, a field
// number below 1 or above the layout's count, or a negative capacity.
[[nodiscard]] int extract_field(const char* record, std::int32_t selector,
                                std::int32_t field_number, char* destination,
                                std::int32_t* capacity);

}  // namespace relvex
