// SPDX-License-Identifier: MIT
// The rows of `afb120 csv`, composed one at a time in the output's buffer.
#include "export/csv.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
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

// The length of the field at offset in record without its trailing spaces,
// eight bytes at a time from its end. A look may begin before the field:
// every field read so begins 7 bytes or more into its record.
template <relvex::FieldPlace PLACE>
std::size_t trimmed_length(const char* record) {
  static_assert(PLACE.offset >= 7 && PLACE.length > 0);
  constexpr std::uint64_t SPACES = 0x2020202020202020ULL;
  const char* const field = record + PLACE.offset;
  std::size_t length = PLACE.length;
  for (;;) {
    std::uint64_t word = 0;
    std::memcpy(&word, field + length - 8, sizeof word);
    word ^= SPACES;
    if (word != 0) {
      // The field's last byte is the word's highest on a little-endian
      // machine.
      const auto spaces =
          static_cast<std::size_t>(std::endian::native == std::endian::little
                                       ? std::countl_zero(word)
                                       : std::countr_zero(word)) /
          8;
      return length > spaces ? length - spaces : 0;
    }
    if (length <= 8) return 0;
    length -= 8;
  }
}

// The bytes of a record from the start of one field to the end of another.
constexpr relvex::FieldPlace fields_from(relvex::FieldPlace first,
                                         relvex::FieldPlace last) {
  return {first.offset, last.offset + last.length - first.offset};
}
// From a 04's operation code to its entry number, and a 05's qualifier and
// text.
constexpr relvex::FieldPlace MOVEMENT_FIELDS =
    fields_from(places::OPERATION_CODE, places::ENTRY_NUMBER);
constexpr relvex::FieldPlace COMPLEMENT_FIELDS =
    fields_from(places::QUALIFIER, places::COMPLEMENT_TEXT);
static_assert(places::OPERATION_CODE.offset < places::LABEL.offset &&
              places::LABEL.offset < places::ENTRY_NUMBER.offset &&
              places::QUALIFIER.offset < places::COMPLEMENT_TEXT.offset);

// The most bytes a text field of length bytes takes in a row composed in
// place: the separator, the guard and the copy of the whole field.
constexpr std::size_t plain_cell_most(relvex::FieldPlace place) {
  return 2 + place.length;
}

// The most bytes of a movement's row from the line to the cell of its
// complements, scratch included, when its record is plain; after a field
// that left the fast path, the rest of the row takes no more.
constexpr std::size_t ROW_MOST =
    1 + 20 + 2 * (1 + 10) + plain_cell_most(places::OPERATION_CODE) +
    plain_cell_most(INTERNAL_CODE) + plain_cell_most(places::LABEL) +
    plain_cell_most(places::ENTRY_NUMBER) + plain_cell_most(places::REFERENCE) +
    1 + CSV_AMOUNT_MOST + 1 + CSV_CELL_SLACK;

// The most bytes one complement takes in the cell composed in place: the
// joint, its qualifier, a space and the whole text copied.
constexpr std::size_t COMPLEMENT_MOST = COMPLEMENT_SEPARATOR.size() +
                                        places::QUALIFIER.length + 1 +
                                        places::COMPLEMENT_TEXT.length;
// Movements with more complements take the slow path, which composes the
// cell apart: no room in the buffer is that large.
constexpr std::size_t MOST_COMPLEMENTS_IN_PLACE =
    TextOut::CAPACITY / 2 / COMPLEMENT_MOST;

// The decimal text of the rows' lines, kept from one row to the next: a
// movement's line follows the one before by a few (its complements), which
// a carry through the last digits adds at less cost than writing them all.
class LineText {
 public:
  // Writes line at out (room for 20 bytes) and returns the end.
  char* put(char* out, std::uint64_t line) {
    // The digits of the row before, then the step added to both copies, so
    // that no wide read follows narrow writes to the same bytes.
    std::memcpy(out, digits_.data(), digits_.size());
    const std::uint64_t step = line - line_;
    if (size_ == 0 || line < line_ || step >= 10 || !add(out, step)) {
      size_ = static_cast<std::size_t>(
          std::to_chars(digits_.data(), digits_.data() + digits_.size(), line)
              .ptr -
          digits_.data());
      std::memcpy(out, digits_.data(), digits_.size());
    }
    line_ = line;
    return out + size_;
  }

