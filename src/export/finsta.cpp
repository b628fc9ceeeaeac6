// FINSTA messages for several statements and any number of decimals, composed
// by the same compose_ functions as relvex so both write the same segments.
#include "export/finsta.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <string>
#include <string_view>

#include "finsta/finsta_segments.h"
#include "input/afb_values.h"
#include "toolkit/counted.h"

namespace afb120 {
namespace {

using relvex::SegmentText;

using Yymmdd = std::array<char, 6>;

// A DDMMYY field as YYMMDD.
Yymmdd yymmdd_of(std::string_view ddmmyy) {
  Yymmdd out{};
  // Only writable statements get here: their dates are six digits.
  (void)relvex::ddmmyy_to_yymmdd(out.data(), ddmmyy.data());
  return out;
}

std::string_view view(const Yymmdd& date) { return {date.data(), date.size()}; }

class MessageWriter {
 public:
  MessageWriter(relvex::SegmentWriter& writer,
                const relvex::Timestamp& timestamp)
      : writer_(writer), run_date_(timestamp.data(), 8) {}

  // Writes length characters of text_ and counts segments of them for UNT.
  void put(int length, long long segments) {
    if (failed_) return;
    if (length < 0 ||
        writer_.write_segments(std::string_view(
            text_.data(), static_cast<std::size_t>(length))) != 0) {
      failed_ = true;
      return;
    }
    segment_count_ += segments;
  }

  void write_message(const Statement& statement, int reference);
  [[nodiscard]] bool failed() const { return failed_; }
  SegmentText& text() { return text_; }

 private:
  void write_line_group(const Statement& statement, int number);
  void write_movement(const Movement& movement, long long sequence);

  relvex::SegmentWriter& writer_;
  std::string_view run_date_;  // YYYYMMDD
  SegmentText text_{};
  long long segment_count_ = 0;
  bool failed_ = false;
};

void MessageWriter::write_line_group(const Statement& statement, int number) {
  const Balance& account = statement.opening;
  put(relvex::compose_line(text_, number), 1);
  put(relvex::compose_account(text_, account.bank_code(), account.branch_code(),
                              account.account_number(), account.currency()),
      1);
  put(relvex::compose_account_reference(text_, run_date_), 1);
  const Yymmdd opening_date = yymmdd_of(statement.opening.date_field());
  const Yymmdd closing_date = yymmdd_of(statement.closing.date_field());
  put(relvex::compose_balances(
          text_, format_amount(statement.opening.amount()).view(),
          view(opening_date), format_amount(statement.closing.amount()).view(),
          view(closing_date), account.currency()),
      4);
}

// The six segments of a movement composed in place in the writer's buffer
// and handed over at once, as relvex's run does: the same bytes as
// compose_sequence, compose_label, compose_movement_dates, compose_business
// and compose_movement_amount, without a copy or a write per segment.
void MessageWriter::write_movement(const Movement& movement,
                                   long long sequence) {
  if (failed_) return;
  char* const room = writer_.reserve(relvex::MOVEMENT_GROUP_SIZE);
  if (room == nullptr) {
    failed_ = true;
    return;
  }
  // The digits, then the readable bytes that append_sequence_digits needs
  // after them.
  std::array<char, 40> digits{};
  const auto [digits_end, error] =
      std::to_chars(digits.data(), digits.data() + 20, sequence);
  (void)error;  // 20 digits hold any long long
  char* at = relvex::append_sequence_digits(
      room, digits.data(),
      static_cast<std::size_t>(digits_end - digits.data()));
  relvex::LabelMarks marks;
  at = relvex::append_label(at, movement.label().data(), &marks);
  const Yymmdd operation = yymmdd_of(movement.operation_date_field());
  const Yymmdd value = yymmdd_of(movement.value_date_field());
  at = relvex::append_movement_dates(at, operation.data(), value.data());
  // business_code_for reads the two characters of the code and no further.
  at = relvex::append_business(
      at, relvex::business_code_for(movement.operation_code().data()));
  const AmountText amount = format_amount(movement.amount());
  const std::string_view currency = movement.currency();
  at = relvex::append_movement_amount(at, amount.chars.data(), amount.size,
                                      currency.data());
  const bool line_feed =
      marks.line_feed || currency.find('\n') != std::string_view::npos;
  if (writer_.commit(static_cast<std::size_t>(at - room), line_feed) != 0) {
    failed_ = true;
    return;
  }
  segment_count_ += 6;
}

void MessageWriter::write_message(const Statement& statement, int reference) {
  segment_count_ = 0;
  const Yymmdd statement_date = yymmdd_of(statement.closing.date_field());
  put(relvex::compose_message_header(text_, reference), 1);
  put(relvex::compose_beginning(text_, view(statement_date)), 1);
  put(relvex::compose_preparation_date(text_, run_date_), 1);
  const std::size_t count = statement.movements.size();
  int line_number = 0;
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    if (i % MOVEMENTS_PER_LINE_GROUP == 0) {
      write_line_group(statement, ++line_number);
    }
    if (i < count) {
      write_movement(statement.movements[i], static_cast<long long>(i) + 1);
    }
  }
  ++segment_count_;  // UNT counts itself
  put(relvex::compose_message_trailer(text_, segment_count_, reference), 0);
}

}  // namespace

