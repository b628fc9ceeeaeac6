// SPDX-License-Identifier: MIT
// The wording of every cause and warning, in one place.
#include "convert/diagnostics.h"

#include <cstdio>
#include <cstring>

namespace relvex {
namespace {

// Bytes from a path or a record, made safe for a terminal: control bytes
// become \xNN; with `quoted` the text is put between double quotes, whose own
// quote and backslash characters are escaped too.
std::string shown(std::string_view bytes, bool quoted) {
  std::string text;
  if (quoted) text += '"';
  for (const char c : bytes) {
    // Plain char may be signed, and a byte such as 0xE9 would then be negative and pass the `<
    // 0x20` test. Taken as unsigned, bytes from 0x80 up go through unchanged, so accented letters
    // in a path stay as they are.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      // Holds the backslash, the x, two hex digits and the terminating zero: a line feed becomes
      // \x0A.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    } else if (quoted && (c == '"' || c == '\\')) {
      // Only quoted text needs this, so that a quote among the bytes can't be taken for the
      // closing one.
      text += '\\';
      text += c;
    } else {
      text += c;
    }
  }
  if (quoted) text += '"';
  return text;
}

// The most line items one LIN group holds, and the most segments UNT's
// six-digit count holds, in FINSTA D.96A.
constexpr std::uint64_t MOVEMENTS_PER_LIN = 9999;
// Signed, to match RunReport::segments in the comparison below.
constexpr std::int64_t UNT_MAX_SEGMENTS = 999999;

// The largest 64-bit value has 20 digits, so 24 bytes leave room for the terminating zero.
std::string number(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu",
                static_cast<unsigned long long>(value));
  return text;
}

// Zero means that no errno was recorded. strerror would turn it into a text that reads like
// success, so it gets its own wording. The result is copied into a string at once, because a later
// strerror call may overwrite its buffer.
std::string system_error(int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "unknown error";
}

// The two code bytes have no terminating zero, hence the explicit length. A code that was never
// filled in shows as "\x00\x00".
std::string code_of(const RunReport& report) {
  return shown({report.record_code.data(), report.record_code.size()}, true);
}

// The cause in words, without the file and the record number.
std::string cause_text(const RunReport& report) {
  // Each text is a fragment that reads on from the file name and record number that line() puts
  // before it. With no default label, compilers that check enum switches can point out a cause
  // added without wording; NONE falls to the general text at the end.
  switch (report.cause) {
    case RunCause::NONE: break;
    case RunCause::NO_LOCAL_TIME:
      return "the clock gives no local time; nothing was read or written";
    case RunCause::NO_MEMORY: return "not enough memory to load the statement";
    case RunCause::INPUT_PATH_TOO_LONG:
      return "the path is longer than 255 bytes";
    case RunCause::INPUT_UNREADABLE:
      return "cannot read: " + system_error(report.error_number);
    case RunCause::INPUT_IS_DIRECTORY:
      return "is a directory, not a statement file";
    case RunCause::INPUT_NOT_WHOLE_RECORDS:
      // For example, 250 bytes are two records and 10 bytes over.
      return "its size of " + number(report.input_size) +
             " bytes is not a whole number of 120-byte records";
    case RunCause::INPUT_SHRANK:
      return "the file ended before its " + number(report.input_size) +
             " bytes could be read";
    case RunCause::INPUT_TOO_LARGE:
      return "not enough memory to load its " + number(report.input_size) +
             " bytes";
    case RunCause::OUTPUT_UNOPENABLE:
      return "cannot open for writing: " + system_error(report.error_number);
    case RunCause::OUTPUT_UNWRITABLE:
      return "cannot write: " + system_error(report.error_number);
    case RunCause::INPUT_EMPTY: return "holds no record";
    case RunCause::FIRST_NOT_OPENING:
      return "code " + code_of(report) +
             " is not an opening balance (\"01\"), which must come first";
    case RunCause::OPENING_DATE_MALFORMED:
      return "the opening balance date is not six digits (DDMMYY)";
    case RunCause::OPENING_AMOUNT_MALFORMED:
      return "the opening balance amount is not 13 digits and a sign "
             "character";
    case RunCause::NO_CLOSING_BALANCE:
      return "no closing balance (code \"07\") follows the opening balance";
    case RunCause::CLOSING_DATE_MALFORMED:
      return "the closing balance date is not six digits (DDMMYY)";
    case RunCause::CLOSING_AMOUNT_MALFORMED:
      return "the closing balance amount is not 13 digits and a sign "
             "character";
    case RunCause::RECORD_NOT_ALLOWED:
      return "code " + code_of(report) +
             " is not allowed between the opening and the closing balance";
    case RunCause::OPERATION_DATE_MALFORMED:
      return "the movement's operation date is not six digits (DDMMYY)";
    case RunCause::VALUE_DATE_MALFORMED:
      return "the movement's value date is not six digits (DDMMYY)";
    case RunCause::MOVEMENT_AMOUNT_MALFORMED:
      return "the movement amount is not 13 digits and a sign character";
  }
  // Reached when a run failed but left its cause at NONE: the result code is then all there is to
  // tell.
  return "the conversion failed with result " +
         number(static_cast<std::uint64_t>(report.result));
}

