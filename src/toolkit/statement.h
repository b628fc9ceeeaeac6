// SPDX-License-Identifier: MIT
// The statements of an AFB 120 file as banks really send them: raw records or
// lines, several statements, any number of decimals. The model holds the
// file's bytes once; statements, movements and complements are views into
// them, and every field is read in place through the input library's
// layouts. Amounts are exact integers in minor units, decoded when asked;
// nothing here uses floating point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/layouts.h"
#include "input/recfile.h"
#include "io/output_file.h"

namespace afb120 {

enum class Framing { Raw, Lf, CrLf, Unknown };

// A calendar date from a DDMMYY field; the year is 2000 + YY.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  bool valid = false;  // false: not six digits, or not a real calendar date
};

// An exact amount: value / 10^decimals, value in minor units.
struct Amount {
  std::int64_t minor = 0;
  int decimals = 2;
  bool valid = false;  // false: malformed field or decimals not a digit
  // The sign character says negative. Kept apart from minor so that a zero
  // written with a negative sign ("-0.00") reads back as the bank wrote it.
  bool negative = false;
};

enum class Severity { Warning, Error };

struct Finding {
  std::uint64_t line = 0;  // 0: the file as a whole
  Severity severity = Severity::Error;
  std::string message;
  // How many findings this one stands for: more than one for the line that
  // counts those of a kind past the ones kept ("... and 150 more like
  // this"), which are of its severity.
  std::size_t count = 1;
};

// The amount of a 14-character AFB field read with the number of decimals
// in decimals_field; invalid when either is malformed.
[[nodiscard]] Amount decode_amount(std::string_view field, char decimals_field);

// The same, of the 14 characters at offset in a record's 120, which lie at
// least three characters past its start (as the amounts of 01, 04 and 07).
[[nodiscard]] Amount decode_amount_in_record(const char* record,
                                             std::size_t offset,
                                             char decimals_field);

// The date of a six-character DDMMYY field; invalid when it is not six digits
// or not a real calendar date.
[[nodiscard]] Date decode_date(std::string_view field);

using PaddedRecord = std::array<char, relvex::AFB_RECORD_LENGTH>;

// What the reader supplies where a record leaves a field blank, from the
// command line (--currency, --decimals). Files of some banks leave the
// currency and decimals of their balances blank.
struct ReadOptions {
  std::string currency;  // three letters; empty: none supplied
  int decimals = -1;     // 0 to 9; -1: none supplied
};

// True when the text is spaces only (or empty).
[[nodiscard]] bool is_blank(std::string_view text);

// A place in a file's bytes: where a line (or a raw record) begins, and its
// line (or record) number, from 1.
struct RecordPlace {
  std::size_t at = 0;
  std::uint64_t line = 0;
};

// The bytes of a file, and what the model needs to walk its records again
// as they are asked for: the framing they were cut by, the short lines
// taken (padded), and the place of every MOVEMENT_STRIDE-th movement. Held
// on the heap and never moved, so that the views below stay valid while the
// StatementFile that owns it lives. What it holds beside the bytes grows
// with the short lines taken and by 16 bytes per MOVEMENT_STRIDE movements.
struct RecordIndex {
  static constexpr std::size_t MOVEMENT_STRIDE = 64;

