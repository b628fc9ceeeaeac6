// Tables for people: fixed columns, amounts right-aligned with their sign.
#include "toolkit/show.h"

#include <algorithm>
#include <cstdio>

#include "toolkit/counted.h"
#include "toolkit/framing.h"
#include "toolkit/reconcile.h"

namespace afb120 {
namespace {

// A minimum, not a limit: a longer amount is written whole and runs past the column.
constexpr std::size_t AMOUNT_WIDTH = 18;
// Line, dates and operation code before the label; complements start there.
constexpr std::size_t LABEL_COLUMN = 5 + 2 + 10 + 2 + 10 + 2 + 2 + 2;
// Everything before the amount column.
constexpr std::size_t ROW_WIDTH = LABEL_COLUMN + 31 + 2;

// 0-based places of the DDMMYY fields, shown as they stand when they are not
// dates.
constexpr std::size_t BALANCE_DATE_AT = 34;
constexpr std::size_t OPERATION_DATE_AT = 34;
constexpr std::size_t VALUE_DATE_AT = 42;

// Control bytes would upset the terminal; anything else is the bank's text.
std::string printable(std::string_view text) {
  // Replaces byte for byte, so the length stays the same and columns padded afterwards still line
  // up. Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
  // would all turn into question marks.
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return out;
}

// Width is counted in bytes, and text already that wide comes back uncut, here and in right().
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

std::string right(std::string_view text, std::size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

// The fallback is the six raw characters of the record, shorter than an ISO date's ten, so
// movement rows pad the result to 10. substr throws when at lies beyond the record's end, so the
// record must reach that far.
std::string shown_date(const Date& date, const RecordHeader& header,
                       std::size_t at) {
  return date.valid ? iso_date_text(date)
                    : printable(std::string_view(header.record).substr(at, 6));
}

std::string shown_amount(const Amount& amount, bool signed_always) {
  if (!amount.valid) return "(malformed)";
  std::string text = amount_text(amount);
  // Anything without a leading minus gets a plus, zero included.
  if (signed_always && text[0] != '-') text.insert(0, 1, '+');
  return text;
}

// Padding name and date together to ROW_WIDTH puts the balance in the same column as the movement
// amounts: it starts after 68 characters and is right-aligned to end at 86.
std::string balance_line(std::string_view name, const Balance& balance) {
  const std::string date =
      shown_date(balance.date, balance.header, BALANCE_DATE_AT);
  return padded(std::string(name) + "  " + date, ROW_WIDTH) +
         right(shown_amount(balance.amount, false), AMOUNT_WIDTH) + "\n";
}

// The pieces must add up to the column constants: 5+2+10+2+10+2+2+2 is 35, where the label starts,
// and 31+2 more is 68, where the amount starts. A change of width here has to be made in the
// constants and in the heading of statement_table too.
std::string movement_lines(const Movement& movement) {
  const RecordHeader& header = movement.header;
  std::string out = right(std::to_string(header.line), 5) + "  ";
  out += padded(shown_date(movement.operation_date, header, OPERATION_DATE_AT),
                10);
  out += "  ";
  out += padded(shown_date(movement.value_date, header, VALUE_DATE_AT), 10);
  out += "  " + printable(movement.operation_code) + "  ";
  // Trailing spaces go first, then control bytes are replaced, and padding comes last to restore
  // the fixed width.
  out += padded(printable(trim_trailing_spaces(movement.label)), 31) + "  ";
  out += right(shown_amount(movement.amount, true), AMOUNT_WIDTH) + "\n";
  for (const Complement& complement : movement.complements) {
    out += std::string(LABEL_COLUMN, ' ');
    out += printable(complement.qualifier) + " " +
           printable(trim_trailing_spaces(complement.text)) + "\n";
  }
  return out;
}

std::string reconciliation_line(const Statement& statement) {
  // Tested before reconciling because the result is merely not computable in this case too, and
  // the reader would be given the wrong reason.
  if (!statement.closed)
    return "Reconciles: cannot tell (no closing balance)\n";
  const Reconciliation result = reconcile(statement);
  if (!result.computable) {
    return "Reconciles: cannot tell (an amount does not decode, or the "
           "decimals differ)\n";
  }
  const std::string sum = "opening " + amount_text(result.opening) +
                          " + movements " + amount_text(result.movements) +
                          " = " + amount_text(result.expected);
  if (result.balanced) return "Reconciles: yes (" + sum + ")\n";
  // Closing and difference are added only here; when the statement balances, closing equals the
  // expected figure already shown in sum.
  return "Reconciles: NO (" + sum + ", closing " + amount_text(result.closing) +
         ", difference " + amount_text(result.difference) + ")\n";
}

// Looks from the end of the statement backwards: the closing balance, then the last complement of
// the last movement, then that movement, then the opening balance. The empty checks must come
// before each back(), which has no meaning on an empty sequence.
std::uint64_t last_line_of(const Statement& statement) {
  if (statement.closed) return statement.closing.header.line;
  if (statement.movements.empty()) return statement.opening.header.line;
  const Movement& last = statement.movements.back();
  return last.complements.empty() ? last.header.line
                                  : last.complements.back().header.line;
}

// Lays out one statement from top to bottom: title, account, period, balances around the
// movements, verdict. number counts from 1 and, like count, serves only the title.
std::string statement_table(const Statement& statement, std::size_t number,
                            std::size_t count) {
  const RecordHeader& account = statement.opening.header;
  const std::uint64_t last_line = last_line_of(statement);
  std::string out = "Statement " + std::to_string(number) + " of " +
                    std::to_string(count) + ", lines " +
                    std::to_string(account.line) + "-" +
                    std::to_string(last_line) + "\n";
  // The field is a raw character of the record, so anything but a digit is shown as a question
  // mark.
  const char decimals = account.decimals_field;
  out += "Account   bank " + printable(account.bank_code) + "  branch " +
         printable(account.branch_code) + "  account " +
         printable(account.account_number) + "  " +
         printable(account.currency) + ", " +
         std::string(1, decimals >= '0' && decimals <= '9' ? decimals : '?') +
         " decimals\n";
  out +=
      "Period    " +
      shown_date(statement.opening.date, account, BALANCE_DATE_AT) + " to " +
      (statement.closed ? shown_date(statement.closing.date,
                                     statement.closing.header, BALANCE_DATE_AT)
                        : std::string("(no closing balance)")) +
      "\n";
  out += balance_line("Opening balance", statement.opening);
  // The heading's spacing is set by hand to match movement_lines: Date begins after 7 characters,
  // Value date after 19, Op after 31 and Label after 35.
  out += padded(" Line  Date        Value date  Op  Label", ROW_WIDTH) +
         right("Amount", AMOUNT_WIDTH) + "\n";
  for (const Movement& movement : statement.movements) {
    out += movement_lines(movement);
  }
  if (statement.closed) {
    out += balance_line("Closing balance", statement.closing);
  } else {
    out += "Closing balance  (none: the file ends before its 07)\n";
  }
  out += reconciliation_line(statement);
  return out;
}

}  // namespace

// The title line comes first, then each statement's table after a blank line, then a count of
// findings if there are any. A file with no statements still gets its title.
std::string show_text(std::string_view file_name, const StatementFile& file) {
  const std::size_t count = file.statements.size();
  std::string out = std::string(file_name) + ": " +
                    counted(count, "statement") + ", framing " +
                    std::string(framing_name(file.framing)) + "\n";
  for (std::size_t i = 0; i < count; ++i) {
    // Appended piece by piece: GCC 12 misreports "\n" + std::string at -O3.
    out += '\n';
    out += statement_table(file.statements[i], i + 1, count);
  }
  const auto errors = static_cast<std::size_t>(std::count_if(
      file.findings.begin(), file.findings.end(),
      [](const Finding& f) { return f.severity == Severity::Error; }));
  // Every finding that is not an error counts as a warning, so the two numbers always add up to
  // the findings held.
  const std::size_t warnings = file.findings.size() - errors;
  if (!file.findings.empty()) {
    out += '\n';
    out += counted(errors, "error") + ", " + counted(warnings, "warning") +
           ": afb120 check " + std::string(file_name) + " lists them\n";
  }
  return out;
}

}  // namespace afb120