std::uint64_t message_segment_count(std::size_t movements) {
  // As write_message writes them: UNH, BGM, DTM+137; per line group LIN,
  // FII, RFF+ADP and four balance segments; six per movement; UNT.
  const std::uint64_t groups =
      movements == 0 ? 1
                     : (movements + MOVEMENTS_PER_LINE_GROUP - 1) /
                           MOVEMENTS_PER_LINE_GROUP;
  return 3 + 7 * groups + 6 * static_cast<std::uint64_t>(movements) + 1;
}

Writability check_writable(const Statement& statement) {
  const std::uint64_t opening_line = statement.opening.line();
  if (!statement.opening.amount().valid || !statement.opening.date().valid) {
    return {Unwritable::ValueDoesNotDecode, opening_line};
  }
  for (const Movement movement : statement.movements) {
    if (!movement.amount().valid || !movement.operation_date().valid ||
        !movement.value_date().valid) {
      return {Unwritable::ValueDoesNotDecode, movement.line()};
    }
  }
  if (!statement.closed) return {Unwritable::NoClosingBalance, opening_line};
  if (!statement.closing.amount().valid || !statement.closing.date().valid) {
    return {Unwritable::ValueDoesNotDecode, statement.closing.line()};
  }
  const std::uint64_t segments =
      message_segment_count(statement.movements.size());
  if (segments > MAX_MESSAGE_SEGMENTS) {
    return {Unwritable::TooManySegments, opening_line, segments};
  }
  return {Unwritable::None, 0, segments};
}

bool statement_is_writable(const Statement& statement) {
  return check_writable(statement).cause == Unwritable::None;
}

std::string_view finsta_charset_name(FinstaCharset charset) {
  switch (charset) {
    case FinstaCharset::Unoa: return "UNOA";
    case FinstaCharset::Unob: return "UNOB";
    case FinstaCharset::Unoc: return "UNOC";
  }
  return "UNOA";
}

bool in_finsta_charset(char byte, FinstaCharset charset) {
  const auto c = static_cast<unsigned char>(byte);
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The signs of level A; level B adds no sign, only the lower case.
  constexpr std::string_view SIGNS = " .,-()/='+:?!\"%&*;<>";
  if (SIGNS.find(byte) != std::string_view::npos) return true;
  if (charset == FinstaCharset::Unoa) return false;
  if (c >= 'a' && c <= 'z') return true;
  if (charset == FinstaCharset::Unob) return false;
  // Latin-1's graphic characters; its controls 0x80-0x9F are none. The
  // ASCII signs that neither level names (#, $, @, [, \, ], ^, _, `, {, |, }
  // and ~) are in ISO 8859-1, which UNOC declares.
  return (c >= 0x20 && c <= 0x7E) || c >= 0xA0;
}

CharsetOverflow charset_overflow(const Statement& statement,
                                 FinstaCharset charset) {
  CharsetOverflow overflow;
  const auto measure = [&](const Record& record, relvex::FieldPlace place,
                           std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (in_finsta_charset(text[i], charset)) continue;
      if (overflow.bytes++ == 0) {
        overflow.line = record.line();
        overflow.position = place.offset + i + 1;
        overflow.first = static_cast<unsigned char>(text[i]);
      }
    }
  };
  const Balance& account = statement.opening;
  measure(account, places::BANK_CODE, account.bank_code());
  measure(account, places::BRANCH_CODE, account.branch_code());
  measure(account, places::CURRENCY, account.currency());
  measure(account, places::ACCOUNT_NUMBER, account.account_number());
  for (const Movement movement : statement.movements) {
    measure(movement, places::CURRENCY, movement.currency());
    // The label goes into RFF without its trailing spaces.
    measure(movement, places::LABEL, trim_trailing_spaces(movement.label()));
  }
  return overflow;
}

Status write_finsta(const StatementFile& file,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer, FinstaReport* report,
                    FinstaCharset charset) {
  *report = FinstaReport{};
  std::vector<const Statement*> written;
  for (std::size_t i = 0; i < file.statements.size(); ++i) {
    if (statement_is_writable(file.statements[i])) {
      written.push_back(&file.statements[i]);
    } else {
      report->left_out.push_back(i);
    }
  }
  if (written.empty()) return Status::nothing_to_write;
  if (write_finsta(written, timestamp, writer, charset) != Status::ok) {
    return Status::write_failed;
  }
  for (const Statement* statement : written) {
    report->movements += statement->movements.size();
  }
  report->messages = static_cast<int>(written.size());
  return Status::ok;
}