  // The file's bytes, held by one of the two owners below: a string read
  // into the heap, or a loaded record file (a regular file is mapped).
  std::string_view bytes;
  std::string owned_bytes;
  relvex::RecordFilePtr loaded_file;
  // The loaded file kept open, when it is the one its path named: a cut
  // inside the last page it kept reads as zeros without a fault, and only
  // its size then tells. A file loaded by recfile_load_fd has no path to
  // open again: its own descriptor (loaded_file->source_fd) tells instead.
  relvex::UniqueFd source;
  std::deque<PaddedRecord> padded;     // short lines taken, padded with spaces
  std::vector<std::size_t> padded_at;  // where each of them lies in bytes
  // How the bytes were cut: the records lie before records_end (a raw
  // file's trailer lies past it).
  Framing framing = Framing::Unknown;
  std::size_t records_end = 0;
  // Up to uniform_end, from the first record on, every record lies stride
  // bytes after the one before it: a raw file's records, or the lines of a
  // file of lines up to the first that is not a whole record and its line
  // end. The framer moves it on as it cuts, so that it holds while the
  // reader walks what it took so far.
  std::size_t uniform_end = 0;
  std::size_t stride = relvex::AFB_RECORD_LENGTH;
  // The place of movements 0, MOVEMENT_STRIDE, 2 * MOVEMENT_STRIDE, ...,
  // counted in file order over every statement.
  std::vector<RecordPlace> movement_places;
  // What the records' accessors return where a field is blank.
  ReadOptions supplied;
  // The line each record is shown on, by its own line, when the records
  // were made of another document (camt.053: the element's line); empty:
  // their own lines.
  std::vector<std::uint64_t> shown_lines;
  [[nodiscard]] std::uint64_t shown_line(std::uint64_t line) const {
    return line == 0 || line > shown_lines.size() ? line
                                                  : shown_lines[line - 1];
  }

  // The record whose line begins at place, or nullptr where that line holds
  // none that the reader took (a blank line, a line longer than 120, a
  // short line left out) or where the records end; place moves past the
  // line, its line end included, unless the records end there.
  [[nodiscard]] const char* step(RecordPlace& place) const;
  // The next record from place on whose code the reader takes into a
  // statement (01, 04, 05, 07), and its place; nullptr when none remains.
  // place moves past it. Every writer walks each record this way, a few
  // times: within the run of whole records the framer found, each a stride
  // from the last, the walk is settled inline.
  [[nodiscard]] const char* next_taken(RecordPlace& place,
                                       RecordPlace* found) const {
    const char* const data = bytes.data();
    while (place.at < uniform_end) {
      const char* const record = data + place.at;
      const RecordPlace at = place;
      place.at += stride;
      ++place.line;
      const char kind = record[1];
      if (record[0] == '0' &&
          (kind == '1' || kind == '4' || kind == '5' || kind == '7')) {
        *found = at;
        return record;
      }
    }
    return walk_to_taken(place, found);
  }
  // The same, by a walk over the records and lines.
  [[nodiscard]] const char* walk_to_taken(RecordPlace& place,
                                          RecordPlace* found) const;

  // True when the loaded file was cut shorter since it was loaded: pages of
  // its mapping vanished (what was read from them since were zeros), or it
  // is now shorter than the bytes. Always false for bytes read into a string.
  [[nodiscard]] bool shrank() const;
};

// Where the model reads each field, resolved from the layout tables at
// compile time. The fields that every layout places alike are read through
// the 01 table.
namespace places {
using relvex::field_place;
inline constexpr relvex::FieldPlace CODE =
    field_place(relvex::LAYOUT_01, relvex::RECORD_CODE);
inline constexpr relvex::FieldPlace BANK_CODE =
    field_place(relvex::LAYOUT_01, relvex::BALANCE_BANK_CODE);
inline constexpr relvex::FieldPlace BRANCH_CODE =
    field_place(relvex::LAYOUT_01, relvex::BALANCE_BRANCH_CODE);
inline constexpr relvex::FieldPlace CURRENCY =
    field_place(relvex::LAYOUT_01, relvex::BALANCE_CURRENCY);
inline constexpr relvex::FieldPlace DECIMALS =
    field_place(relvex::LAYOUT_01, relvex::BALANCE_DECIMALS);
inline constexpr relvex::FieldPlace ACCOUNT_NUMBER =
    field_place(relvex::LAYOUT_01, relvex::BALANCE_ACCOUNT_NUMBER);
inline constexpr relvex::FieldPlace BALANCE_DATE =
    field_place(relvex::LAYOUT_01, relvex::BALANCE_DATE);
inline constexpr relvex::FieldPlace BALANCE_AMOUNT =
    field_place(relvex::LAYOUT_01, relvex::BALANCE_AMOUNT);
inline constexpr relvex::FieldPlace OPERATION_CODE =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_OPERATION_CODE);
inline constexpr relvex::FieldPlace OPERATION_DATE =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_OPERATION_DATE);
inline constexpr relvex::FieldPlace REJECT_REASON =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_REJECT_REASON);
inline constexpr relvex::FieldPlace VALUE_DATE =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_VALUE_DATE);
inline constexpr relvex::FieldPlace LABEL =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_LABEL);
inline constexpr relvex::FieldPlace ENTRY_NUMBER =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_ENTRY_NUMBER);
inline constexpr relvex::FieldPlace MOVEMENT_AMOUNT =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_AMOUNT);
inline constexpr relvex::FieldPlace REFERENCE =
    field_place(relvex::LAYOUT_04, relvex::MOVEMENT_REFERENCE);