// The file a cause is about: the output for open and write failures, none
// for the clock, the input for everything else.
std::string_view subject(const RunReport& report, std::string_view input_path,
                         std::string_view output_path) {
  // Unlike cause_text, this has a default: a new cause about the output must be listed here, or
  // its message will name the input file.
  switch (report.cause) {
    // An empty name makes line() leave the file part out.
    case RunCause::NO_LOCAL_TIME: return {};
    case RunCause::OUTPUT_UNOPENABLE:
    case RunCause::OUTPUT_UNWRITABLE: return output_path;
    default: return input_path;
  }
}

// Builds "relvex: FILE: record N: TEXT" and a line feed, dropping FILE when empty and N when 0,
// which is free to mean none as records count from 1. The file name is escaped here, but text is
// added as it stands, so callers must pass any raw bytes through shown() first.
std::string line(std::string_view file, std::uint64_t record,
                 const std::string& text) {
  std::string out = "relvex: ";
  if (!file.empty()) out += shown(file, false) + ": ";
  if (record != 0) out += "record " + number(record) + ": ";
  return out + text + "\n";
}

// The line after the cause that points at afb120, for an input it reads;
// empty for any other.
std::string hint(const RunReport& report) {
  if (report.cause != RunCause::INPUT_NOT_WHOLE_RECORDS) return {};
  std::string text;
  // Tested before the line feeds, so this more exact finding wins when both are set.
  if (report.input_raw_records > 0) {
    // With 3 records and both flags set, the text reads "3 whole records followed only by line
    // ends and an end-of-file byte (0x1A)".
    const bool both = report.input_trailer_has_line_ends &&
                      report.input_trailer_has_end_of_file_byte;
    text =
        "it holds " + number(report.input_raw_records) +
        (report.input_raw_records == 1 ? " whole record" : " whole records") +
        " followed only by " +
        (report.input_trailer_has_line_ends ? "line ends" : "") +
        (both ? " and " : "") +
        (report.input_trailer_has_end_of_file_byte
             ? "an end-of-file byte (0x1A)"
             : "") +
        ", as some programs export them; afb120 reads it as raw records "
        "(afb120 finsta converts them)";
  } else if (report.input_has_line_feeds) {
    text =
        "it holds line feeds, so it looks like lines of text, which afb120 "
        "reads (afb120 finsta converts them)";
  } else {
    return {};
  }
  // Doesn't go through line(), as the cause line just before it has already named the file.
  return "relvex: hint: " + text + "\n";
}

// The tests are independent, so one run can give several lines, in this order, or an empty string.
std::string warnings(const RunReport& report, std::string_view input_path) {
  std::string out;
  if (report.unconverted_records > 0) {
    const bool one = report.unconverted_records == 1;
    // Record 0 keeps the prefix free of a number, since the sentence names its own records.
    out += line(input_path, 0,
                "warning: " + number(report.unconverted_records) +
                    (one ? " record follows" : " records follow") +
                    " the closing balance at record " +
                    number(report.closing_record) + " and " +
                    (one ? "is" : "are") + " not converted" +
                    (report.later_opening_record != 0
                         ? "; record " + number(report.later_opening_record) +
                               " opens another statement, and afb120 finsta "
                               "converts every statement of a file"
                         : ""));
  }
  // The line is headed by the first such record and quotes its value; the total, which includes
  // that record, is added only when there are more. With 3 records, the first being record 5, it
  // starts "record 5: warning: declares" and ends "(3 records declare other than 2)".
  if (report.odd_decimals_records > 0) {
    std::string text = "warning: declares " +
                       shown({&report.odd_decimals, 1}, true) +
                       " decimals, but amounts are always written with two";
    if (report.odd_decimals_records > 1) {
      text += " (" + number(report.odd_decimals_records) +
              " records declare other than 2)";
    }
    out += line(input_path, report.odd_decimals_record, text);
  }
  // Same pattern as the decimals: first record in the prefix, total only above one.
  if (report.zero_byte_labels > 0) {
    std::string text =
        "warning: the label holds a zero byte and is written only up to it";
    if (report.zero_byte_labels > 1) {
      text += " (" + number(report.zero_byte_labels) + " labels hold one)";
    }
    out += line(input_path, report.zero_byte_label_record, text);
  }
  // The limit itself is allowed: 9999 movements give no warning, 10000 do.
  if (report.movements > MOVEMENTS_PER_LIN) {
    out += line(input_path, 0,
                "warning: " + number(report.movements) +
                    " movements stand under one LIN, where D.96A allows " +
                    number(MOVEMENTS_PER_LIN) +
                    "; strict readers may refuse the interchange (afb120 "
                    "finsta splits the movements into groups)");
  }
  // Passing this test also proves the count positive, so the cast to unsigned below keeps its
  // value.
  if (report.segments > UNT_MAX_SEGMENTS) {
    out += line(input_path, 0,
                "warning: UNT counts " +
                    number(static_cast<std::uint64_t>(report.segments)) +
                    " segments, more than its six digits hold; strict "
                    "readers may refuse the interchange");
  }
  return out;
}

}  // namespace

// The result code, not the cause, decides which branch is taken. A success gives only its
// warnings, so an empty string means there is nothing to print; a failure gives its cause line,
// perhaps a hint line, and no warnings.
std::string describe_run(const RunReport& report, std::string_view input_path,
                         std::string_view output_path) {
  if (report.result == RESULT_OK) return warnings(report, input_path);
  return line(subject(report, input_path, output_path), report.failed_record,
              cause_text(report)) +
         hint(report);
}

}  // namespace relvex
