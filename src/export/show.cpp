// SPDX-License-Identifier: MIT
// Tables for people: fixed columns, amounts right-aligned with their sign.
// Each line is composed in place in the writer's buffer (export/text_out.h),
// in room asked for once a line, so that no byte is composed to be copied
// again. The bank's text that is plain printable ASCII is copied as it is;
// only text with a byte outside takes the decoding and escaping path.
#include "export/show.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "export/text_out.h"
#include "toolkit/counted.h"
#include "toolkit/decimal_text.h"
#include "toolkit/framing.h"
#include "toolkit/reconcile.h"
#include "toolkit/terminal_text.h"

namespace afb120 {
namespace {

constexpr std::size_t AMOUNT_WIDTH = 18;
// The label column is as wide as the label field.
constexpr std::size_t LABEL_WIDTH = places::LABEL.length;
// Line, dates and operation code before the label; complements start there.
constexpr std::size_t LABEL_COLUMN = 5 + 2 + 10 + 2 + 10 + 2 + 2 + 2;
// Everything before the amount column.
constexpr std::size_t ROW_WIDTH = LABEL_COLUMN + LABEL_WIDTH + 2;
constexpr std::size_t DATE_WIDTH = 10;

// Room for any line composed in place: a movement's row or a complement's
// line with every byte of its fields escaped (TERMINAL_ESCAPE_MAX bytes
// each), 20 digits of line number and the longest amount text.
constexpr std::size_t LINE_ROOM = 1024;
static_assert(20 + 2 +
                  2 * (places::OPERATION_DATE.length * TERMINAL_ESCAPE_MAX +
                       DATE_WIDTH + 2) +
                  places::OPERATION_CODE.length * TERMINAL_ESCAPE_MAX + 2 +
                  LABEL_WIDTH * TERMINAL_ESCAPE_MAX + 2 + DECIMAL_TEXT_MAX +
                  AMOUNT_WIDTH + 1 <=
              LINE_ROOM);
static_assert(LABEL_COLUMN +
                  (places::QUALIFIER.length + places::COMPLEMENT_TEXT.length) *
                      TERMINAL_ESCAPE_MAX +
                  2 <=
              LINE_ROOM);
// A complement's qualifier and text lie side by side: one test says whether
// both are plain.
static_assert(places::QUALIFIER.offset + places::QUALIFIER.length ==
              places::COMPLEMENT_TEXT.offset);
static_assert(places::OPERATION_DATE.length == 6 &&
              places::VALUE_DATE.length == 6 &&
              places::BALANCE_DATE.length == 6);

// The same with as many digits as value has, one at least.
char* put_number_before(char* end, std::uint64_t value) {
  while (value >= 100) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS.data() + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS.data() + 2 * value, 2);
    return end;
  }
  *--end = static_cast<char>('0' + value);
  return end;
}

// Room for the digits of any std::uint64_t.
using NumberRoom = std::array<char, 20>;

std::string_view number_text(std::uint64_t value, NumberRoom& room) {
  char* const end = room.data() + room.size();
  char* const first = put_number_before(end, value);
  return {first, static_cast<std::size_t>(end - first)};
}

// True when the record's code is 0 and digit.
bool has_code(const char* record, char digit) {
  return record[places::CODE.offset] == '0' &&
         record[places::CODE.offset + 1] == digit;
}

// The size of text without the spaces at its end, eight bytes at a time: a
// complement's text is mostly its padding.
std::size_t trimmed_size(std::string_view text) {
  constexpr std::uint64_t EIGHT_SPACES = 0x2020202020202020ULL;
  std::size_t size = text.size();
  while (size >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + size - 8, 8);
    const std::uint64_t differs = word ^ EIGHT_SPACES;
    if (differs != 0) {
      // The spaces after the last other byte: the word's top bytes when the
      // last byte in memory is the most significant one.
      const int spaces = std::endian::native == std::endian::little
                             ? std::countl_zero(differs)
                             : std::countr_zero(differs);
      return size - static_cast<std::size_t>(spaces) / 8;
    }
    size -= 8;
  }
  while (size > 0 && text[size - 1] == ' ') --size;
  return size;
}