static_assert(MOVEMENT_AMOUNT.offset >= 3 && BALANCE_AMOUNT.offset >= 3);
inline constexpr relvex::FieldPlace QUALIFIER =
    field_place(relvex::LAYOUT_05, relvex::COMPLEMENT_QUALIFIER);
inline constexpr relvex::FieldPlace COMPLEMENT_TEXT =
    field_place(relvex::LAYOUT_05, relvex::COMPLEMENT_TEXT);
}  // namespace places

// One record of the file: its 120 characters and its line (or record
// number), from 1. A default Record is none: empty fields, line 0. The
// currency and the decimals are those supplied (if any) where the record
// leaves them blank; the *_as_written accessors give the record's own.
class Record {
 public:
  Record() = default;
  Record(const char* text, std::uint64_t line,
         const ReadOptions* supplied = nullptr)
      : text_(text), line_(line), supplied_(supplied) {}

  [[nodiscard]] std::uint64_t line() const { return line_; }
  // The 120 characters; empty for no record.
  [[nodiscard]] std::string_view record() const {
    return text_ == nullptr
               ? std::string_view{}
               : std::string_view(text_, relvex::AFB_RECORD_LENGTH);
  }
  // The fields that every layout places alike.
  [[nodiscard]] std::string_view code() const {  // positions 1-2
    return field(places::CODE);
  }
  [[nodiscard]] std::string_view bank_code() const {  // 3-7
    return field(places::BANK_CODE);
  }
  [[nodiscard]] std::string_view branch_code() const {  // 12-16
    return field(places::BRANCH_CODE);
  }
  [[nodiscard]] std::string_view currency() const {  // 17-19
    const std::string_view written = currency_as_written();
    if (supplied_ == nullptr || supplied_->currency.empty() ||
        !is_blank(written)) {
      return written;
    }
    return supplied_->currency;
  }
  [[nodiscard]] std::string_view currency_as_written() const {
    return field(places::CURRENCY);
  }
  [[nodiscard]] char decimals_field() const {  // 20; ' ' for none
    const char written = decimals_as_written();
    if (written != ' ' || supplied_ == nullptr || supplied_->decimals < 0) {
      return written;
    }
    return static_cast<char>('0' + supplied_->decimals);
  }
  [[nodiscard]] char decimals_as_written() const {
    return text_ == nullptr ? ' ' : text_[places::DECIMALS.offset];
  }
  [[nodiscard]] std::string_view account_number() const {  // 22-32
    return field(places::ACCOUNT_NUMBER);
  }

  // A field in place; empty for no record.
  [[nodiscard]] std::string_view field(relvex::FieldPlace place) const {
    return text_ == nullptr
               ? std::string_view{}
               : std::string_view(text_ + place.offset, place.length);
  }

 private:
  const char* text_ = nullptr;
  std::uint64_t line_ = 0;
  const ReadOptions* supplied_ = nullptr;  // none: the fields as written
};

class Complement : public Record {
 public:
  using Record::Record;
  [[nodiscard]] std::string_view qualifier() const {  // positions 46-48
    return field(places::QUALIFIER);
  }
  [[nodiscard]] std::string_view text() const {  // 49-118, as written
    return field(places::COMPLEMENT_TEXT);
  }
};

