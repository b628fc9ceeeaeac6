// SPDX-License-Identifier: MIT
// The views of the statement model: every field through its layout table.
#include "toolkit/statement.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "input/layouts.h"
#include "toolkit/line_cut.h"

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

constexpr std::size_t RECORD_LENGTH = relvex::AFB_RECORD_LENGTH;

bool is_taken(const char* record) {
  if (record[CODE.offset] != '0') return false;
  const char second = record[CODE.offset + 1];
  return second == '1' || second == '4' || second == '5' || second == '7';
}
static_assert(CODE.length == 2);

}  // namespace

// The same cut as the framer's (frame_each), one line at a time.
const char* RecordIndex::step(RecordPlace& place) const {
  if (place.at >= records_end) return nullptr;
  const char* const data = bytes.data();
  const std::size_t start = place.at;
  if (framing == Framing::Raw) {
    place.at += RECORD_LENGTH;
    ++place.line;
    return data + start;
  }
  // Nearly every line is a whole record and its line end, cut as the
  // framer cut it (a line feed inside the 120 bytes ends the line there).
  if (const std::size_t ending = whole_record_line_end(
          data, start, records_end, framing == Framing::CrLf);
      ending != 0) {
    place.at = start + RECORD_LENGTH + ending;
    ++place.line;
    return data + start;
  }
  const void* found = std::memchr(data + start, '\n', records_end - start);
  const bool ended = found != nullptr;
  const std::size_t end =
      ended ? static_cast<std::size_t>(static_cast<const char*>(found) - data)
            : records_end;
  std::string_view text(data + start, end - start);
  const bool has_cr = !text.empty() && text.back() == '\r';
  if (has_cr && (ended || framing == Framing::CrLf)) text.remove_suffix(1);
  place.at = ended ? end + 1 : records_end;
  ++place.line;
  if (text.size() > RECORD_LENGTH || is_blank(text)) return nullptr;
  if (text.size() == RECORD_LENGTH) return text.data();
  const auto padded_line =
      std::lower_bound(padded_at.begin(), padded_at.end(), start);
  if (padded_line == padded_at.end() || *padded_line != start) return nullptr;
  return padded[static_cast<std::size_t>(padded_line - padded_at.begin())]
      .data();
}

const char* RecordIndex::walk_to_taken(RecordPlace& place,
                                       RecordPlace* found) const {
  if (framing == Framing::Raw) {
    const char* const data = bytes.data();
    while (place.at < records_end) {
      const RecordPlace at = place;
      place.at += RECORD_LENGTH;
      ++place.line;
      if (is_taken(data + at.at)) {
        *found = at;
        return data + at.at;
      }
    }
    return nullptr;
  }
  while (place.at < records_end) {
    const RecordPlace at = place;
    const char* record = step(place);
    if (record != nullptr && is_taken(record)) {
      *found = at;
      return record;
    }
  }
  return nullptr;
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

Complement ComplementList::walk_to(std::size_t i) const {
  if (last_ == SIZE_MAX || i < last_) {
    last_ = SIZE_MAX;
    last_after_ = after_;
  }
  // Every record taken between the movement and the next non-complement is
  // one of its complements.
  while (last_ != i) {
    last_text_ = index_->next_taken(last_after_, &last_at_);
    last_ = last_ == SIZE_MAX ? 0 : last_ + 1;
  }
  return {last_text_, index_->shown_line(last_at_.line), &index_->supplied};
}

ComplementList Movement::walk_complements() const {
  if (index_ == nullptr) return {};
  RecordPlace place = after_;
  RecordPlace found;
  std::size_t count = 0;
  for (const char* record = index_->next_taken(place, &found);
       record != nullptr && record[CODE.offset] == '0' &&
       record[CODE.offset + 1] == '5';
       record = index_->next_taken(place, &found)) {
    ++count;
  }
  return {index_, after_, count};
}

Movement MovementList::walk_to(std::size_t i) const {
  if (i == last_) return last_movement_;
  RecordPlace place;
  std::size_t from = 0;  // the movement at place, in this list
  if (last_ != SIZE_MAX && i > last_ &&
      i - last_ <= RecordIndex::MOVEMENT_STRIDE) {
    place = last_movement_.packed_ ? last_movement_.past_complements()
                                   : last_movement_.after();
    from = last_ + 1;
  } else {
    // The nearest known place at or before movement i: the list's first, or
    // a movement of the index's stride.
    const std::size_t number = first_ + i;
    const std::size_t stride = number / RecordIndex::MOVEMENT_STRIDE;
    const std::size_t strided = stride * RecordIndex::MOVEMENT_STRIDE;
    if (strided > first_) {
      place = index_->movement_places[stride];
      from = strided - first_;
    } else {
      place = place_;
    }
  }
  RecordPlace found;
  const char* record = nullptr;
  for (;;) {
    record = index_->next_taken(place, &found);
    // None where the reader took one: the file shrank to zeros since.
    if (record == nullptr) return {};
    if (record[CODE.offset] != '0' || record[CODE.offset + 1] != '4') continue;
    if (from == i) break;
    ++from;
  }
  last_ = i;
  last_movement_ =
      Movement(index_, record, index_->shown_line(found.line), place);
  last_movement_.learn_complements();
  return last_movement_;
}

}  // namespace afb120
