// The statements of an AFB 120 file as banks really send them: raw records or
// lines, several statements, any number of decimals. Amounts are exact
// integers in minor units; nothing here uses floating point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace afb120 {

enum class Framing { Raw, Lf, CrLf, Unknown };

// A calendar date from a DDMMYY field; the year is 2000 + YY.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  bool valid = false;  // false: not six digits, or not a real calendar date
};

// An exact amount: value / 10^decimals, value in minor units.
struct Amount {
  std::int64_t minor = 0;
  int decimals = 2;
  bool valid = false;  // false: malformed field or decimals not a digit
  // The sign character says negative. Kept apart from minor so that a zero
  // written with a negative sign ("-0.00") reads back as the bank wrote it.
  bool negative = false;
};

// What every record carries in positions 1-32.
struct RecordHeader {
  std::uint64_t line = 0;      // line or record number in the file, from 1
  std::string record;          // the 120 characters, padded with spaces
  std::string code;            // positions 1-2
  std::string bank_code;       // 3-7
  std::string branch_code;     // 12-16
  std::string currency;        // 17-19
  char decimals_field = ' ';   // 20
  std::string account_number;  // 22-32
};

struct Complement {
  RecordHeader header;
  std::string qualifier;  // positions 46-48
  std::string text;       // positions 49-118, as in the record
};

struct Movement {
  RecordHeader header;
  std::string operation_code;  // positions 33-34, interbank code
  Date operation_date;         // 35-40
  Date value_date;             // 43-48
  std::string label;           // 49-79, as in the record (31 characters)
  std::string entry_number;    // 82-88
  std::string reference;       // 105-120
  Amount amount;               // 91-104 with the decimals of position 20
  std::vector<Complement> complements;
};

struct Balance {
  RecordHeader header;
  Date date;      // 35-40
  Amount amount;  // 91-104 with the decimals of position 20
};

struct Statement {
  Balance opening;
  std::vector<Movement> movements;
  Balance closing;
  bool closed = false;  // false: the file ended before its 07
};

enum class Severity { Warning, Error };

struct Finding {
  std::uint64_t line = 0;  // 0: the file as a whole
  Severity severity = Severity::Error;
  std::string message;
};

struct StatementFile {
  Framing framing = Framing::Unknown;
  std::vector<Statement> statements;
  std::vector<Finding> findings;  // in line order
};

// Reads a whole file's bytes into statements and findings (every check that
// `afb120 check` reports).
[[nodiscard]] StatementFile read_statement_file(std::string_view bytes);

// Decimal text of an amount with its own decimals: "-1234.5", "0.000", "12".
// A zero with a negative sign keeps it ("-0.00"), as relvex writes it.
[[nodiscard]] std::string amount_text(const Amount& amount);

// The amount of a 14-character AFB field read with the number of decimals
// in decimals_field; invalid when either is malformed.
[[nodiscard]] Amount decode_amount(std::string_view field, char decimals_field);

// The date of a six-character DDMMYY field; invalid when it is not six digits
// or not a real calendar date.
[[nodiscard]] Date decode_date(std::string_view field);

// "YYYY-MM-DD" of a valid date; empty for an invalid one.
[[nodiscard]] std::string iso_date_text(const Date& date);

// The CFONB qualifiers of complement records (positions 46-48).
[[nodiscard]] bool is_cfonb_qualifier(std::string_view qualifier);

// The text without the spaces at its end.
[[nodiscard]] std::string_view trim_trailing_spaces(std::string_view text);

}  // namespace afb120