// The complements of one movement, in file order, walked from the bytes.
class ComplementList {
 public:
  ComplementList() = default;
  // The complements that follow a movement whose line ends before after.
  ComplementList(const RecordIndex* index, RecordPlace after, std::size_t count)
      : index_(index), after_(after), count_(count) {}
  // The same, the complements known to lie one after the other from after,
  // stride bytes apart (RecordIndex::stride): each is found by its number.
  ComplementList(const RecordIndex* index, RecordPlace after, std::size_t count,
                 std::size_t stride)
      : index_(index), after_(after), count_(count), stride_(stride) {}

  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  // In constant time after the one before it, inline; otherwise a walk
  // from the first.
  [[nodiscard]] Complement operator[](std::size_t i) const {
    if (stride_ != 0) {
      return {index_->bytes.data() + after_.at + i * stride_,
              index_->shown_line(after_.line + i), &index_->supplied};
    }
    if (last_ == SIZE_MAX ? i != 0 : i != last_ + 1) return walk_to(i);
    // Every record taken between the movement and the next non-complement
    // is one of its complements.
    if (last_ == SIZE_MAX) last_after_ = after_;
    last_text_ = index_->next_taken(last_after_, &last_at_);
    last_ = i;
    return {last_text_, index_->shown_line(last_at_.line), &index_->supplied};
  }
  [[nodiscard]] Complement back() const { return (*this)[count_ - 1]; }

  class Iterator {
   public:
    Iterator(const ComplementList* list, std::size_t i) : list_(list), i_(i) {}
    Complement operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return i_ != other.i_; }

   private:
    const ComplementList* list_;
    std::size_t i_;
  };
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, count_}; }

 private:
  [[nodiscard]] Complement walk_to(std::size_t i) const;

  const RecordIndex* index_ = nullptr;
  RecordPlace after_;  // where the walk to the first complement begins
  std::size_t count_ = 0;
  std::size_t stride_ = 0;  // 0: found by a walk
  // The last complement given, and where the walk to the next one begins.
  mutable std::size_t last_ = SIZE_MAX;
  mutable const char* last_text_ = nullptr;
  mutable RecordPlace last_at_;
  mutable RecordPlace last_after_;
};

class Movement : public Record {
 public:
  Movement() = default;
  // The movement whose record is text, at line; its line ends before after.
  Movement(const RecordIndex* index, const char* text, std::uint64_t line,
           RecordPlace after)
      : Record(text, line, &index->supplied), index_(index), after_(after) {}

  [[nodiscard]] std::string_view operation_code() const {  // 33-34
    return field(places::OPERATION_CODE);
  }
  [[nodiscard]] std::string_view operation_date_field() const {  // 35-40
    return field(places::OPERATION_DATE);
  }
  [[nodiscard]] Date operation_date() const {
    return decode_date(operation_date_field());
  }
  [[nodiscard]] std::string_view reject_reason() const {  // 41-42
    return field(places::REJECT_REASON);
  }
  [[nodiscard]] std::string_view value_date_field() const {  // 43-48
    return field(places::VALUE_DATE);
  }
  [[nodiscard]] Date value_date() const {
    return decode_date(value_date_field());
  }
  [[nodiscard]] std::string_view label() const {  // 49-79, as written
    return field(places::LABEL);
  }
  [[nodiscard]] std::string_view entry_number() const {  // 82-88
    return field(places::ENTRY_NUMBER);
  }
  [[nodiscard]] std::string_view amount_field() const {  // 91-104
    return field(places::MOVEMENT_AMOUNT);
  }
  // 91-104 with the decimals of position 20.
  [[nodiscard]] Amount amount() const {
    if (record().empty()) return {};
    return decode_amount_in_record(
        record().data(), places::MOVEMENT_AMOUNT.offset, decimals_field());
  }
  [[nodiscard]] std::string_view reference() const {  // 105-120
    return field(places::REFERENCE);
  }
  // Walks the records that follow it: call once and keep the list.
  [[nodiscard]] ComplementList complements() const {
    if (packed_) {
      return {index_, after_, complement_count_, index_->stride};
    }
    return walk_complements();
  }
  // Where the walk to the next record begins.
  [[nodiscard]] RecordPlace after() const { return after_; }

 private:
  friend class MovementList;

