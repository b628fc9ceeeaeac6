// SPDX-License-Identifier: MIT
// The rows of `afb120 csv`, composed one at a time in the output's buffer.
#include "export/csv.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "export/text_out.h"
#include "input/layouts.h"
#include "toolkit/iban.h"

namespace afb120 {
namespace {

// The bank's own code of the operation, field 3 of a 04 (positions 8-11),
// which relvex reads nowhere.
constexpr std::int32_t MOVEMENT_INTERNAL_CODE = 3;
constexpr relvex::FieldPlace INTERNAL_CODE =
    relvex::field_place(relvex::LAYOUT_04, MOVEMENT_INTERNAL_CODE);
static_assert(INTERNAL_CODE.offset == 7 && INTERNAL_CODE.length == 4);

constexpr std::string_view COMPLEMENT_SEPARATOR = " | ";

// True when every byte is ASCII, which reads alike in every encoding.
bool is_ascii(std::string_view bytes) {
  unsigned char seen = 0;
  for (const char c : bytes) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

// The fields of the rows in the output's buffer. Decoding never adds or
// removes an ASCII byte (every byte past ASCII becomes a character past
// ASCII), so the quoting and the guard read the same in the decoded text as
// in the file's bytes.
class RowBuilder {
 public:
  RowBuilder(TextOut& out, const CsvOptions& format, TextEncoding encoding)
      : out_(out), format_(format), encoding_(encoding), writer_(out, format) {}

  void text(std::string_view bytes) {
    const std::string_view trimmed = trim_trailing_spaces(bytes);
    if (writer_.ascii_text(trimmed)) return;
    utf8_.clear();
    append_utf8(utf8_, trimmed, encoding_, ControlBytes::keep);
    writer_.text(utf8_);
  }
  // The cells that every row of a statement begins with, composed once for
  // all of them: its number in the stream, bank, branch, account, currency
  // and IBAN.
  void begin_statement(std::uint64_t index, const Record& opening,
                       std::string_view iban) {
    statement_.clear();
    std::array<char, 20> digits{};
    statement_.append(
        digits.data(),
        std::to_chars(digits.data(), digits.data() + digits.size(), index).ptr);
    for (const std::string_view field :
         {opening.bank_code(), opening.branch_code(), opening.account_number(),
          opening.currency()}) {
      statement_.push_back(format_.separator);
      utf8_.clear();
      append_text(utf8_, trim_trailing_spaces(field));
      csv_append_text(statement_, utf8_, format_);
    }
    statement_.push_back(format_.separator);
    statement_.append(iban);
  }
  void statement_cells() { writer_.composed(statement_); }
  void plain(std::string_view ascii) { writer_.plain(ascii); }
  void number(std::uint64_t value) { writer_.number(value); }
  // A field that is no date is an empty cell, as json's null: the reader's
  // finding names it.
  void date(const Date& date) {
    std::array<char, 10> iso{};
    writer_.plain(format_iso_date(date, iso.data())
                      ? std::string_view(iso.data(), iso.size())
                      : std::string_view());
  }
  void amount(const Amount& amount) {
    if (!amount.valid) {
      writer_.plain("");
      writer_.plain("");
      return;
    }
    writer_.amount(amount.minor, amount.decimals);
    writer_.plain(amount.negative ? "debit" : "credit");
  }
  // One field for all of them; joined_ keeps its room from one movement to
  // the next.
  void complements(const ComplementList& list) {
    joined_.clear();
    for (const Complement complement : list) {
      if (!joined_.empty()) joined_.append(COMPLEMENT_SEPARATOR);
      append_text(joined_, complement.qualifier());
      const std::string_view text = trim_trailing_spaces(complement.text());
      if (!text.empty()) {
        joined_.push_back(' ');
        append_text(joined_, text);
      }
    }
    writer_.text(joined_);
  }
  // The byte-order mark when asked for, then the header row.
  void header() {
    if (format_.byte_order_mark) out_.put(UTF8_BYTE_ORDER_MARK);
    writer_.row({"statement", "bank", "branch", "account", "currency", "iban",
                 "line", "operation_date", "value_date", "interbank_code",
                 "internal_code", "label", "entry_number", "reference",
                 "amount", "direction", "complements"});
  }
  void end_row() { writer_.end_row(); }

 private:
  void append_text(std::string& out, std::string_view bytes) const {
    if (is_ascii(bytes)) {
      out.append(bytes);
    } else {
      append_utf8(out, bytes, encoding_, ControlBytes::keep);
    }
  }

  TextOut& out_;
  CsvOptions format_;
  TextEncoding encoding_;
  CsvRowWriter writer_;
  std::string statement_;  // the statement's cells, separated
  std::string utf8_;
  std::string joined_;
};

// The rows of one statement's movements; index is its number in the stream.
void write_rows(RowBuilder& row, const Statement& statement,
                std::uint64_t index, std::string_view iban) {
  row.begin_statement(index, statement.opening, iban);
  for (const Movement movement : statement.movements) {
    row.statement_cells();
    row.number(movement.line());
    row.date(movement.operation_date());
    row.date(movement.value_date());
    row.text(movement.operation_code());
    row.text(movement.field(INTERNAL_CODE));
    row.text(movement.label());
    row.text(movement.entry_number());
    row.text(movement.reference());
    row.amount(movement.amount());
    row.complements(movement.complements());
    row.end_row();
  }
}

class CsvFormat final : public Format {
 public:
  explicit CsvFormat(const CsvFormatOptions& options) : options_(options) {}

  FormatTraits traits() const override { return {"csv", false, false, false}; }

  // Statements are numbered through the stream, from 1.
  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    TextOut text(out);
    RowBuilder row(text, options_.format, context.encoding);
    row.header();
    for (std::size_t s = 0; s < input.statements.size(); ++s) {
      const Statement& statement = *input.statements[s].statement;
      const std::string iban = account_iban(context.country, statement.opening);
      write_rows(row, statement, s + 1, iban);
    }
    return text.finish() != Status::ok || out.failed() ? Status::write_failed
                                                       : Status::ok;
  }

 private:
  CsvFormatOptions options_;
};

}  // namespace

FormatPtr make_csv_format(const CsvFormatOptions& options) {
  return std::make_unique<CsvFormat>(options);
}

Status write_csv(const StatementFile& file, const CsvExportOptions& options,
                 relvex::OutputBuffer& out) {
  TextOut text(out);
  RowBuilder row(text, options.format, options.encoding);
  row.header();
  for (std::size_t s = 0; s < file.statements.size(); ++s) {
    const std::string_view iban =
        s < options.ibans.size() ? std::string_view(options.ibans[s]) : "";
    write_rows(row, file.statements[s], s + 1, iban);
  }
  return text.finish() != Status::ok || out.failed() ? Status::write_failed
                                                     : Status::ok;
}

std::string csv_text(const StatementFile& file,
                     const CsvExportOptions& options) {
  std::string text;
  relvex::OutputBuffer out(&text);
  (void)write_csv(file, options, out);
  (void)out.flush();
  return text;
}

}  // namespace afb120
