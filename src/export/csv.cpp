// The rows of `afb120 csv`, written one at a time.
#include "export/csv.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

class RowBuilder {
 public:
  explicit RowBuilder(const CsvExportOptions& options)
      : options_(options), writer_(row_, options.format) {}

  void text(std::string_view bytes) {
    utf8_.clear();
    append_text(utf8_, trim_trailing_spaces(bytes));
    writer_.field(utf8_);
  }
  void plain(std::string_view ascii) { writer_.field(ascii); }
  void date(const Date& date, std::string_view field) {
    std::array<char, 10> iso{};
    if (format_iso_date(date, iso.data())) {
      writer_.field(std::string_view(iso.data(), iso.size()));
    } else {
      text(field);
    }
  }
  void amount(const Amount& amount) {
    if (!amount.valid) {
      writer_.field("");
      writer_.field("");
      return;
    }
    writer_.amount(amount.minor, amount.decimals);
    writer_.field(amount.negative ? "debit" : "credit");
  }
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
    writer_.field(joined_);
  }
  // The header row, ended.
  int header(relvex::OutputBuffer& out) {
    writer_.row({"statement", "bank", "branch", "account", "currency", "iban",
                 "line", "operation_date", "value_date", "interbank_code",
                 "internal_code", "label", "entry_number", "reference",
                 "amount", "direction", "complements"});
    const int status = out.write(row_);
    row_.clear();
    return status;
  }
  // Hands the row to out and begins the next.
  int emit(relvex::OutputBuffer& out) {
    writer_.end_row();
    const int status = out.write(row_);
    row_.clear();
    return status;
  }

 private:
  // ASCII reads alike in every encoding and control bytes are kept: most
  // text of most files is copied as it is.
  void append_text(std::string& out, std::string_view bytes) const {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x80;
        })) {
      out.append(bytes);
    } else {
      append_utf8(out, bytes, options_.encoding, ControlBytes::keep);
    }
  }

  const CsvExportOptions& options_;
  std::string row_;
  std::string utf8_;
  std::string joined_;
  CsvRowWriter writer_;
};

// The rows of one statement's movements; index is its number in the stream.
int write_rows(RowBuilder& row, const Statement& statement,
               std::string_view index, std::string_view iban,
               relvex::OutputBuffer& out) {
  for (const Movement movement : statement.movements) {
    row.plain(index);
    row.text(statement.opening.bank_code());
    row.text(statement.opening.branch_code());
    row.text(statement.opening.account_number());
    row.text(statement.opening.currency());
    row.plain(iban);
    row.plain(std::to_string(movement.line()));
    row.date(movement.operation_date(), movement.operation_date_field());
    row.date(movement.value_date(), movement.value_date_field());
    row.text(movement.operation_code());
    row.text(movement.field(INTERNAL_CODE));
    row.text(movement.label());
    row.text(movement.entry_number());
    row.text(movement.reference());
    row.amount(movement.amount());
    row.complements(movement.complements());
    if (row.emit(out) != 0) return -1;
  }
  return 0;
}

class CsvFormat final : public Format {
 public:
  explicit CsvFormat(const CsvFormatOptions& options) : options_(options) {}

  FormatTraits traits() const override { return {"csv", false, false, false}; }

  // Statements are numbered through the stream, from 1.
  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    CsvExportOptions csv;
    csv.format = options_.format;
    csv.encoding = context.encoding;
    RowBuilder row(csv);
    if (row.header(out) != 0) return Status::write_failed;
    for (std::size_t s = 0; s < input.statements.size(); ++s) {
      const Statement& statement = *input.statements[s].statement;
      const std::string iban = account_iban(context.country, statement.opening);
      if (write_rows(row, statement, std::to_string(s + 1), iban, out) != 0) {
        return Status::write_failed;
      }
    }
    return out.failed() ? Status::write_failed : Status::ok;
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
  RowBuilder row(options);
  if (row.header(out) != 0) return Status::write_failed;
  for (std::size_t s = 0; s < file.statements.size(); ++s) {
    const std::string_view iban =
        s < options.ibans.size() ? std::string_view(options.ibans[s]) : "";
    if (write_rows(row, file.statements[s], std::to_string(s + 1), iban, out) !=
        0) {
      return Status::write_failed;
    }
  }
  return out.failed() ? Status::write_failed : Status::ok;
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
