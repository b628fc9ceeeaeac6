// The one reader behind every subcommand: framing, records, statements and
// every finding that `afb120 check` reports.
#include <algorithm>
#include <cstdio>

#include "input/afb_values.h"
#include "input/layouts.h"
#include "toolkit/framing.h"
#include "toolkit/reconcile.h"
#include "toolkit/statement.h"

namespace afb120 {
namespace {

constexpr std::int32_t SELECTOR_BALANCE = 1;
constexpr std::int32_t SELECTOR_MOVEMENT = 4;
constexpr std::int32_t SELECTOR_COMPLEMENT = 5;

// Field numbers that every layout shares.
constexpr std::int32_t FIELD_BANK_CODE = 2;
constexpr std::int32_t FIELD_BRANCH_CODE = 4;
constexpr std::int32_t FIELD_CURRENCY = 5;
constexpr std::int32_t FIELD_DECIMALS = 6;
constexpr std::int32_t FIELD_ACCOUNT_NUMBER = 8;
constexpr std::int32_t MOVEMENT_ENTRY_NUMBER = 15;

// A field of a 120-character record, placed by its layout table.
std::string_view field(std::string_view record, std::int32_t selector,
                       std::int32_t number) {
  const relvex::FieldDef& def =
      relvex::layout_for(selector)[static_cast<std::size_t>(number)];
  return record.substr(static_cast<std::size_t>(def.start - 1),
                       static_cast<std::size_t>(def.length));
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

class Reader {
 public:
  explicit Reader(StatementFile& file) : file_(file) {}

  void take(FramedRecord&& framed);
  void finish();

 private:
  void add(std::uint64_t line, Severity severity, std::string message) {
    file_.findings.push_back({line, severity, std::move(message)});
  }
  static RecordHeader header_of(FramedRecord&& framed);
  void check_amount(const RecordHeader& header, std::string_view amount_field);
  Date checked_date(const RecordHeader& header, std::string_view field_text,
                    std::string_view what);
  void check_printable(const RecordHeader& header, std::string_view text,
                       std::string_view what, std::int32_t start);
  void check_same_account(const RecordHeader& header);
  Balance balance_of(RecordHeader&& header);
  void take_opening(RecordHeader&& header);
  void take_movement(RecordHeader&& header);
  void take_complement(RecordHeader&& header);
  void take_closing(RecordHeader&& header);
  void check_reconciliation(const Statement& statement);

  StatementFile& file_;
  bool open_ = false;  // a statement's 01 came, its 07 not yet
};

RecordHeader Reader::header_of(FramedRecord&& framed) {
  RecordHeader header;
  header.line = framed.line;
  header.record = std::move(framed.record);
  const std::string_view record = header.record;
  header.code = std::string(record.substr(0, 2));
  header.bank_code = field(record, SELECTOR_BALANCE, FIELD_BANK_CODE);
  header.branch_code = field(record, SELECTOR_BALANCE, FIELD_BRANCH_CODE);
  header.currency = field(record, SELECTOR_BALANCE, FIELD_CURRENCY);
  header.decimals_field = field(record, SELECTOR_BALANCE, FIELD_DECIMALS)[0];
  header.account_number = field(record, SELECTOR_BALANCE, FIELD_ACCOUNT_NUMBER);
  return header;
}

void Reader::check_amount(const RecordHeader& header,
                          std::string_view amount_field) {
  if (!relvex::afb_amount_is_well_formed(amount_field.data())) {
    add(header.line, Severity::Error,
        "malformed amount " + quoted(amount_field));
  }
  const char decimals = header.decimals_field;
  if (decimals < '0' || decimals > '9') {
    add(header.line, Severity::Error,
        "number of decimals " + quoted(std::string_view(&decimals, 1)) +
            " is not a digit");
  }
}

Date Reader::checked_date(const RecordHeader& header,
                          std::string_view field_text, std::string_view what) {
  const Date date = decode_date(field_text);
  if (!date.valid) {
    add(header.line, Severity::Error,
        std::string(what) + " " + quoted(field_text) +
            " is not a calendar date (DDMMYY)");
  }
  return date;
}

void Reader::check_printable(const RecordHeader& header, std::string_view text,
                             std::string_view what, std::int32_t start) {
  std::size_t count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte <= 0x7e) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return;
  char detail[96];
  std::snprintf(detail, sizeof detail,
                " holds %zu byte%s outside printable ASCII (first 0x%02X at "
                "position %zu)",
                count, count == 1 ? "" : "s",
                static_cast<unsigned>(static_cast<unsigned char>(text[first])),
                static_cast<std::size_t>(start) + first);
  add(header.line, Severity::Warning, std::string(what) + detail);
}

// Every record of a statement belongs to the account of its opening balance.
void Reader::check_same_account(const RecordHeader& header) {
  const RecordHeader& opening = file_.statements.back().opening.header;
  struct Compared {
    std::string_view name;
    const std::string& value;
    const std::string& expected;
    Severity severity;
    bool amount_only;  // says something only of a record with an amount
  };
  const std::string decimals(1, header.decimals_field);
  const std::string opening_decimals(1, opening.decimals_field);
  const Compared compared[] = {
      {"account number", header.account_number, opening.account_number,
       Severity::Error, false},
      {"currency", header.currency, opening.currency, Severity::Error, false},
      {"number of decimals", decimals, opening_decimals, Severity::Error, true},
      {"bank code", header.bank_code, opening.bank_code, Severity::Warning,
       false},
      {"branch code", header.branch_code, opening.branch_code,
       Severity::Warning, false},
  };
  // A complement carries no amount: its decimals field says nothing.
  const bool complement = header.code == "05";
  for (const Compared& c : compared) {
    if (c.value == c.expected || (complement && c.amount_only)) continue;
    add(header.line, c.severity,
        std::string(c.name) + " " + quoted(c.value) +
            " differs from the statement's " + quoted(c.expected));
  }
}

Balance Reader::balance_of(RecordHeader&& taken) {
  Balance balance;
  balance.header = std::move(taken);
  const RecordHeader& header = balance.header;
  const std::string_view record = header.record;
  const std::string_view amount =
      field(record, SELECTOR_BALANCE, relvex::BALANCE_AMOUNT);
  check_amount(header, amount);
  balance.amount = decode_amount(amount, header.decimals_field);
  balance.date = checked_date(
      header, field(record, SELECTOR_BALANCE, relvex::BALANCE_DATE),
      "balance date");
  return balance;
}

void Reader::take_opening(RecordHeader&& header) {
  if (open_) {
    add(header.line, Severity::Error,
        "opening balance (01) inside a statement: the statement opened at "
        "line " +
            std::to_string(file_.statements.back().opening.header.line) +
            " has no closing balance (07)");
  }
  Statement statement;
  statement.opening = balance_of(std::move(header));
  file_.statements.push_back(std::move(statement));
  open_ = true;
}

void Reader::take_movement(RecordHeader&& taken) {
  const RecordHeader& header = taken;
  if (!open_) {
    add(header.line, Severity::Error,
        "movement (04) outside a statement: no opening balance (01) before "
        "it");
    return;
  }
  check_same_account(header);
  Movement movement;
  movement.header = std::move(taken);
  const RecordHeader& kept = movement.header;
  const std::string_view record = kept.record;
  auto take = [&](std::int32_t number) {
    return std::string(field(record, SELECTOR_MOVEMENT, number));
  };
  movement.operation_code = take(relvex::MOVEMENT_OPERATION_CODE);
  movement.operation_date = checked_date(
      kept, take(relvex::MOVEMENT_OPERATION_DATE), "operation date");
  movement.value_date =
      checked_date(kept, take(relvex::MOVEMENT_VALUE_DATE), "value date");
  movement.label = take(relvex::MOVEMENT_LABEL);
  check_printable(kept, movement.label, "label", 49);
  movement.entry_number = take(MOVEMENT_ENTRY_NUMBER);
  movement.reference = take(relvex::MOVEMENT_REFERENCE);
  const std::string amount = take(relvex::MOVEMENT_AMOUNT);
  check_amount(kept, amount);
  movement.amount = decode_amount(amount, kept.decimals_field);
  file_.statements.back().movements.push_back(std::move(movement));
}

void Reader::take_complement(RecordHeader&& taken) {
  const RecordHeader& header = taken;
  if (!open_ || file_.statements.back().movements.empty()) {
    add(header.line, Severity::Error,
        "complement (05) with no movement (04) before it");
    return;
  }
  check_same_account(header);
  Complement complement;
  complement.header = std::move(taken);
  const RecordHeader& kept = complement.header;
  const std::string_view record = kept.record;
  complement.qualifier =
      field(record, SELECTOR_COMPLEMENT, relvex::COMPLEMENT_QUALIFIER);
  complement.text = field(record, SELECTOR_COMPLEMENT, relvex::COMPLEMENT_TEXT);
  if (!is_cfonb_qualifier(complement.qualifier)) {
    add(kept.line, Severity::Warning,
        "complement qualifier " + quoted(complement.qualifier) +
            " is not a CFONB qualifier");
  }
  check_printable(kept, complement.text, "complement", 49);
  file_.statements.back().movements.back().complements.push_back(
      std::move(complement));
}

void Reader::take_closing(RecordHeader&& header) {
  if (!open_) {
    add(header.line, Severity::Error,
        "closing balance (07) outside a statement: no opening balance (01) "
        "before it");
    return;
  }
  check_same_account(header);
  Statement& statement = file_.statements.back();
  statement.closing = balance_of(std::move(header));
  statement.closed = true;
  open_ = false;
  check_reconciliation(statement);
}

void Reader::check_reconciliation(const Statement& statement) {
  const Reconciliation result = reconcile(statement);
  const std::uint64_t line = statement.closing.header.line;
  if (result.computable) {
    if (result.balanced) return;
    add(line, Severity::Error,
        "statement does not reconcile: opening " + amount_text(result.opening) +
            " plus movements " + amount_text(result.movements) + " makes " +
            amount_text(result.expected) + ", closing balance is " +
            amount_text(result.closing) + " (difference " +
            amount_text(result.difference) + ")");
    return;
  }
  // Figures that decode, all of the same decimals, and still no result: the
  // sums left the exact range.
  const int decimals = statement.opening.amount.decimals;
  auto usable = [decimals](const Amount& amount) {
    return amount.valid && amount.decimals == decimals;
  };
  if (usable(statement.opening.amount) && usable(statement.closing.amount) &&
      std::all_of(statement.movements.begin(), statement.movements.end(),
                  [&](const Movement& m) { return usable(m.amount); })) {
    add(line, Severity::Error,
        "statement cannot be reconciled: its totals exceed the exact 64-bit "
        "range");
  }
}

void Reader::take(FramedRecord&& framed) {
  RecordHeader header = header_of(std::move(framed));
  if (header.code == "01") {
    take_opening(std::move(header));
  } else if (header.code == "04") {
    take_movement(std::move(header));
  } else if (header.code == "05") {
    take_complement(std::move(header));
  } else if (header.code == "07") {
    take_closing(std::move(header));
  } else {
    add(header.line, Severity::Error,
        "unknown record code " + quoted(header.code));
  }
}

void Reader::finish() {
  if (open_) {
    add(file_.statements.back().opening.header.line, Severity::Error,
        "the statement opened here has no closing balance (07) before the "
        "end of the file");
  }
}

}  // namespace

StatementFile read_statement_file(std::string_view bytes) {
  FramedFile framed = frame_records(bytes);
  StatementFile file;
  file.framing = framed.framing;
  file.findings = std::move(framed.findings);
  Reader reader(file);
  for (FramedRecord& record : framed.records) reader.take(std::move(record));
  reader.finish();
  if (file.framing != Framing::Unknown && file.statements.empty()) {
    file.findings.push_back(
        {0, Severity::Error, "no statement (01 ... 07) in the file"});
  }
  std::stable_sort(
      file.findings.begin(), file.findings.end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return file;
}

}  // namespace afb120