  // The complements that lie one after the other from after, where the run
  // of whole records lets them be told by their codes alone: known when the
  // first record past them is one the reader takes, or the records end.
  void learn_complements() {
    const char* const data = index_->bytes.data();
    const std::size_t stride = index_->stride;
    std::size_t at = after_.at;
    std::size_t count = 0;
    while (at < index_->uniform_end && data[at] == '0' && data[at + 1] == '5') {
      at += stride;
      ++count;
    }
    bool known = at >= index_->records_end;
    if (!known && at < index_->uniform_end && data[at] == '0') {
      const char kind = data[at + 1];
      known = kind == '1' || kind == '4' || kind == '7';
    }
    if (known) {
      packed_ = true;
      complement_count_ = count;
    }
  }
  // The place of the first record past the complements, when packed.
  [[nodiscard]] RecordPlace past_complements() const {
    return {after_.at + complement_count_ * index_->stride,
            after_.line + complement_count_};
  }
  [[nodiscard]] ComplementList walk_complements() const;

  const RecordIndex* index_ = nullptr;
  RecordPlace after_;
  // Learnt by the list that gave the movement, as it found it.
  std::size_t complement_count_ = 0;
  bool packed_ = false;
};

class Balance : public Record {
 public:
  using Record::Record;
  [[nodiscard]] std::string_view date_field() const {  // 35-40
    return field(places::BALANCE_DATE);
  }
  [[nodiscard]] Date date() const { return decode_date(date_field()); }
  [[nodiscard]] std::string_view amount_field() const {  // 91-104
    return field(places::BALANCE_AMOUNT);
  }
  // 91-104 with the decimals of position 20.
  [[nodiscard]] Amount amount() const {
    if (record().empty()) return {};
    return decode_amount_in_record(
        record().data(), places::BALANCE_AMOUNT.offset, decimals_field());
  }
};

// The movements of one statement, in file order, walked from the bytes.
class MovementList {
 public:
  MovementList() = default;
  // count movements from movement number first (counted over the file),
  // the first of them at place.
  MovementList(const RecordIndex* index, std::size_t first, std::size_t count,
               RecordPlace place)
      : index_(index), first_(first), count_(count), place_(place) {}

  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  // In constant time for the first and after the one before it; otherwise
  // a walk of at most RecordIndex::MOVEMENT_STRIDE movements. The one after
  // the one given last is settled inline where it lies right past the
  // complements that one learnt.
  [[nodiscard]] Movement operator[](std::size_t i) const {
    if (i == last_ + 1 && last_movement_.packed_) {
      const RecordPlace place = last_movement_.past_complements();
      if (place.at < index_->uniform_end) {
        const char* const record = index_->bytes.data() + place.at;
        if (record[places::CODE.offset] == '0' &&
            record[places::CODE.offset + 1] == '4') {
          last_ = i;
          last_movement_ =
              Movement(index_, record, index_->shown_line(place.line),
                       {place.at + index_->stride, place.line + 1});
          last_movement_.learn_complements();
          return last_movement_;
        }
      }
    }
    return walk_to(i);
  }
  [[nodiscard]] Movement front() const { return (*this)[0]; }
  [[nodiscard]] Movement back() const { return (*this)[count_ - 1]; }

  class Iterator {
   public:
    Iterator(const MovementList* list, std::size_t i) : list_(list), i_(i) {}
    Movement operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return i_ != other.i_; }

   private:
    const MovementList* list_;
    std::size_t i_;
  };
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, count_}; }

 private:
  [[nodiscard]] Movement walk_to(std::size_t i) const;

  const RecordIndex* index_ = nullptr;
  std::size_t first_ = 0;  // counted over every statement of the file
  std::size_t count_ = 0;
  RecordPlace place_;  // of the first
  // The last movement given.
  mutable std::size_t last_ = SIZE_MAX;
  mutable Movement last_movement_;
};

// A view of one statement; valid while the file it was read from lives.
struct Statement {
  Balance opening;
  MovementList movements;
  Balance closing;      // none unless closed
  bool closed = false;  // false: the file ended before its 07
};