// True when each of the SIZE bytes at text lies in 0x20..0x7E, as
// is_printable_ascii says, eight at a time: a byte below 0x20 borrows, one
// at or above 0x7F carries or has its top bit, and either sets a top bit.
// Of a fixed size, the test needs no loop and no branch.
template <std::size_t SIZE>
bool plain(const char* text) {
  if constexpr (SIZE < 8) {
    bool outside = false;
    for (std::size_t i = 0; i < SIZE; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      outside |= byte < 0x20 || byte > 0x7e;
    }
    return !outside;
  } else {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t TOPS = 0x8080808080808080ULL;
    auto flags = [text](std::size_t at) {
      std::uint64_t word = 0;
      std::memcpy(&word, text + at, 8);
      return (word - 0x20 * ONES) | (word + ONES) | word;
    };
    std::uint64_t seen = 0;
    for (std::size_t at = 0; at + 8 <= SIZE; at += 8) seen |= flags(at);
    // The last eight bytes, overlapping those seen.
    if constexpr (SIZE % 8 != 0) seen |= flags(SIZE - 8);
    return (seen & TOPS) == 0;
  }
}

// Takes the decoded, escaped text at a place known to have room for it.
class PlaceSink final : public Utf8Sink {
 public:
  explicit PlaceSink(char* at) : at_(at) {}
  int write(std::string_view utf8) override {
    std::memcpy(at_, utf8.data(), utf8.size());
    at_ += utf8.size();
    return 0;
  }
  [[nodiscard]] char* at() const { return at_; }

 private:
  char* at_;
};

// Takes it into the buffer, for text of no bound (a reason left out).
class TextSink final : public Utf8Sink {
 public:
  explicit TextSink(TextOut& out) : out_(out) {}
  int write(std::string_view utf8) override {
    out_.put(utf8);
    return 0;
  }

 private:
  TextOut& out_;
};

// The ISO text of the date fields met lately. A statement's dates are few
// and come again and again; decoding one costs more than the rest of its
// cell. Only valid dates are kept: the others are written as their field.
class DateTexts {
 public:
  // Writes the ISO date of field at out and returns true, or returns false
  // when field holds no date.
  bool put_iso(std::string_view field, char* out) {
    if (field.size() != 6) return false;  // no record: no date
    std::uint64_t key = 0;
    std::memcpy(&key, field.data(), 6);
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15ULL) >> 60];
    if (slot.key != key) {
      if (!format_iso_date(decode_date(field), slot.iso.data())) return false;
      slot.key = key;
    }
    std::memcpy(out, slot.iso.data(), DATE_WIDTH);
    return true;
  }

 private:
  struct Slot {
    // Six bytes leave two of the word zero: no field is all ones.
    std::uint64_t key = UINT64_MAX;
    std::array<char, DATE_WIDTH> iso{};
  };
  std::array<Slot, 16> slots_{};
};

// Writes the text of an amount flush right in a column of width: "(malformed)"
// for an amount that does not decode, else format_amount's text, with a '+'
// before it when signed_always and it has no '-'. The digits are written
// from the last, so that the text needs no second copy to be aligned.
char* put_amount(char* out, const Amount& amount, bool signed_always,
                 std::size_t width) {
  // The spaces left before the text pad the column: the cell goes out in
  // one copy of its width.
  std::array<char, DECIMAL_TEXT_MAX + 2> text;
  static_assert(AMOUNT_WIDTH <= text.size());
  text.fill(' ');
  char* const end = text.data() + text.size();
  char* first = end;
  if (!amount.valid) {
    constexpr std::string_view MALFORMED = "(malformed)";
    first -= MALFORMED.size();
    std::memcpy(first, MALFORMED.data(), MALFORMED.size());
  } else {
    // As put_decimal_digits: every decimal, and one digit before the mark
    // at least.
    const auto places =
        static_cast<std::size_t>(std::clamp(amount.decimals, 0, 9));
    std::uint64_t magnitude = minor_magnitude(amount.minor);
    if (places > 0) {
      first = put_digits_before(first, magnitude, places);
      *--first = '.';
    }
    first = put_number_before(first, magnitude);
    if (amount.minor < 0 || amount.negative) {
      *--first = '-';
    } else if (signed_always) {
      *--first = '+';
    }
  }
  const auto size = static_cast<std::size_t>(end - first);
  if (size <= width) {
    std::memcpy(out, end - width, width);
    return out + width;
  }
  std::memcpy(out, first, size);
  return out + size;
}