 private:
  // Adds step (below 10) to the digits and to their copy at out; false
  // when a new digit would lead.
  bool add(char* out, std::uint64_t step) {
    auto carry = static_cast<unsigned>(step);
    for (std::size_t i = size_; carry != 0;) {
      if (i == 0) return false;
      --i;
      const unsigned digit = static_cast<unsigned>(digits_[i] - '0') + carry;
      digits_[i] = static_cast<char>('0' + digit % 10);
      out[i] = digits_[i];
      carry = digit / 10;
    }
    return true;
  }

  std::array<char, 20> digits_{};
  std::size_t size_ = 0;  // none yet
  std::uint64_t line_ = 0;
};

// The fields of the rows in the output's buffer. Decoding never adds or
// removes an ASCII byte (every byte past ASCII becomes a character past
// ASCII), so the quoting and the guard read the same in the decoded text as
// in the file's bytes.
class RowBuilder {
 public:
  RowBuilder(TextOut& out, const CsvOptions& format, TextEncoding encoding)
      : out_(out),
        format_(format),
        encoding_(encoding),
        writer_(out, format),
        // A joint or the space after a qualifier would need quotes.
        joins_in_place_(format.separator != ' ' && format.separator != '|') {
    for (std::size_t byte = 0; byte < guarded_.size(); ++byte) {
      const char c = static_cast<char>(byte);
      guarded_[byte] =
          format.formula_guard && starts_formula(std::string_view(&c, 1));
    }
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

  // One row, composed in the buffer from the movement's bytes: a record
  // with no byte that could need quotes or decoding (csv_plain_record) is
  // copied field by field; any other goes field by field through the
  // decoding and quoting writer.
  void movement(const Movement& movement) {
    const ComplementList complements = movement.complements();
    const char* const record = movement.record().data();
    const char separator = format_.separator;
    out_.put(statement_);
    char* at = out_.room(ROW_MOST);
    *at++ = separator;
    at = line_.put(at, movement.line());
    // A field that is no date is an empty cell, as json's null: the
    // reader's finding names it.
    *at++ = separator;
    at = put_csv_date(at, record + places::OPERATION_DATE.offset);
    *at++ = separator;
    at = put_csv_date(at, record + places::VALUE_DATE.offset);
    if (plain_movement(record)) {
      at = plain_cell<places::OPERATION_CODE>(at, record);
      at = plain_cell<INTERNAL_CODE>(at, record);
      at = plain_cell<places::LABEL>(at, record);
      at = plain_cell<places::ENTRY_NUMBER>(at, record);
      at = plain_cell<places::REFERENCE>(at, record);
    } else {
      at = text_cell(at, movement.operation_code());
      at = text_cell(at, movement.field(INTERNAL_CODE));
      at = text_cell(at, movement.label());
      at = text_cell(at, movement.entry_number());
      at = text_cell(at, movement.reference());
    }
    static_assert(places::MOVEMENT_AMOUNT.offset + CSV_AMOUNT_READ <=
                  relvex::AFB_RECORD_LENGTH);
    *at++ = separator;
    at = put_csv_amount(at, record + places::MOVEMENT_AMOUNT.offset,
                        movement.decimals_field(), format_);
    *at++ = separator;
    out_.advance_to(at);
    if (!complements.empty()) complements_cell(complements);
    at = out_.room(2);
    *at++ = '\r';
    *at++ = '\n';
    out_.advance_to(at);
  }

  // The byte-order mark when asked for, then the header row.
  void header() {
    if (format_.byte_order_mark) out_.put(UTF8_BYTE_ORDER_MARK);
    writer_.row({"statement", "bank", "branch", "account", "currency", "iban",
                 "line", "operation_date", "value_date", "interbank_code",
                 "internal_code", "label", "entry_number", "reference",
                 "amount", "direction", "complements"});
  }

 private:
  // True when the text fields of a 04 are plain (csv_plain_bytes): 16
  // bytes from its internal code on, those from its operation code to its
  // entry number, and its reference.
  [[nodiscard]] bool plain_movement(const char* record) const {
    const char separator = format_.separator;
    static_assert(INTERNAL_CODE.offset + 16 <= relvex::AFB_RECORD_LENGTH &&
                  places::REFERENCE.length >= 16);
    return csv_plain_bytes(record + INTERNAL_CODE.offset, 16, separator) &&
           csv_plain_bytes(record + MOVEMENT_FIELDS.offset,
                           MOVEMENT_FIELDS.length, separator) &&
           csv_plain_bytes(record + places::REFERENCE.offset,
                           places::REFERENCE.length, separator);
  }

  // A text field of a plain record, trimmed: copied whole, its end then
  // set after its last byte that is no space.
  template <relvex::FieldPlace PLACE>
  char* plain_cell(char* at, const char* record) const {
    *at++ = format_.separator;
    const char* const field = record + PLACE.offset;
    const std::size_t length = trimmed_length<PLACE>(record);
    if (length > 0 && guarded_[static_cast<unsigned char>(field[0])]) {
      *at++ = '\'';
    }
    std::memcpy(at, field, PLACE.length);
    return at + length;
  }

  // A text field of any record, trimmed, decoded when it is not ASCII,
  // quoted and guarded as it needs; returns room for the rest of the row.
  char* text_cell(char* at, std::string_view bytes) {
    *at++ = format_.separator;
    out_.advance_to(at);
    const std::string_view trimmed = trim_trailing_spaces(bytes);
    if (is_ascii(trimmed)) {
      csv_put_field(out_, trimmed, format_);
    } else {
      utf8_.clear();
      append_utf8(utf8_, trimmed, encoding_, ControlBytes::keep);
      csv_put_field(out_, utf8_, format_);
    }
    return out_.room(ROW_MOST);
  }

  // One field for all of them. In place when every complement's record is
  // plain: the text then needs no quotes, and only its first byte (the
  // first qualifier's) can ask for the guard.
  void complements_cell(const ComplementList& list) {
    if (joins_in_place_ && list.size() <= MOST_COMPLEMENTS_IN_PLACE) {
      char* const start = out_.room(1 + list.size() * COMPLEMENT_MOST);
      char* at = start;
      bool plain = true;
      for (const Complement complement : list) {
        const char* const record = complement.record().data();
        if (!csv_plain_bytes(record + COMPLEMENT_FIELDS.offset,
                             COMPLEMENT_FIELDS.length, format_.separator)) {
          plain = false;
          break;
        }
        const char* const qualifier = record + places::QUALIFIER.offset;
        if (at == start) {
          if (guarded_[static_cast<unsigned char>(qualifier[0])]) *at++ = '\'';
        } else {
          std::memcpy(at, COMPLEMENT_SEPARATOR.data(),
                      COMPLEMENT_SEPARATOR.size());
          at += COMPLEMENT_SEPARATOR.size();
        }
        std::memcpy(at, qualifier, places::QUALIFIER.length);
        at += places::QUALIFIER.length;
        const std::size_t length =
            trimmed_length<places::COMPLEMENT_TEXT>(record);
        if (length > 0) {
          *at++ = ' ';
          std::memcpy(at, record + places::COMPLEMENT_TEXT.offset,
                      places::COMPLEMENT_TEXT.length);
          at += length;
        }
      }
      if (plain) {
        out_.advance_to(at);
        return;
      }
    }
    // joined_ keeps its room from one movement to the next.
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
    csv_put_field(out_, joined_, format_);
  }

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
  CsvRowWriter writer_;  // the header row
  bool joins_in_place_;
  // For each first byte of a text: true when it takes the formula guard.
  std::array<bool, 256> guarded_{};
  LineText line_;
  std::string statement_;  // the statement's cells, separated
  std::string utf8_;
  std::string joined_;
};

// The rows of one statement's movements; index is its number in the stream.
void write_rows(RowBuilder& row, const Statement& statement,
                std::uint64_t index, std::string_view iban) {
  row.begin_statement(index, statement.opening, iban);
  for (const Movement movement : statement.movements) row.movement(movement);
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
