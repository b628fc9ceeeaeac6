// SPDX-License-Identifier: MIT
// The one reader behind every subcommand: framing, records, statements and
// every finding that `afb120 check` reports. Records are checked in place
// and indexed; nothing of them is copied.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "input/afb_values.h"
#include "input/layouts.h"
#include "toolkit/finding_list.h"
#include "toolkit/framing.h"
#include "toolkit/reconcile.h"
#include "toolkit/statement.h"
#include "toolkit/statement_checks.h"

namespace afb120 {
namespace {

using relvex::field_place;
using relvex::FieldPlace;

constexpr FieldPlace LABEL =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_LABEL);
constexpr FieldPlace COMPLEMENT_TEXT =
    field_place(relvex::LAYOUT_05, relvex::COMPLEMENT_TEXT);

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

DayKey day_of(const Date& date) {
  return date.valid ? day_key(date.year, date.month, date.day) : 0;
}

class Reader : public RecordSink {
 public:
  Reader(StatementFile& file, RecordIndex& index)
      : file_(file), index_(index), findings_(file.findings, file.left_out) {}

  bool take_record(const char* record, RecordPlace place) override;
  void take_finding(FindingKind kind, std::uint64_t line, Severity severity,
                    ComposeMessage compose) override {
    findings_.report(kind, line, severity, compose);
  }
  // Blank lines are told once for the whole file.
  void take_blank_line(std::uint64_t line) override {
    aggregator_.add(RepeatedKind::blank_line, 0, line,
                    [] { return std::string("blank line skipped"); });
  }
  void take_left_out(FindingKind kind, std::uint64_t line,
                     ComposeMessage compose) override {
    findings_.leave_out(kind, line, compose);
  }
  // Adds the findings that only the whole file tells, then the lines that
  // count those not kept.
  void finish();

 private:
  void add_warning(CheckWarning&& warning) {
    findings_.add(warning.kind, {warning.line, Severity::Warning,
                                 std::move(warning.message)});
  }

  void add(FindingKind kind, std::uint64_t line, Severity severity,
           ComposeMessage compose) {
    findings_.report(kind, line, severity, compose);
  }
  // A record that belongs to no statement: an error, and a mark in show.
  void leave_out(FindingKind kind, std::uint64_t line, ComposeMessage compose) {
    findings_.leave_out(kind, line, compose);
  }
  std::size_t statement_index() const { return file_.statements.size() - 1; }
  void check_amount(const Record& record, std::string_view amount_field);
  void check_date(const Record& record, std::string_view field_text,
                  FindingKind kind, std::string_view what);
  void tell_bad_date(const Record& record, std::string_view field_text,
                     FindingKind kind, std::string_view what);
  // Every record goes through the checks below: each settles the common
  // case, a record that gives nothing to report, inline, and leaves the rest
  // to its tell_ function.
  void check_printable(const Record& record, std::string_view text,
                       FindingKind kind, std::string_view what,
                       std::size_t start) {
    if (!is_printable_ascii(text)) {
      tell_unprintable(record, text, kind, what, start);
    }
  }
  void tell_unprintable(const Record& record, std::string_view text,
                        FindingKind kind, std::string_view what,
                        std::size_t start);
  void check_same_account(const Record& record);
  void tell_other_account(const Record& record);
  void check_blank_fields(const Record& record, bool has_amount) {
    // The first byte settles it for nearly every record.
    const char* const text = record.record().data();
    if (text[places::CURRENCY.offset] != ' ' &&
        (!has_amount || text[places::DECIMALS.offset] != ' ')) {
      return;
    }
    tell_blank_fields(record, has_amount);
  }
  void tell_blank_fields(const Record& record, bool has_amount);
  void check_complement_header(const Record& complement);
  // Sets the open statement's movements, counted as they came.
  void settle_movements();
  void check_across_statements();
  void check_balance(const Balance& balance);
  void take_opening(const Record& record);
  void take_movement(const Record& record, RecordPlace place);
  void take_complement(const Record& record);
  void take_closing(const Record& record);
  void check_reconciliation(const Statement& statement);

