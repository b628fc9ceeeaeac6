// The views of the statement model: every field through its layout table.
#include "toolkit/statement.h"

#include <algorithm>

#include "input/layouts.h"

namespace afb120 {
namespace {

using relvex::field_place;
using relvex::FieldPlace;
using relvex::LAYOUT_01;
using relvex::LAYOUT_04;
using relvex::LAYOUT_05;

// The fields that every layout places alike, read through the 01 table.
constexpr FieldPlace CODE = field_place(LAYOUT_01, relvex::RECORD_CODE);
constexpr FieldPlace BANK_CODE =
    field_place(LAYOUT_01, relvex::BALANCE_BANK_CODE);
constexpr FieldPlace BRANCH_CODE =
    field_place(LAYOUT_01, relvex::BALANCE_BRANCH_CODE);
constexpr FieldPlace CURRENCY =
    field_place(LAYOUT_01, relvex::BALANCE_CURRENCY);
constexpr FieldPlace DECIMALS =
    field_place(LAYOUT_01, relvex::BALANCE_DECIMALS);
constexpr FieldPlace ACCOUNT_NUMBER =
    field_place(LAYOUT_01, relvex::BALANCE_ACCOUNT_NUMBER);
constexpr FieldPlace BALANCE_DATE =
    field_place(LAYOUT_01, relvex::BALANCE_DATE);
constexpr FieldPlace BALANCE_AMOUNT =
    field_place(LAYOUT_01, relvex::BALANCE_AMOUNT);
constexpr FieldPlace OPERATION_CODE =
    field_place(LAYOUT_04, relvex::MOVEMENT_OPERATION_CODE);
constexpr FieldPlace OPERATION_DATE =
    field_place(LAYOUT_04, relvex::MOVEMENT_OPERATION_DATE);
constexpr FieldPlace REJECT_REASON =
    field_place(LAYOUT_04, relvex::MOVEMENT_REJECT_REASON);
constexpr FieldPlace VALUE_DATE =
    field_place(LAYOUT_04, relvex::MOVEMENT_VALUE_DATE);
constexpr FieldPlace LABEL = field_place(LAYOUT_04, relvex::MOVEMENT_LABEL);
constexpr FieldPlace ENTRY_NUMBER =
    field_place(LAYOUT_04, relvex::MOVEMENT_ENTRY_NUMBER);
constexpr FieldPlace MOVEMENT_AMOUNT =
    field_place(LAYOUT_04, relvex::MOVEMENT_AMOUNT);
constexpr FieldPlace REFERENCE =
    field_place(LAYOUT_04, relvex::MOVEMENT_REFERENCE);
constexpr FieldPlace QUALIFIER =
    field_place(LAYOUT_05, relvex::COMPLEMENT_QUALIFIER);
constexpr FieldPlace COMPLEMENT_TEXT =
    field_place(LAYOUT_05, relvex::COMPLEMENT_TEXT);

// The shared fields must indeed lie alike in every layout.
constexpr bool same_place(FieldPlace a, FieldPlace b) {
  return a.offset == b.offset && a.length == b.length;
}
static_assert(
    same_place(CODE, field_place(relvex::LAYOUT_04, 1)) &&
    same_place(CURRENCY, field_place(LAYOUT_04, relvex::MOVEMENT_CURRENCY)) &&
    same_place(DECIMALS, field_place(LAYOUT_04, relvex::MOVEMENT_DECIMALS)) &&
    same_place(ACCOUNT_NUMBER, field_place(LAYOUT_05, 8)) &&
    same_place(BALANCE_DATE,
               field_place(relvex::LAYOUT_07, relvex::BALANCE_DATE)) &&
    same_place(BALANCE_AMOUNT,
               field_place(relvex::LAYOUT_07, relvex::BALANCE_AMOUNT)));

bool is_complement(const char* record) {
  const std::string_view code(record + CODE.offset, CODE.length);
  return code == "05";
}

}  // namespace

std::uint64_t RecordIndex::line_of(std::size_t record) const {
  if (jumps.empty()) return record + 1;
  const auto after = std::upper_bound(
      jumps.begin(), jumps.end(), record,
      [](std::size_t at, const LineJump& jump) { return at < jump.at; });
  if (after == jumps.begin()) return record + 1;
  const LineJump& jump = *(after - 1);
  return jump.line + (record - jump.at);
}

std::string_view Record::code() const { return field(CODE); }
std::string_view Record::bank_code() const { return field(BANK_CODE); }
std::string_view Record::branch_code() const { return field(BRANCH_CODE); }
std::string_view Record::currency() const { return field(CURRENCY); }
char Record::decimals_field() const {
  const std::string_view decimals = field(DECIMALS);
  return decimals.empty() ? ' ' : decimals[0];
}
std::string_view Record::account_number() const {
  return field(ACCOUNT_NUMBER);
}

std::string_view Complement::qualifier() const { return field(QUALIFIER); }
std::string_view Complement::text() const { return field(COMPLEMENT_TEXT); }

Complement ComplementList::operator[](std::size_t i) const {
  const std::size_t record = first_ + i;
  return {index_->records[record], index_->line_of(record)};
}

Movement::Movement(const RecordIndex* index, std::size_t record)
    : Record(index->records[record], index->line_of(record)),
      index_(index),
      record_(record) {}

std::string_view Movement::operation_code() const {
  return field(OPERATION_CODE);
}
Date Movement::operation_date() const {
  return decode_date(field(OPERATION_DATE));
}
std::string_view Movement::operation_date_field() const {
  return field(OPERATION_DATE);
}
std::string_view Movement::reject_reason() const {
  return field(REJECT_REASON);
}
Date Movement::value_date() const { return decode_date(field(VALUE_DATE)); }
std::string_view Movement::value_date_field() const {
  return field(VALUE_DATE);
}
std::string_view Movement::label() const { return field(LABEL); }
std::string_view Movement::entry_number() const { return field(ENTRY_NUMBER); }
std::string_view Movement::amount_field() const {
  return field(MOVEMENT_AMOUNT);
}
Amount Movement::amount() const {
  return decode_amount(field(MOVEMENT_AMOUNT), decimals_field());
}
std::string_view Movement::reference() const { return field(REFERENCE); }

ComplementList Movement::complements() const {
  if (index_ == nullptr) return {};
  const std::size_t first = record_ + 1;
  std::size_t end = first;
  while (end < index_->records.size() && is_complement(index_->records[end])) {
    ++end;
  }
  return {index_, first, end - first};
}

Date Balance::date() const { return decode_date(field(BALANCE_DATE)); }
std::string_view Balance::date_field() const { return field(BALANCE_DATE); }
std::string_view Balance::amount_field() const { return field(BALANCE_AMOUNT); }
Amount Balance::amount() const {
  return decode_amount(field(BALANCE_AMOUNT), decimals_field());
}

}  // namespace afb120