// A record or line that the reader could not place in a statement and
// left out, with the error finding that says why.
struct LeftOut {
  std::uint64_t line = 0;
  std::string reason;
};

struct CamtSide;  // toolkit/camt_reader.h

struct StatementFile {
  Framing framing = Framing::Unknown;
  std::vector<Statement> statements;
  std::vector<Finding> findings;  // in line order
  std::vector<LeftOut> left_out;  // in line order
  // The bytes and the index the statements view.
  std::unique_ptr<const RecordIndex> records;
  // Read from camt.053: the records were made of it, and what they have no
  // place for stays here. Null for AFB 120 input.
  std::shared_ptr<const CamtSide> camt;
};

// Reads a whole file's bytes into statements and findings (every check that
// `afb120 check` reports). The file keeps the bytes: move them in. Where a
// record leaves its currency or decimals blank, options supplies them (each
// use a warning, once per statement); without them, the blank field is an
// error on that record alone.
[[nodiscard]] StatementFile read_statement_file(
    std::string bytes, const ReadOptions& options = {});

// The same over a record file already loaded (by recfile_load or
// recfile_load_bytes, with records of one byte so that any size loads),
// which the file keeps: its bytes are read in place, mapped or not. Check
// input_shrank after reading and after writing anything read from it.
[[nodiscard]] StatementFile read_statement_file(
    relvex::RecordFilePtr loaded, const ReadOptions& options = {});

// True when the file's bytes are those of a loaded file that was cut
// shorter since (RecordIndex::shrank): the statements, and anything made
// from them since, may hold zeros in place of the file's bytes.
[[nodiscard]] bool input_shrank(const StatementFile& file);

// Decimal text of an amount with its own decimals, at most 24 characters.
struct AmountText {
  std::array<char, 24> chars{};
  std::size_t size = 0;
  [[nodiscard]] std::string_view view() const { return {chars.data(), size}; }
};

// Decimal text of an amount with its own decimals: "-1234.5", "0.000", "12".
// A zero with a negative sign keeps it ("-0.00"), as relvex writes it.
[[nodiscard]] AmountText format_amount(const Amount& amount);
[[nodiscard]] std::string amount_text(const Amount& amount);

// "YYYY-MM-DD" of a valid date into out (10 characters); false, writing
// nothing, for an invalid one.
bool format_iso_date(const Date& date, char* out);
// "YYYY-MM-DD" of a valid date; empty for an invalid one.
[[nodiscard]] std::string iso_date_text(const Date& date);

// The CFONB qualifiers of complement records (positions 46-48).
[[nodiscard]] bool is_cfonb_qualifier(std::string_view qualifier);

// True when every byte of text lies in 0x20..0x7E. Inline, as the reader
// asks it of every label and complement: at their fixed sizes it unrolls.
// Sixteen bytes at a time, as signed bytes: those at or past 0x80 are
// negative, so below 0x20 as well; the last sixteen overlap those seen.
// Shorter texts go eight at a time, where a byte below 0x20 borrows and one
// at or above 0x7F carries or has its top bit: either sets a top bit, and
// neighbours can only be flagged beside a real offender.
[[nodiscard]] inline bool is_printable_ascii(std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  if (size >= 16) {
    using Bytes = signed char __attribute__((vector_size(16)));
    const auto inside = [](const char* at) {
      Bytes bytes;
      std::memcpy(&bytes, at, sizeof bytes);
      return (bytes > 0x1f) & (bytes < 0x7f);
    };
    Bytes all = inside(data + size - 16);
    for (std::size_t i = 0; i + 16 < size; i += 16) all &= inside(data + i);
    std::uint64_t halves[2];
    std::memcpy(halves, &all, sizeof halves);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
  }
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t TOPS = 0x8080808080808080ULL;
  const auto outside = [](const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return (((word - 0x20 * ONES) | (word + ONES) | word) & TOPS) != 0;
  };
  if (size >= 8) return !outside(data) && !outside(data + size - 8);
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte < 0x20 || byte > 0x7e) return false;
  }
  return true;
}

// The text without the spaces at its end.
[[nodiscard]] std::string_view trim_trailing_spaces(std::string_view text);

}  // namespace afb120