  StatementFile& file_;
  RecordIndex& index_;
  bool open_ = false;          // a statement's 01 came, its 07 not yet
  bool taken_ = false;         // the record in hand was taken into a statement
  std::size_t movements_ = 0;  // taken so far in the file
  // The open statement's first movement: its number and place, and how many
  // it took so far.
  std::size_t first_movement_ = 0;
  RecordPlace first_place_;
  std::size_t statement_movements_ = 0;
  // What the period check needs of the open statement's movements, counted
  // as they come: the operation dates before its opening date, the first
  // of them, and the latest date. When none lies past the closing date,
  // which nearly always holds, the dates before are all those outside, and
  // nothing need be walked again.
  DayKey opening_day_ = 0;
  PeriodCount before_opening_;
  DayKey latest_day_ = 0;
  // Of each statement: its period count when the reading settled it.
  struct Period {
    PeriodCount count;
    bool known = false;  // false: walk its movements again
  };
  std::vector<Period> periods_;
  const char* last_movement_ = nullptr;  // the open statement's last
  Reconciler reconciler_{Amount{}};      // of the open statement
  FindingList findings_;
  FindingAggregator aggregator_;
};

void Reader::check_amount(const Record& record, std::string_view amount_field) {
  if (!relvex::afb_amount_is_well_formed(amount_field.data())) {
    add(FindingKind::malformed_amount, record.line(), Severity::Error,
        [&] { return "malformed amount " + quoted(amount_field); });
  }
  // A blank field is told once by check_blank_fields.
  const char decimals = record.decimals_field();
  if (decimals != ' ' && (decimals < '0' || decimals > '9')) {
    add(FindingKind::decimals_not_digit, record.line(), Severity::Error, [&] {
      return "number of decimals " + quoted(std::string_view(&decimals, 1)) +
             " is not a digit";
    });
  }
}

void Reader::check_date(const Record& record, std::string_view field_text,
                        FindingKind kind, std::string_view what) {
  if (decode_date(field_text).valid) return;
  tell_bad_date(record, field_text, kind, what);
}

void Reader::tell_bad_date(const Record& record, std::string_view field_text,
                           FindingKind kind, std::string_view what) {
  add(kind, record.line(), Severity::Error, [&] {
    return std::string(what) + " " + quoted(field_text) +
           " is not a calendar date (DDMMYY)";
  });
}

void Reader::tell_unprintable(const Record& record, std::string_view text,
                              FindingKind kind, std::string_view what,
                              std::size_t start) {
  std::size_t count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte <= 0x7e) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return;
  add(kind, record.line(), Severity::Warning, [&] {
    char detail[96];
    std::snprintf(
        detail, sizeof detail,
        " holds %zu byte%s outside printable ASCII (first 0x%02X at "
        "position %zu)",
        count, count == 1 ? "" : "s",
        static_cast<unsigned>(static_cast<unsigned char>(text[first])),
        start + first);
    return std::string(what) + detail;
  });
}

// A field in place in both records, compared at its fixed length, known
// when compiling: a few loads, no call.
template <std::size_t OFFSET, std::size_t LENGTH>
bool same_bytes(const char* a, const char* b) {
  return std::memcmp(a + OFFSET, b + OFFSET, LENGTH) == 0;
}

std::uint64_t word_at(const char* bytes, std::size_t offset) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes + offset, sizeof word);
  return word;
}

// The bits of the bytes from first to last of a word read at offset (the
// byte at offset being the lowest), on a little-endian machine.
constexpr std::uint64_t bytes_mask(std::size_t offset, std::size_t first,
                                   std::size_t last) {
  std::uint64_t mask = 0;
  for (std::size_t at = first; at <= last; ++at) {
    if (at >= offset && at < offset + 8) mask |= 0xFFULL << (8 * (at - offset));
  }
  return mask;
}

