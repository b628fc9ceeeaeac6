// Framing detection and the cut into records.
#include "toolkit/framing.h"

#include "input/layouts.h"

namespace afb120 {
namespace {

constexpr std::size_t RECORD_LENGTH = relvex::AFB_RECORD_LENGTH;

void add_finding(FramedFile& file, std::uint64_t line, Severity severity,
                 std::string message) {
  file.findings.push_back({line, severity, std::move(message)});
}

void frame_raw(std::string_view bytes, FramedFile& file) {
  if (bytes.size() % RECORD_LENGTH != 0) {
    add_finding(file, 0, Severity::Error,
                "the file (" + std::to_string(bytes.size()) +
                    " bytes) is neither 120-byte records nor lines ended by "
                    "LF or CR LF");
    return;
  }
  file.framing = Framing::Raw;
  for (std::size_t at = 0; at < bytes.size(); at += RECORD_LENGTH) {
    file.records.push_back(
        {at / RECORD_LENGTH + 1, std::string(bytes.substr(at, RECORD_LENGTH))});
  }
}

void take_line(std::string_view text, std::uint64_t line, FramedFile& file) {
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    add_finding(file, line, Severity::Warning, "blank line skipped");
    return;
  }
  const std::string length = std::to_string(text.size());
  if (text.size() > RECORD_LENGTH) {
    add_finding(file, line, Severity::Error,
                "line of " + length + " characters is longer than 120");
    return;
  }
  std::string record(text);
  if (record.size() < RECORD_LENGTH) {
    add_finding(file, line, Severity::Warning,
                "line of " + length + " characters padded with spaces to 120");
    record.resize(RECORD_LENGTH, ' ');
  }
  file.records.push_back({line, std::move(record)});
}

void frame_lines(std::string_view bytes, FramedFile& file) {
  const std::size_t first_end = bytes.find('\n');
  const bool crlf = first_end > 0 && bytes[first_end - 1] == '\r';
  file.framing = crlf ? Framing::CrLf : Framing::Lf;
  std::uint64_t line = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    ++line;
    const std::size_t end = bytes.find('\n', start);
    std::string_view text = bytes.substr(start, end == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : end - start);
    const bool ended = end != std::string_view::npos;
    const bool has_cr = !text.empty() && text.back() == '\r';
    if (ended && crlf && !has_cr) {
      add_finding(file, line, Severity::Error,
                  "line ends with LF where the file's lines end with CR LF");
    } else if (ended && !crlf && has_cr) {
      add_finding(file, line, Severity::Error,
                  "line ends with CR LF where the file's lines end with LF");
    }
    // A last line without its line end may still carry the CR of CR LF.
    if (has_cr && (ended || crlf)) text.remove_suffix(1);
    take_line(text, line, file);
    if (!ended) break;
    start = end + 1;
  }
}

// A whole number of records that all begin with a record code: raw records,
// even if a label holds a line-feed byte. Lines of 121 or 122 bytes never
// line up with the codes this way past the first; lines of 119 characters
// do, but then every 120 bytes end with the line feed.
bool looks_raw(std::string_view bytes) {
  if (bytes.empty() || bytes.size() % RECORD_LENGTH != 0) return false;
  bool every_end_is_line_feed = true;
  for (std::size_t at = 0; at < bytes.size(); at += RECORD_LENGTH) {
    const char kind = bytes[at + 1];
    if (bytes[at] != '0' ||
        (kind != '1' && kind != '4' && kind != '5' && kind != '7')) {
      return false;
    }
    every_end_is_line_feed =
        every_end_is_line_feed && bytes[at + RECORD_LENGTH - 1] == '\n';
  }
  return !every_end_is_line_feed;
}

}  // namespace

FramedFile frame_records(std::string_view bytes) {
  FramedFile file;
  if (bytes.find('\n') == std::string_view::npos || looks_raw(bytes)) {
    frame_raw(bytes, file);
  } else {
    frame_lines(bytes, file);
  }
  return file;
}

std::string_view framing_name(Framing framing) {
  switch (framing) {
    case Framing::Raw: return "raw";
    case Framing::Lf: return "lf";
    case Framing::CrLf: return "crlf";
    case Framing::Unknown: break;
  }
  return "unknown";
}

}  // namespace afb120