// One line composed in place, in room that holds it whole. Its width counts
// characters, as the columns do: its bytes less those past the first of each
// character.
class Line {
 public:
  explicit Line(char* at) : start_(at), at_(at) {}

  void put(std::string_view text) {
    if (text.empty()) return;  // its data() may be null
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void put(char c) { *at_++ = c; }
  // The first size bytes of the SIZE at text, copied as SIZE: a copy of a
  // fixed size, where one of a varying size would cost more than the bytes
  // past size that the next ones overwrite (the room holds them).
  template <std::size_t SIZE>
  void put_first(const char* text, std::size_t size) {
    std::memcpy(at_, text, SIZE);
    at_ += size;
  }
  void spaces(std::size_t count) {
    std::memset(at_, ' ', count);
    at_ += count;
  }
  [[nodiscard]] std::size_t width() const {
    return static_cast<std::size_t>(at_ - start_) - wide_;
  }
  // Pads the line with spaces up to column, if it is short of it.
  void pad_to(std::size_t column) {
    if (width() < column) spaces(column - width());
  }
  void right(std::string_view text, std::size_t width) {
    if (text.size() < width) spaces(width - text.size());
    put(text);
  }
  void number(std::uint64_t value, std::size_t width) {
    NumberRoom room{};
    right(number_text(value, room), width);
  }
  void amount(const Amount& amount, bool signed_always, std::size_t width) {
    at_ = put_amount(at_, amount, signed_always, width);
  }
  // The bank's text, decoded to UTF-8. The characters a terminal would act
  // on, or that would reorder the line, are written as their escapes
  // (toolkit/terminal_text.h), so that none reaches it.
  void printable(std::string_view text, TextEncoding encoding) {
    if (is_printable_ascii(text)) {
      put(text);
    } else {
      decoded(text, encoding);
    }
  }
  // The same for a field of SIZE bytes in a record (empty for no record).
  template <std::size_t SIZE>
  void field(std::string_view text, TextEncoding encoding) {
    if (text.size() == SIZE && plain<SIZE>(text.data())) {
      put(text);
    } else {
      printable(text, encoding);
    }
  }
  // The same for text known to hold a byte outside printable ASCII.
  void decoded(std::string_view text, TextEncoding encoding) {
    PlaceSink sink(at_);
    (void)write_utf8(sink, text, encoding, ControlBytes::escape);
    const std::string_view added(at_,
                                 static_cast<std::size_t>(sink.at() - at_));
    wide_ += added.size() - utf8_character_count(added);
    at_ = sink.at();
  }
  // A date field as its ISO date, or as written when it holds none, in a
  // cell of its width at least.
  void date(std::string_view field, DateTexts& dates, TextEncoding encoding) {
    if (dates.put_iso(field, at_)) {
      at_ += DATE_WIDTH;
      return;
    }
    const std::size_t column = width();
    printable(field, encoding);
    pad_to(column + DATE_WIDTH);
  }
  [[nodiscard]] char* end() const { return at_; }

 private:
  char* start_;
  char* at_;
  std::size_t wide_ = 0;
};

class Table {
 public:
  Table(relvex::OutputBuffer& out, TextEncoding encoding,
        const StatementFile& file)
      : text_(out),
        encoding_(encoding),
        left_out_(file.left_out),
        records_(file.records.get()) {}

  void write_statement(const Statement& statement, std::size_t number,
                       std::size_t count);
  TextOut& text() { return text_; }
  // Marks every record left out before line (all of them for 0).
  void left_out_before(std::uint64_t line) {
    if (left_out_remains()) mark_left_out(line);
  }
  [[nodiscard]] bool left_out_remains() const {
    return next_left_out_ < left_out_.size();
  }
  // Hands everything on: Status::ok, or Status::write_failed once a write
  // failed.
  Status finish() { return text_.finish(); }

