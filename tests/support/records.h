// Test helpers: AFB 120 records built field by field through the layout
// tables, so that each test shows only the fields it is about.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "input/layouts.h"

namespace relvex::testing {

// A record of 120 spaces with its code in positions 1-2 and the given fields
// (by field number of the code's layout) written over it. A value shorter
// than its field is left-aligned; a longer one is an error in the test.
inline std::string record_with(
    std::string_view code,
    std::initializer_list<std::pair<int, std::string_view>> fields = {}) {
  std::string record(AFB_RECORD_LENGTH, ' ');
  record.replace(0, code.size(), code);
  const int selector = code == "04"   ? 4
                       : code == "05" ? 5
                       : code == "07" ? 7
                                      : 1;
  const auto table = layout_for(selector);
  for (const auto& [number, value] : fields) {
    const FieldDef& field = table[static_cast<std::size_t>(number)];
    if (value.size() > static_cast<std::size_t>(field.length)) {
      throw std::invalid_argument("value longer than its field");
    }
    record.replace(static_cast<std::size_t>(field.start - 1), value.size(),
                   value);
  }
  return record;
}

// A balance record (code "01" or "07") of the worked example's account:
// 12345 00011 00012345678 in EUR.
inline std::string balance(std::string_view code, std::string_view date,
                           std::string_view amount) {
  return record_with(code, {{2, "12345"},
                            {4, "00011"},
                            {5, "EUR"},
                            {6, "2"},
                            {8, "00012345678"},
                            {10, date},
                            {12, amount}});
}

inline std::string opening_balance(std::string_view date = "010324",
                                   std::string_view amount = "0000000100000{") {
  return balance("01", date, amount);
}

inline std::string closing_balance(std::string_view date = "150324",
                                   std::string_view amount = "0000000095000{") {
  return balance("07", date, amount);
}

struct MovementFields {
  std::string_view operation_code = "05";
  std::string_view operation_date = "050324";
  std::string_view value_date = "060324";
  std::string_view label = "PAYMENT INVOICE 12";
  std::string_view amount = "0000000002500{";
  std::string_view currency = "EUR";
};

inline std::string movement(const MovementFields& m = {}) {
  return record_with("04", {{2, "12345"},
                            {4, "00011"},
                            {5, m.currency},
                            {6, "2"},
                            {8, "00012345678"},
                            {9, m.operation_code},
                            {10, m.operation_date},
                            {12, m.value_date},
                            {13, m.label},
                            {15, "0000001"},
                            {18, m.amount}});
}

inline std::string complement(std::string_view text = "INVOICE 12") {
  return record_with(
      "05", {{2, "12345"}, {8, "00012345678"}, {12, "LIB"}, {13, text}});
}

// The five records of the worked example.
inline std::string worked_example() {
  return opening_balance() + movement() + complement() +
         movement({.operation_code = "43",
                   .operation_date = "120324",
                   .value_date = "120324",
                   .label = "TRANSFER ABROAD",
                   .amount = "0000000007500}"}) +
         closing_balance();
}

// The 25 segments of the worked example at 2024-03-15 14:05:09.
inline constexpr std::string_view WORKED_EXAMPLE_HEAD =
    "UNB+UNOA:2+MYBANK+COMPANY+240315:1405+STATUS240315'"
    "UNH+1+FINSTA:D:96A:UN'"
    "BGM+54+240315+9'"
    "DTM+137:20240315:102'"
    "LIN+1'"
    "FII+AS+123450001100012345678:::EUR+12345:25:108+FR'"
    "RFF+ADP:20240315:1'"
    "MOA+315:10000.00:EUR'"
    "DTM+171:20240301:102'"
    "MOA+315:9500.00:EUR'"
    "DTM+171:20240315:102'";
inline constexpr std::string_view WORKED_EXAMPLE_MOVEMENTS =
    "SEQ++1'"
    "RFF+ZZZ:PAYMENT INVOICE 12'"
    "DTM+202:20240305:102'"
    "DTM+209:20240306:102'"
    "BUS+1:ZZZ+DO:'"
    "MOA+348:250.00:EUR'"
    "SEQ++2'"
    "RFF+ZZZ:TRANSFER ABROAD'"
    "DTM+202:20240312:102'"
    "DTM+209:20240312:102'"
    "BUS+1:ZZZ+IN:'"
    "MOA+348:-750.00:EUR'";

// How many times what occurs in text (overlapping occurrences counted).
inline std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// A fresh directory under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("relvex-test-" + std::to_string(seed()) + "-" +
             std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path file(std::string_view name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path,
                       std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace relvex::testing