// The header fields that every record of a statement repeats: the bank
// code, then the branch code, currency and decimals, side by side, then the
// account number. Compared as four words of both records, every record.
bool same_account_fields(const char* a, const char* b) {
  using namespace places;
  static_assert(BRANCH_CODE.offset + BRANCH_CODE.length == CURRENCY.offset &&
                CURRENCY.offset + CURRENCY.length == DECIMALS.offset &&
                DECIMALS.length == 1 &&
                DECIMALS.offset + 2 == ACCOUNT_NUMBER.offset);
  if constexpr (std::endian::native != std::endian::little) {
    return same_bytes<ACCOUNT_NUMBER.offset, ACCOUNT_NUMBER.length>(a, b) &&
           same_bytes<BRANCH_CODE.offset, BRANCH_CODE.length>(a, b) &&
           same_bytes<CURRENCY.offset, CURRENCY.length>(a, b) &&
           same_bytes<DECIMALS.offset, DECIMALS.length>(a, b) &&
           same_bytes<BANK_CODE.offset, BANK_CODE.length>(a, b);
  } else {
    constexpr std::size_t BANK_AT = 0;
    constexpr std::size_t BRANCH_AT = BRANCH_CODE.offset;  // to 8 bytes on
    constexpr std::size_t DECIMALS_AT = DECIMALS.offset;   // past the gap
    constexpr std::size_t ACCOUNT_END_AT =
        ACCOUNT_NUMBER.offset + ACCOUNT_NUMBER.length - 8;
    static_assert(BRANCH_AT + 8 >= DECIMALS_AT &&
                  DECIMALS_AT + 8 >= ACCOUNT_END_AT &&
                  BANK_CODE.offset + BANK_CODE.length <= 8);
    constexpr std::uint64_t BANK = bytes_mask(
        BANK_AT, BANK_CODE.offset, BANK_CODE.offset + BANK_CODE.length - 1);
    constexpr std::uint64_t AROUND_GAP =
        bytes_mask(DECIMALS_AT, DECIMALS.offset, DECIMALS.offset) |
        bytes_mask(DECIMALS_AT, ACCOUNT_NUMBER.offset, DECIMALS_AT + 7);
    const std::uint64_t differ =
        ((word_at(a, BANK_AT) ^ word_at(b, BANK_AT)) & BANK) |
        (word_at(a, BRANCH_AT) ^ word_at(b, BRANCH_AT)) |
        ((word_at(a, DECIMALS_AT) ^ word_at(b, DECIMALS_AT)) & AROUND_GAP) |
        (word_at(a, ACCOUNT_END_AT) ^ word_at(b, ACCOUNT_END_AT));
    return differ == 0;
  }
}

// Every record of a statement belongs to the account of its opening balance.
void Reader::check_same_account(const Record& record) {
  if (!same_account_fields(record.record().data(),
                           file_.statements.back().opening.record().data())) {
    tell_other_account(record);
  }
}

void Reader::tell_other_account(const Record& record) {
  const Record& opening = file_.statements.back().opening;
  struct Compared {
    FindingKind kind;
    std::string_view name;
    std::string_view value;
    std::string_view expected;
    bool amount_only;  // says something only of a record with an amount
    // A blank field is its own error, on the record that lacks it: the
    // comparison would only repeat it.
    bool blank_told_apart;
  };
  const char decimals = record.decimals_field();
  const char opening_decimals = opening.decimals_field();
  const Compared compared[] = {
      {FindingKind::account_differs, "account number", record.account_number(),
       opening.account_number(), false, false},
      {FindingKind::currency_differs, "currency", record.currency(),
       opening.currency(), false, true},
      {FindingKind::decimals_differ, "number of decimals",
       std::string_view(&decimals, 1), std::string_view(&opening_decimals, 1),
       true, true},
  };
  // A complement carries no amount: its decimals field says nothing.
  const bool complement = record.code() == "05";
  for (const Compared& c : compared) {
    if (c.value == c.expected || (complement && c.amount_only)) continue;
    if (c.blank_told_apart && (is_blank(c.value) || is_blank(c.expected))) {
      continue;
    }
    add(c.kind, record.line(), Severity::Error, [&] {
      return std::string(c.name) + " " + quoted(c.value) +
             " differs from the statement's " + quoted(c.expected);
    });
  }
  // Some banks write another bank or branch code on every record: told
  // once per statement.
  const struct {
    RepeatedKind kind;
    std::string_view name, value, expected;
  } codes[] = {
      {RepeatedKind::bank_code, "bank code", record.bank_code(),
       opening.bank_code()},
      {RepeatedKind::branch_code, "branch code", record.branch_code(),
       opening.branch_code()},
  };
  for (const auto& c : codes) {
    if (c.value == c.expected) continue;
    aggregator_.add(c.kind, statement_index(), record.line(), [&] {
      return std::string(c.name) + " " + quoted(c.value) +
             " differs from the statement's " + quoted(c.expected);
    });
  }
}

