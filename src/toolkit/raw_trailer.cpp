// SPDX-License-Identifier: MIT
// The trailer after raw records: line ends and one end-of-file byte.
#include "toolkit/raw_trailer.h"

#include "input/layouts.h"

namespace afb120 {
namespace {

constexpr std::size_t RECORD_LENGTH = relvex::AFB_RECORD_LENGTH;

bool begins_with_record_code(std::string_view record) {
  const char kind = record[1];
  return record[0] == '0' &&
         (kind == '1' || kind == '4' || kind == '5' || kind == '7');
}

// Raw records, even with a line feed inside a label; not lines of 119
// characters or lines whose line feeds shift the record codes.
bool records_are_raw(std::string_view records) {
  if (records.find('\n') == std::string_view::npos) return true;
  bool every_end_is_line_feed = true;
  for (std::size_t at = 0; at < records.size(); at += RECORD_LENGTH) {
    const std::string_view record = records.substr(at, RECORD_LENGTH);
    if (!begins_with_record_code(record)) return false;
    every_end_is_line_feed = every_end_is_line_feed && record.back() == '\n';
  }
  return !every_end_is_line_feed;
}

}  // namespace

std::optional<RawTrailer> find_raw_trailer(std::string_view bytes) {
  RawTrailer trailer;
  std::size_t end = bytes.size();
  if (end > 0 && bytes[end - 1] == END_OF_FILE_BYTE) {
    trailer.end_of_file_byte = true;
    --end;
  }
  while (end > 0 && bytes[end - 1] == '\n') {
    ++trailer.line_ends;
    --end;
    if (end > 0 && bytes[end - 1] == '\r') --end;
  }
  if (end == bytes.size()) return std::nullopt;
  if (end == 0 || end % RECORD_LENGTH != 0) return std::nullopt;
  const std::string_view records = bytes.substr(0, end);
  if (!records_are_raw(records)) return std::nullopt;
  trailer.records_length = end;
  return trailer;
}

}  // namespace afb120
