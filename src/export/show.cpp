// SPDX-License-Identifier: MIT
// Tables for people: fixed columns, amounts right-aligned with their sign.
// Each line is composed in one reused buffer and handed to the output.
#include "export/show.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "toolkit/counted.h"
#include "toolkit/framing.h"
#include "toolkit/reconcile.h"

namespace afb120 {
namespace {

constexpr std::size_t AMOUNT_WIDTH = 18;
// The label column is as wide as the label field.
constexpr std::size_t LABEL_WIDTH = places::LABEL.length;
// Line, dates and operation code before the label; complements start there.
constexpr std::size_t LABEL_COLUMN = 5 + 2 + 10 + 2 + 10 + 2 + 2 + 2;
// Everything before the amount column.
constexpr std::size_t ROW_WIDTH = LABEL_COLUMN + LABEL_WIDTH + 2;

std::string_view number_text(std::uint64_t value, std::array<char, 24>& room) {
  const auto result =
      std::to_chars(room.data(), room.data() + room.size(), value);
  return {room.data(), static_cast<std::size_t>(result.ptr - room.data())};
}

class Table {
 public:
  Table(relvex::OutputBuffer& out, TextEncoding encoding,
        const std::vector<LeftOut>& left_out)
      : out_(out), encoding_(encoding), left_out_(left_out) {}

  void write_statement(const Statement& statement, std::size_t number,
                       std::size_t count);
  // Hands the line composed so far to the output.
  void emit() {
    if (out_.write(line_) != 0) failed_ = true;
    line_.clear();
    wide_ = 0;
  }
  std::string& line() { return line_; }
  [[nodiscard]] bool failed() const { return failed_; }
  // Marks every record left out before line (all of them for 0), after the
  // text composed so far, and hands both to the output.
  void left_out_before(std::uint64_t line);
  [[nodiscard]] bool left_out_remains() const {
    return next_left_out_ < left_out_.size();
  }

