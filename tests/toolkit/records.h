// Records of one account built in the tests, so that each fault is visible in
// the test that shows it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace afb120::testing {

// record with text placed from 1-based position on.
inline std::string put(std::string record, std::size_t position,
                       std::string_view text) {
  record.replace(position - 1, text.size(), text);
  return record;
}

// 120 spaces with the code and the account: bank 12345, branch 00011,
// currency EUR, decimals 2, account 00012345678.
inline std::string record_with(
    std::string_view code,
    std::initializer_list<std::pair<std::size_t, std::string_view>> fields) {
  std::string record(120, ' ');
  record = put(record, 1, code);
  record = put(record, 3, "12345");
  record = put(record, 12, "00011");
  record = put(record, 17, "EUR");
  record = put(record, 20, "2");
  record = put(record, 22, "00012345678");
  for (const auto& [position, text] : fields) {
    record = put(record, position, text);
  }
  return record;
}

inline std::string opening(std::string_view amount,
                           std::string_view date = "010324") {
  return record_with("01", {{35, date}, {91, amount}});
}

inline std::string closing(std::string_view amount,
                           std::string_view date = "150324") {
  return record_with("07", {{35, date}, {91, amount}});
}

inline std::string movement(std::string_view amount,
                            std::string_view label = "PAYMENT",
                            std::string_view operation_code = "05",
                            std::string_view date = "050324") {
  return record_with("04", {{33, operation_code},
                            {35, date},
                            {43, date},
                            {49, label},
                            {82, "0000001"},
                            {91, amount}});
}

inline std::string complement(std::string_view qualifier,
                              std::string_view text) {
  return record_with("05", {{35, "050324"}, {46, qualifier}, {49, text}});
}

// text without the spaces at its end.
inline std::string_view trim(std::string_view text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The records back to back (raw) or each followed by line_end.
inline std::string file_of(const std::vector<std::string>& records,
                           std::string_view line_end = "") {
  std::string bytes;
  for (const std::string& record : records) {
    bytes += record;
    bytes += line_end;
  }
  return bytes;
}

// A sound statement: 10000.00, +250.00 (with a complement), -750.00,
// 9500.00.
inline std::vector<std::string> sound_statement() {
  return {opening("0000000100000{"), movement("0000000002500{", "PAYMENT"),
          complement("LIB", "INVOICE 12"), movement("0000000007500}", "FEE"),
          closing("0000000095000{")};
}

}  // namespace afb120::testing
