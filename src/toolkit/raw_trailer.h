// SPDX-License-Identifier: MIT
// Raw records with an end the exporting program added: line ends and an
// end-of-file byte after the last 120-byte record, which would otherwise make
// the file look like one overlong line.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace afb120 {

// The end-of-file byte (Ctrl-Z) that some Windows programs still append.
inline constexpr char END_OF_FILE_BYTE = '\x1A';

struct RawTrailer {
  std::size_t records_length = 0;  // bytes of the records, a multiple of 120
  std::size_t line_ends = 0;       // LF or CR LF after the records
  bool end_of_file_byte = false;   // one 0x1A as the very last byte
};

// Whether bytes are whole 120-byte records followed only by line ends (LF or
// CR LF, any number and mixed) and/or one 0x1A as the last byte, with at
// least one such byte: then the first records_length bytes are raw records
// and the rest can be dropped. nullopt for anything else: no trailer (plain
// raw records need none of this), no whole record before it, a CR without
// its LF, a 0x1A followed by anything, or record bytes that are lines after
// all. The last case: when the record part holds a line feed, every 120
// bytes must begin with a record code (01, 04, 05, 07) and not every 120
// bytes may end with a line feed, so that 121 lines of 120 characters
// (whose bytes less the last LF happen to be a multiple of 120) and lines of
// 119 characters stay lines.
[[nodiscard]] std::optional<RawTrailer> find_raw_trailer(
    std::string_view bytes);

}  // namespace afb120