Status write_finsta(std::span<const Statement* const> statements,
                    const relvex::Timestamp& timestamp,
                    relvex::SegmentWriter& writer, FinstaCharset charset) {
  if (statements.empty()) return Status::nothing_to_write;
  const std::string_view time(timestamp.data(), 14);
  const Yymmdd interchange_date =
      yymmdd_of(statements.front()->closing.date_field());
  MessageWriter message(writer, timestamp);
  message.put(relvex::compose_interchange_header(
                  message.text(), time.substr(2, 6), time.substr(8, 4),
                  view(interchange_date), finsta_charset_name(charset)),
              0);
  int reference = 0;
  for (const Statement* statement : statements) {
    message.write_message(*statement, ++reference);
  }
  message.put(relvex::compose_interchange_trailer(message.text(), reference,
                                                  view(interchange_date)),
              0);
  if (message.failed() || writer.flush() != 0) return Status::write_failed;
  return Status::ok;
}

namespace {

// Why a statement is left out, in the words of the finding that made it so.
std::string left_out_reason(const StatementFile& file, const Writability& w) {
  switch (w.cause) {
    case Unwritable::None: break;
    case Unwritable::NoClosingBalance: return "it has no closing balance (07)";
    case Unwritable::ValueDoesNotDecode:
      return error_at(file, w.line, "a value does not decode");
    case Unwritable::TooManySegments:
      return "its message would count " + std::to_string(w.segments) +
             " segments; UNT counts at most " +
             std::to_string(MAX_MESSAGE_SEGMENTS);
  }
  return {};
}

// "statement N holds K bytes outside UNOA (first 0xNN at position P);
// written as they are", at the line of the first.
Finding charset_note(std::size_t number, FinstaCharset charset,
                     const CharsetOverflow& overflow) {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  const std::string first = {'0', 'x', HEX[overflow.first >> 4],
                             HEX[overflow.first & 0xF]};
  return {overflow.line, Severity::Warning,
          "statement " + std::to_string(number) + " holds " +
              counted(overflow.bytes, "byte") + " outside " +
              std::string(finsta_charset_name(charset)) + " (first " + first +
              " at position " + std::to_string(overflow.position) +
              "); written as they are"};
}

std::tm tm_of(const RunTime& now) {
  std::tm time{};
  time.tm_year = now.year - 1900;
  time.tm_mon = now.month - 1;
  time.tm_mday = now.day;
  time.tm_hour = now.hour;
  time.tm_min = now.minute;
  time.tm_sec = now.second;
  return time;
}

class FinstaFormat final : public Format {
 public:
  explicit FinstaFormat(const FinstaFormatOptions& options)
      : options_(options) {}

  FormatTraits traits() const override { return {"finsta", true, false, true}; }

  std::string check_run(const ExportContext& context,
                        std::size_t statements) override {
    (void)statements;
    if (!relvex::format_timestamp(tm_of(context.now), timestamp_)) {
      return "the clock's year has not four digits";
    }
    return {};
  }

  Verdict check(const ExportStatement& entry, std::span<const ExportFile> files,
                const ExportContext& context) override {
    (void)context;
    Verdict verdict;
    const Writability w = check_writable(*entry.statement);
    if (w.cause == Unwritable::None) {
      const CharsetOverflow overflow =
          charset_overflow(*entry.statement, options_.charset);
      if (overflow.bytes > 0) {
        verdict.note = charset_note(entry.number, options_.charset, overflow);
      }
      return verdict;
    }
    verdict.writable = false;
    verdict.line = w.line;
    verdict.reason = left_out_reason(*files[entry.file].file, w);
    // The other causes are error findings of the reader already.
    if (w.cause == Unwritable::TooManySegments) {
      verdict.refusal = "statement " + std::to_string(entry.number) +
                        " cannot be written: " + verdict.reason;
    }
    return verdict;
  }

  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    (void)context;
    std::vector<const Statement*> statements;
    statements.reserve(input.statements.size());
    for (const ExportStatement& entry : input.statements) {
      statements.push_back(entry.statement);
    }
    relvex::SegmentWriter writer(&out);
    return write_finsta(statements, timestamp_, writer, options_.charset) ==
                   Status::ok
               ? Status::ok
               : Status::write_failed;
  }

 private:
  FinstaFormatOptions options_;
  relvex::Timestamp timestamp_{};  // of the run, set by check_run
};

}  // namespace

FormatPtr make_finsta_format(const FinstaFormatOptions& options) {
  return std::make_unique<FinstaFormat>(options);
}

}  // namespace afb120
