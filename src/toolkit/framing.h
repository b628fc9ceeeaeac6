// SPDX-License-Identifier: MIT
// How a statement file's bytes become 120-character records: raw records, or
// lines ended by LF or CR LF, detected from the bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/finding_kind.h"
#include "toolkit/statement.h"

namespace afb120 {

// Takes the records and the framing findings in line order, as they are cut.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // record: 120 characters, in the bytes or in the padded storage, whose
  // line begins at place. True when the sink keeps a view of it: a padded
  // line's storage must then stay.
  virtual bool take_record(const char* record, RecordPlace place) = 0;
  // A finding of kind at line, whose message compose makes: a sink that only
  // counts it need not call it.
  virtual void take_finding(FindingKind kind, std::uint64_t line,
                            Severity severity, ComposeMessage compose) = 0;
  // A blank line, skipped; by default the warning "blank line skipped".
  virtual void take_blank_line(std::uint64_t line);
  // A line that holds no record (longer than 120) and its error; by default
  // the finding alone.
  virtual void take_left_out(FindingKind kind, std::uint64_t line,
                             ComposeMessage compose);
};

// Detects the framing and cuts the bytes into records. Without a line feed
// the file must be a whole number of 120-byte records; so is a file of whole
// records that each begin with 01, 04, 05 or 07, line feeds in its labels
// notwithstanding, and so are two or more whole records followed only by
// line ends (LF, CR LF, several) and/or one end-of-file byte 0x1A, which are
// dropped (find_raw_trailer). Otherwise the first
// line end decides between LF and CR LF, and every other line end must be the
// same; the last line may lack its line end. Blank lines (empty or spaces
// only) are skipped, shorter lines padded into padded (whose elements never
// move, and which keep only the lines the sink keeps), and longer lines
// reported and left out. A UTF-8 byte-order mark at the start is named in a
// warning and read past; UTF-16 text (a byte-order mark FF FE or FE FF, or
// every other byte zero) is named in an error and not read. Framing Unknown
// means no record could be taken. Nothing is copied but the padded lines.
// The bytes are index.bytes; the cut goes in index's framing, records_end,
// padded and padded_at, so that the records can be walked again (step).
[[nodiscard]] Framing frame_each(RecordIndex& index, RecordSink& sink);

struct FramedRecord {
  std::uint64_t line = 0;   // line or record number in the file, from 1
  std::string_view record;  // 120 characters, short lines padded with spaces
};

struct FramedFile {
  Framing framing = Framing::Unknown;
  std::vector<FramedRecord> records;
  std::vector<Finding> findings;  // framing findings, in line order
  // What records view: the bytes and the padded lines.
  std::unique_ptr<RecordIndex> storage;
};

// Every record of bytes at once, by frame_each; the file keeps the bytes.
[[nodiscard]] FramedFile frame_records(std::string bytes);

[[nodiscard]] std::string_view framing_name(Framing framing);

}  // namespace afb120
