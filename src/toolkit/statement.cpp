// The views of the statement model: every field through its layout table.
#include "toolkit/statement.h"

#include <sys/stat.h>

#include <algorithm>

#include "input/layouts.h"

namespace afb120 {
namespace {

using places::CODE;
using relvex::field_place;
using relvex::FieldPlace;

// The shared fields must indeed lie alike in every layout.
constexpr bool lies_alike(FieldPlace place, std::int32_t balance_field,
                          std::int32_t movement_field,
                          std::int32_t complement_field) {
  const FieldPlace in[] = {field_place(relvex::LAYOUT_01, balance_field),
                           field_place(relvex::LAYOUT_07, balance_field),
                           field_place(relvex::LAYOUT_04, movement_field),
                           field_place(relvex::LAYOUT_05, complement_field)};
  for (const FieldPlace& other : in) {
    if (other.offset != place.offset || other.length != place.length) {
      return false;
    }
  }
  return true;
}
// The header fields are numbered alike in every layout; so is the code.
static_assert(lies_alike(CODE, relvex::RECORD_CODE, relvex::RECORD_CODE,
                         relvex::RECORD_CODE));
static_assert(lies_alike(places::BANK_CODE, relvex::BALANCE_BANK_CODE,
                         relvex::BALANCE_BANK_CODE, relvex::BALANCE_BANK_CODE));
static_assert(lies_alike(places::BRANCH_CODE, relvex::BALANCE_BRANCH_CODE,
                         relvex::BALANCE_BRANCH_CODE,
                         relvex::BALANCE_BRANCH_CODE));
static_assert(lies_alike(places::CURRENCY, relvex::BALANCE_CURRENCY,
                         relvex::MOVEMENT_CURRENCY, relvex::BALANCE_CURRENCY));
static_assert(lies_alike(places::DECIMALS, relvex::BALANCE_DECIMALS,
                         relvex::MOVEMENT_DECIMALS, relvex::BALANCE_DECIMALS));
static_assert(lies_alike(places::ACCOUNT_NUMBER, relvex::BALANCE_ACCOUNT_NUMBER,
                         relvex::BALANCE_ACCOUNT_NUMBER,
                         relvex::BALANCE_ACCOUNT_NUMBER));

bool is_complement(const char* record) {
  const std::string_view code(record + CODE.offset, CODE.length);
  return code == "05";
}

}  // namespace

std::uint64_t RecordIndex::line_after_jumps(std::size_t record) const {
  const auto after = std::upper_bound(
      jumps.begin(), jumps.end(), record,
      [](std::size_t at, const LineJump& jump) { return at < jump.at; });
  if (after == jumps.begin()) return record + 1;
  const LineJump& jump = *(after - 1);
  return jump.line + (record - jump.at);
}

bool RecordIndex::shrank() const {
  if (loaded_file == nullptr) return false;
  if (relvex::recfile_vanished(loaded_file.get())) return true;
  // A file loaded from its descriptor keeps that one; by path, the one
  // opened again.
  const int watched =
      loaded_file->source_fd >= 0 ? loaded_file->source_fd : source.get();
  struct stat status {};
  return watched >= 0 && ::fstat(watched, &status) == 0 &&
         static_cast<std::uint64_t>(status.st_size) < loaded_file->file_size;
}

bool input_shrank(const StatementFile& file) {
  return file.records != nullptr && file.records->shrank();
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

Complement ComplementList::operator[](std::size_t i) const {
  const std::size_t record = first_ + i;
  return {index_->records[record], index_->line_of(record), &index_->supplied};
}

Movement::Movement(const RecordIndex* index, std::size_t record)
    : Record(index->records[record], index->line_of(record), &index->supplied),
      index_(index),
      record_(record) {}

ComplementList Movement::complements() const {
  if (index_ == nullptr) return {};
  const std::size_t first = record_ + 1;
  std::size_t end = first;
  while (end < index_->records.size() && is_complement(index_->records[end])) {
    ++end;
  }
  return {index_, first, end - first};
}

}  // namespace afb120