 private:
  Line line() { return Line(text_.room(LINE_ROOM)); }
  void end(const Line& line) { text_.advance_to(line.end()); }
  // Text of no bound, decoded and escaped as Line::printable does; no
  // column follows it.
  void printable(std::string_view text) {
    if (is_printable_ascii(text)) {
      text_.put(text);
      return;
    }
    TextSink sink(text_);
    (void)write_utf8(sink, text, encoding_, ControlBytes::escape);
  }
  void number(std::uint64_t value) {
    NumberRoom room{};
    text_.put(number_text(value, room));
  }
  void date(std::string_view field) {
    std::array<char, DATE_WIDTH> iso{};
    if (dates_.put_iso(field, iso.data())) {
      text_.put({iso.data(), iso.size()});
    } else {
      printable(field);
    }
  }
  void mark_left_out(std::uint64_t line);
  void balance_line(std::string_view name, const Balance& balance);
  void movement_rows(const Statement& statement, Reconciler& reconciler);
  void movement_row(const Movement& movement, Reconciler& reconciler);
  void complement_line(const Complement& complement);
  void reconciliation_line(const Statement& statement,
                           const Reconciler& reconciler);

  TextOut text_;
  TextEncoding encoding_;
  const std::vector<LeftOut>& left_out_;
  // What the statements' movements view; null only in a file of none.
  const RecordIndex* records_;
  std::size_t next_left_out_ = 0;
  DateTexts dates_;
};

// "   12  (left out: unknown record code 'XX')" in the movements' columns,
// so that nothing of the file goes missing without a word.
void Table::mark_left_out(std::uint64_t line_number) {
  while (left_out_remains() &&
         (line_number == 0 || left_out_[next_left_out_].line < line_number)) {
    const LeftOut& record = left_out_[next_left_out_++];
    Line head = line();
    head.number(record.line, 5);
    head.put("  (left out: ");
    end(head);
    printable(record.reason);
    text_.put(")\n");
  }
}

void Table::balance_line(std::string_view name, const Balance& balance) {
  Line row = line();
  row.put(name);
  row.put("  ");
  row.date(balance.date_field(), dates_, encoding_);
  row.pad_to(ROW_WIDTH);
  row.amount(balance.amount(), false, AMOUNT_WIDTH);
  row.put('\n');
  end(row);
}

void Table::movement_row(const Movement& movement, Reconciler& reconciler) {
  Line row = line();
  row.number(movement.line(), 5);
  row.put("  ");
  row.date(movement.operation_date_field(), dates_, encoding_);
  row.put("  ");
  row.date(movement.value_date_field(), dates_, encoding_);
  row.put("  ");
  row.field<places::OPERATION_CODE.length>(movement.operation_code(),
                                           encoding_);
  row.put("  ");
  const std::string_view label = movement.label();
  if (label.size() == LABEL_WIDTH && plain<LABEL_WIDTH>(label.data())) {
    // Trimmed and padded back to the column's width: the field as it is.
    row.put(label);
  } else {
    const std::size_t column = row.width();
    row.decoded(trim_trailing_spaces(label), encoding_);
    row.pad_to(column + LABEL_WIDTH);
  }
  row.put("  ");
  const Amount value = movement.amount();
  reconciler.add(value);
  row.amount(value, true, AMOUNT_WIDTH);
  row.put('\n');
  end(row);
}

void Table::complement_line(const Complement& complement) {
  Line text = line();
  text.spaces(LABEL_COLUMN);
  const std::string_view qualifier = complement.qualifier();
  const std::string_view written = complement.text();
  constexpr std::size_t BOTH =
      places::QUALIFIER.length + places::COMPLEMENT_TEXT.length;
  if (qualifier.size() == places::QUALIFIER.length &&
      plain<BOTH>(qualifier.data())) {
    text.put(qualifier);
    text.put(' ');
    text.put_first<places::COMPLEMENT_TEXT.length>(written.data(),
                                                   trimmed_size(written));
  } else {
    text.printable(qualifier, encoding_);
    text.put(' ');
    text.printable(trim_trailing_spaces(written), encoding_);
  }
  text.put('\n');
  end(text);
}

// The movements in file order, each with its complements, in one walk of
// the records from the first movement on. MovementList and ComplementList
// give the same records, but walking through them passes over each
// movement's complements three times: to count them, to give them, and to
// reach the next movement. Every record taken right after a movement whose
// code is 05 is one of its complements; the next one whose code is 04 is
// the next movement.
void Table::movement_rows(const Statement& statement, Reconciler& reconciler) {
  const MovementList& movements = statement.movements;
  if (movements.empty() || records_ == nullptr) return;
  Movement movement = movements.front();
  for (std::size_t i = 0;; ++i) {
    left_out_before(movement.line());
    movement_row(movement, reconciler);
    // None where the reader took one: the file shrank since, and the rest
    // are none too.
    const char* record = nullptr;
    RecordPlace place = movement.after();
    RecordPlace found;
    if (!movement.record().empty())
      record = records_->next_taken(place, &found);
    for (; record != nullptr && has_code(record, '5');
         record = records_->next_taken(place, &found)) {
      const Complement complement(record, records_->shown_line(found.line),
                                  &records_->supplied);
      left_out_before(complement.line());
      complement_line(complement);
    }
    if (i + 1 == movements.size()) return;
    while (record != nullptr && !has_code(record, '4')) {
      record = records_->next_taken(place, &found);
    }
    movement = record == nullptr
                   ? Movement()
                   : Movement(records_, record,
                              records_->shown_line(found.line), place);
  }
}

void Table::reconciliation_line(const Statement& statement,
                                const Reconciler& reconciler) {
  if (!statement.closed) {
    text_.put("Reconciles: cannot tell (no closing balance)\n");
    return;
  }
  const Reconciliation result =
      reconciler.result(statement.closing.amount(), statement.closed);
  if (!result.computable) {
    text_.put(
        "Reconciles: cannot tell (an amount does not decode, or the "
        "decimals differ)\n");
    return;
  }
  text_.put(result.balanced ? "Reconciles: yes (" : "Reconciles: NO (");
  text_.put("opening ");
  text_.put(format_amount(result.opening).view());
  text_.put(" + movements ");
  text_.put(format_amount(result.movements).view());
  text_.put(" = ");
  text_.put(format_amount(result.expected).view());
  if (!result.balanced) {
    text_.put(", closing ");
    text_.put(format_amount(result.closing).view());
    text_.put(", difference ");
    text_.put(format_amount(result.difference).view());
  }
  text_.put(")\n");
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
  text_.put("Statement ");
  number(number_of);
  text_.put(" of ");
  number(count);
  text_.put(", lines ");
  number(account.line());
  text_.put('-');
  number(last_line_of(statement));
  text_.put("\nAccount   bank ");
  printable(account.bank_code());
  text_.put("  branch ");
  printable(account.branch_code());
  text_.put("  account ");
  printable(account.account_number());
  text_.put("  ");
  printable(account.currency());
  text_.put(", ");
  const char decimals = account.decimals_field();
  text_.put(decimals >= '0' && decimals <= '9' ? decimals : '?');
  text_.put(" decimals\nPeriod    ");
  date(account.date_field());
  text_.put(" to ");
  if (statement.closed) {
    date(statement.closing.date_field());
  } else {
    text_.put("(no closing balance)");
  }
  text_.put('\n');
  balance_line("Opening balance", statement.opening);
  Line heading = line();
  heading.put(" Line  Date        Value date  Op  Label");
  heading.pad_to(ROW_WIDTH);
  heading.right("Amount", AMOUNT_WIDTH);
  heading.put('\n');
  end(heading);
  Reconciler reconciler(statement.opening.amount());
  movement_rows(statement, reconciler);
  if (statement.closed) {
    left_out_before(statement.closing.line());
    balance_line("Closing balance", statement.closing);
  } else {
    text_.put("Closing balance  (none: the file ends before its 07)\n");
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
  Table table(out, encoding, file);
  TextOut& text = table.text();
  const std::size_t count = file.statements.size();
  text.put(file_name);
  text.put(": ");
  text.put(counted(count, "statement"));
  text.put(", framing ");
  text.put(framing_name(file.framing));
  text.put('\n');
  for (std::size_t i = 0; i < count; ++i) {
    text.put('\n');
    table.left_out_before(file.statements[i].opening.line());
    table.write_statement(file.statements[i], i + 1, count);
  }
  // Those after the last statement, or all of them in a file of none.
  if (table.left_out_remains()) {
    text.put('\n');
    table.left_out_before(0);
  }
  if (!file.findings.empty()) {
    // The line that counts the findings not kept stands for all of them.
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const Finding& f : file.findings) {
      (f.severity == Severity::Error ? errors : warnings) += f.count;
    }
    text.put('\n');
    text.put(counted(errors, "error"));
    text.put(", ");
    text.put(counted(warnings, "warning"));
    text.put(": afb120 check ");
    text.put(file_name);
    text.put(" lists them\n");
  }
  return table.finish();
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