void Reader::tell_blank_fields(const Record& record, bool has_amount) {
  const std::string_view currency = record.currency_as_written();
  const bool currency_blank = currency[0] == ' ' && is_blank(currency);
  const bool decimals_blank = has_amount && record.decimals_as_written() == ' ';
  if (!currency_blank && !decimals_blank) return;
  const ReadOptions& supplied = index_.supplied;
  bool currency_missing = false;
  bool decimals_missing = false;
  if (currency_blank && !supplied.currency.empty()) {
    aggregator_.add(RepeatedKind::supplied_currency, statement_index(),
                    record.line(), [&] {
                      return "blank currency taken as " +
                             quoted(supplied.currency) + " (--currency)";
                    });
  } else {
    currency_missing = currency_blank;
  }
  if (decimals_blank && supplied.decimals >= 0) {
    aggregator_.add(
        RepeatedKind::supplied_decimals, statement_index(), record.line(), [&] {
          return "blank number of decimals taken as " +
                 std::to_string(supplied.decimals) + " (--decimals)";
        });
  } else {
    decimals_missing = decimals_blank;
  }
  if (currency_missing && decimals_missing) {
    add(FindingKind::blank_currency_and_decimals, record.line(),
        Severity::Error, [] {
          return std::string(
              "currency and number of decimals are blank (--currency CODE "
              "and --decimals N supply them)");
        });
  } else if (currency_missing) {
    add(FindingKind::blank_currency, record.line(), Severity::Error, [] {
      return std::string("currency is blank (--currency CODE supplies it)");
    });
  } else if (decimals_missing) {
    add(FindingKind::blank_decimals, record.line(), Severity::Error, [] {
      return std::string(
          "number of decimals is blank (--decimals N supplies it)");
    });
  }
}

// A complement repeats its movement's header. A field it leaves blank
// repeats nothing and contradicts nothing. Its bank, branch and account
// cannot differ from its movement's unless one of the two differs from the
// opening balance, which check_same_account reports already: only the date
// and the interbank code are compared here.
void Reader::check_complement_header(const Record& complement) {
  const Record movement(last_movement_, 0);
  // Most complements repeat both fields exactly.
  {
    using namespace places;
    const char* const a = complement.record().data();
    const char* const b = movement.record().data();
    if (same_bytes<OPERATION_DATE.offset, OPERATION_DATE.length>(a, b) &&
        same_bytes<OPERATION_CODE.offset, OPERATION_CODE.length>(a, b)) {
      return;
    }
  }
  // A field left blank repeats nothing: only a written one can differ.
  auto differs = [&](relvex::FieldPlace place) {
    const std::string_view own = complement.field(place);
    return !(own[0] == ' ' && is_blank(own)) &&
           !std::equal(own.begin(), own.end(), movement.field(place).begin());
  };
  if (!differs(places::OPERATION_DATE) && !differs(places::OPERATION_CODE)) {
    return;
  }
  // Counted alone when this statement told one already: nearly every
  // complement of a file whose complements all differ.
  if (aggregator_.add_again(RepeatedKind::complement_header, statement_index(),
                            complement.line())) {
    return;
  }
  const RepeatedHeader of_movement{movement.field(places::OPERATION_DATE),
                                   movement.bank_code(), movement.branch_code(),
                                   movement.account_number(),
                                   movement.field(places::OPERATION_CODE)};
  auto unless_blank = [](std::string_view own, std::string_view other) {
    return is_blank(own) ? other : own;
  };
  RepeatedHeader of_complement = of_movement;
  of_complement.operation_date = unless_blank(
      complement.field(places::OPERATION_DATE), of_movement.operation_date);
  of_complement.interbank_code = unless_blank(
      complement.field(places::OPERATION_CODE), of_movement.interbank_code);
  aggregator_.add(RepeatedKind::complement_header, statement_index(),
                  complement.line(), [&] {
                    return complement_header_difference(of_movement,
                                                        of_complement)
                        .value_or(std::string());
                  });
}

