// Builds AFB 120 statements field by field, so that a test shows the one
// field it breaks. Shared by the hostile-input tests, the read-back test and
// the fuzzing seeds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace relvex::hostile {

inline constexpr std::size_t RECORD_LENGTH = 120;

// 1-based positions of the fields that the conversion reads.
inline constexpr std::size_t POS_BANK = 3;
inline constexpr std::size_t POS_BRANCH = 12;
inline constexpr std::size_t POS_CURRENCY = 17;
inline constexpr std::size_t POS_DECIMALS = 20;
inline constexpr std::size_t POS_ACCOUNT = 22;
inline constexpr std::size_t POS_OPERATION_CODE = 33;
inline constexpr std::size_t POS_DATE = 35;  // balance or operation date
inline constexpr std::size_t POS_VALUE_DATE = 43;
inline constexpr std::size_t POS_LABEL = 49;
inline constexpr std::size_t POS_AMOUNT = 91;

// A field put at its 1-based position.
using Fields = std::vector<std::pair<std::size_t, std::string>>;

// A record of spaces with the code at 1-2 and each field laid over it; text
// that would pass position 120 is cut there.
inline std::string record_with(std::string_view code, const Fields& fields) {
  std::string record(RECORD_LENGTH, ' ');
  record.replace(0, code.size(), code);
  for (const auto& [position, text] : fields) {
    const std::size_t start = position - 1;
    record.replace(start, std::min(text.size(), RECORD_LENGTH - start),
                   text.substr(0, RECORD_LENGTH - start));
  }
  return record;
}

// A label field: text padded with spaces to the 31 characters of the field.
inline std::string label_field(std::string_view text) {
  std::string label(text.substr(0, 31));
  label.resize(31, ' ');
  return label;
}

inline Fields with_changes(Fields fields, const Fields& changes) {
  fields.insert(fields.end(), changes.begin(), changes.end());
  return fields;
}

// The worked example's records; `changes` lay further fields over them.
inline std::string opening_record(const Fields& changes = {}) {
  return record_with("01", with_changes({{POS_BANK, "12345"},
                                         {POS_BRANCH, "00011"},
                                         {POS_CURRENCY, "EUR"},
                                         {POS_DECIMALS, "2"},
                                         {POS_ACCOUNT, "00012345678"},
                                         {POS_DATE, "010324"},
                                         {POS_AMOUNT, "0000000100000{"}},
                                        changes));
}

inline std::string closing_record(const Fields& changes = {}) {
  return record_with("07", with_changes({{POS_BANK, "12345"},
                                         {POS_BRANCH, "00011"},
                                         {POS_CURRENCY, "EUR"},
                                         {POS_DECIMALS, "2"},
                                         {POS_ACCOUNT, "00012345678"},
                                         {POS_DATE, "150324"},
                                         {POS_AMOUNT, "0000000095000{"}},
                                        changes));
}

// The first movement of the worked example: PAYMENT INVOICE 12, 250.00.
inline std::string movement_record(const Fields& changes = {}) {
  return record_with("04", with_changes({{POS_BANK, "12345"},
                                         {POS_BRANCH, "00011"},
                                         {POS_CURRENCY, "EUR"},
                                         {POS_DECIMALS, "2"},
                                         {POS_ACCOUNT, "00012345678"},
                                         {POS_OPERATION_CODE, "05"},
                                         {POS_DATE, "050324"},
                                         {POS_VALUE_DATE, "060324"},
                                         {POS_LABEL, "PAYMENT INVOICE 12"},
                                         {POS_AMOUNT, "0000000002500{"}},
                                        changes));
}

// The second movement of the worked example: TRANSFER ABROAD, -750.00.
inline std::string second_movement_record(const Fields& changes = {}) {
  return movement_record(
      with_changes({{POS_OPERATION_CODE, "43"},
                    {POS_DATE, "120324"},
                    {POS_VALUE_DATE, "120324"},
                    {POS_LABEL, label_field("TRANSFER ABROAD")},
                    {POS_AMOUNT, "0000000007500}"}},
                   changes));
}

inline std::string complement_record() {
  return record_with("05", {{POS_BANK, "12345"},
                            {POS_BRANCH, "00011"},
                            {POS_CURRENCY, "EUR"},
                            {POS_LABEL, "LIBINVOICE 12 OF 29 FEBRUARY 2024"}});
}

inline std::string joined(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& record : records) out += record;
  return out;
}

// The worked example's five records.
inline std::string worked_example() {
  return joined({opening_record(), movement_record(), complement_record(),
                 second_movement_record(), closing_record()});
}

// What the worked example gives at 2024-03-15 14:05:09, cut in pieces so
// that a test can name the prefix a failed run must leave.
inline constexpr std::string_view EXAMPLE_HEADER =
    "UNB+UNOA:2+MYBANK+COMPANY+240315:1405+STATUS240315'"
    "UNH+1+FINSTA:D:96A:UN'BGM+54+240315+9'DTM+137:20240315:102'LIN+1'"
    "FII+AS+123450001100012345678:::EUR+12345:25:108+FR'RFF+ADP:20240315:1'"
    "MOA+315:10000.00:EUR'DTM+171:20240301:102'"
    "MOA+315:9500.00:EUR'DTM+171:20240315:102'";
inline constexpr std::string_view EXAMPLE_FIRST_GROUP =
    "SEQ++1'RFF+ZZZ:PAYMENT INVOICE 12'DTM+202:20240305:102'"
    "DTM+209:20240306:102'BUS+1:ZZZ+DO:'MOA+348:250.00:EUR'";
inline constexpr std::string_view EXAMPLE_SECOND_GROUP =
    "SEQ++2'RFF+ZZZ:TRANSFER ABROAD'DTM+202:20240312:102'"
    "DTM+209:20240312:102'BUS+1:ZZZ+IN:'MOA+348:-750.00:EUR'";
inline constexpr std::string_view EXAMPLE_TRAILER =
    "UNT+23+1'UNZ+1+STATUS240315'";
inline constexpr std::string_view EXAMPLE_TIME = "20240315140509";

inline std::string example_interchange() {
  return std::string(EXAMPLE_HEADER) + std::string(EXAMPLE_FIRST_GROUP) +
         std::string(EXAMPLE_SECOND_GROUP) + std::string(EXAMPLE_TRAILER);
}

}  // namespace relvex::hostile