 private:
  // The bank's text, decoded to UTF-8. The characters a terminal would act
  // on, or that would reorder the line, are written as their escapes
  // (toolkit/terminal_text.h), so that none reaches it.
  void printable(std::string_view text) {
    const bool ascii = std::all_of(
        text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (ascii) {
      line_ += text;
      return;
    }
    const std::size_t from = line_.size();
    append_utf8(line_, text, encoding_, ControlBytes::escape);
    const std::string_view added = std::string_view(line_).substr(from);
    wide_ += added.size() - utf8_character_count(added);
  }
  // The line's width in characters, which columns count.
  [[nodiscard]] std::size_t width() const { return line_.size() - wide_; }
  // Pads the line with spaces up to column, if it is short of it.
  void pad_to(std::size_t column) {
    if (width() < column) line_.append(column - width(), ' ');
  }
  void right(std::string_view text, std::size_t width) {
    if (text.size() < width) line_.append(width - text.size(), ' ');
    line_ += text;
  }
  void number(std::uint64_t value) {
    std::array<char, 24> room{};
    line_ += number_text(value, room);
  }
  void date(const Date& date, std::string_view field) {
    std::array<char, 10> iso{};
    if (format_iso_date(date, iso.data())) {
      line_.append(iso.data(), iso.size());
    } else {
      printable(field);
    }
  }
  void amount(const Amount& amount, bool signed_always, std::size_t width);
  void balance_line(std::string_view name, const Balance& balance);
  void movement_lines(const Movement& movement, Reconciler& reconciler);
  void reconciliation_line(const Statement& statement,
                           const Reconciler& reconciler);

  relvex::OutputBuffer& out_;
  TextEncoding encoding_;
  const std::vector<LeftOut>& left_out_;
  std::size_t next_left_out_ = 0;
  std::string line_;
  // Bytes of the line past the first of each character: the line's bytes
  // less its width.
  std::size_t wide_ = 0;
  bool failed_ = false;
};

// "   12  (left out: unknown record code 'XX')" in the movements' columns,
// so that nothing of the file goes missing without a word.
void Table::left_out_before(std::uint64_t line) {
  bool marked = false;
  while (left_out_remains() &&
         (line == 0 || left_out_[next_left_out_].line < line)) {
    const LeftOut& record = left_out_[next_left_out_++];
    std::array<char, 24> room{};
    right(number_text(record.line, room), 5);
    line_ += "  (left out: ";
    printable(record.reason);
    line_ += ")\n";
    marked = true;
  }
  // Balance rows pad to columns of the whole line: these go out first.
  if (marked) emit();
}

void Table::amount(const Amount& amount, bool signed_always,
                   std::size_t width) {
  if (!amount.valid) {
    right("(malformed)", width);
    return;
  }
  AmountText text = format_amount(amount);
  if (signed_always && text.chars[0] != '-') {
    std::copy_backward(text.chars.begin(), text.chars.begin() + text.size,
                       text.chars.begin() + text.size + 1);
    text.chars[0] = '+';
    ++text.size;
  }
  right(text.view(), width);
}

void Table::balance_line(std::string_view name, const Balance& balance) {
  line_ += name;
  line_ += "  ";
  date(balance.date(), balance.date_field());
  pad_to(ROW_WIDTH);
  amount(balance.amount(), false, AMOUNT_WIDTH);
  line_ += '\n';
  emit();
}

void Table::movement_lines(const Movement& movement, Reconciler& reconciler) {
  std::array<char, 24> room{};
  right(number_text(movement.line(), room), 5);
  line_ += "  ";
  std::size_t column = width();
  date(movement.operation_date(), movement.operation_date_field());
  pad_to(column + 10);
  line_ += "  ";
  column = width();
  date(movement.value_date(), movement.value_date_field());
  pad_to(column + 10);
  line_ += "  ";
  printable(movement.operation_code());
  line_ += "  ";
  column = width();
  printable(trim_trailing_spaces(movement.label()));
  pad_to(column + LABEL_WIDTH);
  line_ += "  ";
  const Amount value = movement.amount();
  reconciler.add(value);
  amount(value, true, AMOUNT_WIDTH);
  line_ += '\n';
  for (const Complement complement : movement.complements()) {
    left_out_before(complement.line());
    line_.append(LABEL_COLUMN, ' ');
    printable(complement.qualifier());
    line_ += ' ';
    printable(trim_trailing_spaces(complement.text()));
    line_ += '\n';
  }
  emit();
}

void Table::reconciliation_line(const Statement& statement,
                                const Reconciler& reconciler) {
  if (!statement.closed) {
    line_ += "Reconciles: cannot tell (no closing balance)\n";
    return emit();
  }
  const Reconciliation result =
      reconciler.result(statement.closing.amount(), statement.closed);
  if (!result.computable) {
    line_ +=
        "Reconciles: cannot tell (an amount does not decode, or the "
        "decimals differ)\n";
    return emit();
  }
  line_ += result.balanced ? "Reconciles: yes (" : "Reconciles: NO (";
  line_ += "opening ";
  line_ += format_amount(result.opening).view();
  line_ += " + movements ";
  line_ += format_amount(result.movements).view();
  line_ += " = ";
  line_ += format_amount(result.expected).view();
  if (!result.balanced) {
    line_ += ", closing ";
    line_ += format_amount(result.closing).view();
    line_ += ", difference ";
    line_ += format_amount(result.difference).view();
  }
  line_ += ")\n";
  emit();
}

std::uint64_t last_line_of(const Statement& statement) {
  if (statement.closed) return statement.closing.line();
  if (statement.movements.empty()) return statement.opening.line();
  const Movement last = statement.movements.back();
  const ComplementList complements = last.complements();
  return complements.empty() ? last.line() : complements.back().line();
}

void Table::write_statement(const Statement& statement, std::size_t number_of,
                            std::size_t count) {
  const Balance& account = statement.opening;
  line_ += "Statement ";
  number(number_of);
  line_ += " of ";
  number(count);
  line_ += ", lines ";
  number(account.line());
  line_ += '-';
  number(last_line_of(statement));
  line_ += "\nAccount   bank ";
  printable(account.bank_code());
  line_ += "  branch ";
  printable(account.branch_code());
  line_ += "  account ";
  printable(account.account_number());
  line_ += "  ";
  printable(account.currency());
  line_ += ", ";
  const char decimals = account.decimals_field();
  line_ += decimals >= '0' && decimals <= '9' ? decimals : '?';
  line_ += " decimals\nPeriod    ";
  date(account.date(), account.date_field());
  line_ += " to ";
  if (statement.closed) {
    date(statement.closing.date(), statement.closing.date_field());
  } else {
    line_ += "(no closing balance)";
  }
  line_ += '\n';
  emit();
  balance_line("Opening balance", statement.opening);
  line_ += " Line  Date        Value date  Op  Label";
  pad_to(ROW_WIDTH);
  right("Amount", AMOUNT_WIDTH);
  line_ += '\n';
  emit();
  Reconciler reconciler(statement.opening.amount());
  for (const Movement movement : statement.movements) {
    left_out_before(movement.line());
    movement_lines(movement, reconciler);
  }
  if (statement.closed) {
    left_out_before(statement.closing.line());
    balance_line("Closing balance", statement.closing);
  } else {
    line_ += "Closing balance  (none: the file ends before its 07)\n";
    emit();
  }
  reconciliation_line(statement, reconciler);
}

class ShowFormat final : public Format {
 public:
  FormatTraits traits() const override { return {"show", false, true, false}; }
  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    for (const ExportFile& file : input.files) {
      if (write_show(escaped(file.name), *file.file, out, context.encoding) !=
          Status::ok) {
        return Status::write_failed;
      }
    }
    return Status::ok;
  }
};

}  // namespace

FormatPtr make_show_format() { return std::make_unique<ShowFormat>(); }

Status write_show(std::string_view file_name, const StatementFile& file,
                  relvex::OutputBuffer& out, TextEncoding encoding) {
  Table table(out, encoding, file.left_out);
  const std::size_t count = file.statements.size();
  std::string& line = table.line();
  line += file_name;
  line += ": ";
  line += counted(count, "statement");
  line += ", framing ";
  line += framing_name(file.framing);
  line += '\n';
  table.emit();
  for (std::size_t i = 0; i < count; ++i) {
    table.line() += '\n';
    table.left_out_before(file.statements[i].opening.line());
    table.write_statement(file.statements[i], i + 1, count);
  }
  // Those after the last statement, or all of them in a file of none.
  if (table.left_out_remains()) {
    table.line() += '\n';
    table.left_out_before(0);
  }
  if (!file.findings.empty()) {
    // The line that counts the findings not kept stands for all of them.
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const Finding& f : file.findings) {
      (f.severity == Severity::Error ? errors : warnings) += f.count;
    }
    line += '\n';
    line += counted(errors, "error");
    line += ", ";
    line += counted(warnings, "warning");
    line += ": afb120 check ";
    line += file_name;
    line += " lists them\n";
    table.emit();
  }
  return table.failed() ? Status::write_failed : Status::ok;
}

std::string show_text(std::string_view file_name, const StatementFile& file,
                      TextEncoding encoding) {
  std::string text;
  relvex::OutputBuffer out(&text);
  (void)write_show(file_name, file, out, encoding);
  (void)out.flush();
  return text;
}

}  // namespace afb120