void Reader::check_balance(const Balance& balance) {
  check_amount(balance, balance.amount_field());
  check_date(balance, balance.date_field(), FindingKind::balance_date,
             "balance date");
}

void Reader::take_opening(const Record& record) {
  if (open_) {
    add(FindingKind::opening_inside_statement, record.line(), Severity::Error,
        [&] {
          return "opening balance (01) inside a statement: the statement "
                 "opened at line " +
                 std::to_string(file_.statements.back().opening.line()) +
                 " has no closing balance (07)";
        });
  }
  taken_ = true;
  if (open_) settle_movements();
  Statement statement;
  statement.opening =
      Balance(record.record().data(), record.line(), &index_.supplied);
  statement.movements = MovementList(&index_, movements_, 0, {});
  file_.statements.push_back(statement);
  periods_.emplace_back();
  statement_movements_ = 0;
  opening_day_ = day_of(statement.opening.date());
  before_opening_ = {};
  latest_day_ = 0;
  check_blank_fields(statement.opening, true);
  check_balance(statement.opening);
  reconciler_ = Reconciler(statement.opening.amount());
  open_ = true;
}

void Reader::settle_movements() {
  if (statement_movements_ == 0) return;
  file_.statements.back().movements = MovementList(
      &index_, first_movement_, statement_movements_, first_place_);
}

void Reader::take_movement(const Record& record, RecordPlace place) {
  if (!open_) {
    leave_out(FindingKind::movement_outside_statement, record.line(), [] {
      return std::string(
          "movement (04) outside a statement: no opening balance (01) before "
          "it");
    });
    return;
  }
  check_blank_fields(record, true);
  check_same_account(record);
  taken_ = true;
  const Movement movement(&index_, record.record().data(), record.line(), {});
  const Date operation = movement.operation_date();
  if (!operation.valid) {
    tell_bad_date(movement, movement.operation_date_field(),
                  FindingKind::operation_date, "operation date");
  }
  check_date(movement, movement.value_date_field(), FindingKind::value_date,
             "value date");
  check_printable(movement, movement.label(), FindingKind::label_bytes, "label",
                  LABEL.offset + 1);
  // An amount that decodes is well formed, with a digit for its decimals.
  const Amount amount = movement.amount();
  if (!amount.valid) check_amount(movement, movement.amount_field());
  reconciler_.add(amount);
  if (const DayKey day = day_of(operation); day != 0) {
    if (day < opening_day_ && before_opening_.outside++ == 0) {
      before_opening_.first_line = movement.line();
      before_opening_.first_date = day;
    }
    latest_day_ = std::max(latest_day_, day);
  }
  if (movements_ % RecordIndex::MOVEMENT_STRIDE == 0) {
    index_.movement_places.push_back(place);
  }
  if (statement_movements_ == 0) {
    first_movement_ = movements_;
    first_place_ = place;
  }
  ++movements_;
  ++statement_movements_;
  last_movement_ = record.record().data();
}

void Reader::take_complement(const Record& record) {
  if (!open_ || statement_movements_ == 0) {
    leave_out(FindingKind::complement_without_movement, record.line(), [] {
      return std::string("complement (05) with no movement (04) before it");
    });
    return;
  }
  check_blank_fields(record, false);
  check_same_account(record);
  check_complement_header(record);
  taken_ = true;
  const Complement complement(record.record().data(), record.line());
  if (!is_cfonb_qualifier(complement.qualifier())) {
    add(FindingKind::complement_qualifier, record.line(), Severity::Warning,
        [&] {
          return "complement qualifier " + quoted(complement.qualifier()) +
                 " is not a CFONB qualifier";
        });
  }
  check_printable(complement, complement.text(), FindingKind::complement_bytes,
                  "complement", COMPLEMENT_TEXT.offset + 1);
}

void Reader::take_closing(const Record& record) {
  if (!open_) {
    leave_out(FindingKind::closing_outside_statement, record.line(), [] {
      return std::string(
          "closing balance (07) outside a statement: no opening balance (01) "
          "before it");
    });
    return;
  }
  check_blank_fields(record, true);
  check_same_account(record);
  taken_ = true;
  settle_movements();
  Statement& statement = file_.statements.back();
  statement.closing =
      Balance(record.record().data(), record.line(), &index_.supplied);
  statement.closed = true;
  open_ = false;
  check_balance(statement.closing);
  check_reconciliation(statement);
  // The count of the dates outside the period, when the reading settles it
  // (count_outside_period counts none for a period that does not decode or
  // closes before it opens).
  const DayKey closing_day = day_of(statement.closing.date());
  Period& period = periods_.back();
  if (opening_day_ == 0 || closing_day == 0 || closing_day < opening_day_) {
    period.known = true;
  } else if (latest_day_ <= closing_day) {
    period.count = before_opening_;
    period.known = true;
  }
}

void Reader::check_reconciliation(const Statement& statement) {
  const Amount closing = statement.closing.amount();
  const Reconciliation result = reconciler_.result(closing, true);
  const std::uint64_t line = statement.closing.line();
  if (result.computable) {
    if (result.balanced) return;
    add(FindingKind::not_reconciled, line, Severity::Error, [&] {
      return "statement does not reconcile: opening " +
             amount_text(result.opening) + " plus movements " +
             amount_text(result.movements) + " makes " +
             amount_text(result.expected) + ", closing balance is " +
             amount_text(result.closing) + " (difference " +
             amount_text(result.difference) + ")";
    });
    return;
  }
  // Figures that decode, all of the same decimals, and still no result: the
  // sums left the exact range.
  const Amount opening = statement.opening.amount();
  if (opening.valid && closing.valid && closing.decimals == opening.decimals &&
      reconciler_.all_usable()) {
    add(FindingKind::beyond_exact_range, line, Severity::Error, [] {
      return std::string(
          "statement cannot be reconciled: its totals exceed the exact 64-bit "
          "range");
    });
  }
}

bool Reader::take_record(const char* text, RecordPlace place) {
  const std::uint64_t line = place.line;
  const Record record(text, line, &index_.supplied);
  const std::string_view code = record.code();
  taken_ = false;
  // Told by their two characters, without a comparison of strings.
  const char kind = code[0] == '0' ? code[1] : '\0';
  if (kind == '4') {
    take_movement(record, place);
  } else if (kind == '5') {
    take_complement(record);
  } else if (kind == '1') {
    take_opening(record);
  } else if (kind == '7') {
    take_closing(record);
  } else {
    leave_out(FindingKind::unknown_record_code, line,
              [&] { return "unknown record code " + quoted(code); });
  }
  return taken_;
}

constexpr std::size_t PERIOD_CHUNK = 4096;

// Continuity between one account's statements and the period of each, once
// every statement is known.
void Reader::check_across_statements() {
  std::vector<StatementBounds> bounds;
  std::vector<std::string> accounts;  // what bounds' account fields view
  bounds.reserve(file_.statements.size());
  accounts.reserve(file_.statements.size());
  std::vector<DatedLine> dates;
  for (std::size_t i = 0; i < file_.statements.size(); ++i) {
    const Statement& statement = file_.statements[i];
    const Balance& opening = statement.opening;
    std::string& account = accounts.emplace_back(opening.bank_code());
    account += '/';
    account += opening.branch_code();
    account += '/';
    account += opening.account_number();
    account += '/';
    account += opening.currency();
    StatementBounds& of = bounds.emplace_back();
    of.account = account;
    of.first_line = opening.line();
    of.opening_date = day_of(opening.date());
    const Amount opening_amount = opening.amount();
    of.opening_known = opening_amount.valid;
    of.opening_minor = opening_amount.minor;
    of.decimals = opening_amount.decimals;
    if (!statement.closed) continue;
    of.closing_date = day_of(statement.closing.date());
    const Amount closing_amount = statement.closing.amount();
    of.closing_known =
        closing_amount.valid && closing_amount.decimals == of.decimals;
    of.closing_minor = closing_amount.minor;
    // Counted as the movements came; otherwise a few thousand dates at a
    // time: a statement of millions of movements holds none of them at once.
    PeriodCount count = periods_[i].count;
    auto count_dates = [&]() {
      const PeriodCount part =
          count_outside_period(of.opening_date, of.closing_date, dates);
      if (count.outside == 0)
        count = part;
      else
        count.outside += part.outside;
      dates.clear();
    };
    if (!periods_[i].known) {
      for (const Movement movement : statement.movements) {
        dates.push_back({day_of(movement.operation_date()), movement.line()});
        if (dates.size() == PERIOD_CHUNK) count_dates();
      }
      count_dates();
    }
    if (count.outside > 0) {
      add(FindingKind::outside_period, count.first_line, Severity::Warning,
          [&] {
            return period_count_warning(of.opening_date, of.closing_date, count)
                .value_or(CheckWarning{})
                .message;
          });
    }
  }
  for (CheckWarning& warning :
       check_continuity(bounds, FINDINGS_KEPT_PER_KIND)) {
    add_warning(std::move(warning));
  }
}

void Reader::finish() {
  if (open_) settle_movements();
  if (open_) {
    add(FindingKind::not_closed, file_.statements.back().opening.line(),
        Severity::Error, [] {
          return std::string(
              "the statement opened here has no closing balance (07) before "
              "the end of the file");
        });
  }
  check_across_statements();
  for (CheckWarning& warning : aggregator_.warnings()) {
    add_warning(std::move(warning));
  }
  if (file_.framing != Framing::Unknown && file_.statements.empty()) {
    add(FindingKind::no_statement, 0, Severity::Error,
        [] { return std::string("no statement (01 ... 07) in the file"); });
  }
  findings_.finish();
}

}  // namespace

namespace {

// Reads the bytes that index->bytes views; the file takes the index over.
StatementFile read_index(std::unique_ptr<RecordIndex> index,
                         const ReadOptions& options) {
  index->supplied = options;
  StatementFile file;
  Reader reader(file, *index);
  file.framing = frame_each(*index, reader);
  reader.finish();
  std::stable_sort(
      file.findings.begin(), file.findings.end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  file.records = std::move(index);
  return file;
}

}  // namespace

StatementFile read_statement_file(std::string bytes,
                                  const ReadOptions& options) {
  auto index = std::make_unique<RecordIndex>();
  // Viewed once moved in: a short string's bytes move with it.
  index->owned_bytes = std::move(bytes);
  index->bytes = index->owned_bytes;
  return read_index(std::move(index), options);
}

StatementFile read_statement_file(relvex::RecordFilePtr loaded,
                                  const ReadOptions& options) {
  auto index = std::make_unique<RecordIndex>();
  if (loaded != nullptr && loaded->data != nullptr) {
    index->bytes = std::string_view(
        loaded->data, static_cast<std::size_t>(loaded->file_size));
  }
  index->loaded_file = std::move(loaded);
  const relvex::RecordFile* file = index->loaded_file.get();
  // A mapped file is opened again to watch its size: the path might name
  // another file by now, which tells nothing of the one mapped.
  if (file != nullptr && file->mapped_length != 0) {
    relvex::UniqueFd source(
        ::open(file->file_name.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (source.get() >= 0 && ::fstat(source.get(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_dev) == file->file_device &&
        static_cast<std::uint64_t>(status.st_ino) == file->file_inode) {
      index->source = std::move(source);
    }
  }
  return read_index(std::move(index), options);
}

}  // namespace afb120
