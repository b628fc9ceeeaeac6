// Framing detection and the cut into records.
#include "toolkit/framing.h"

#include <algorithm>
#include <cstring>

#include "input/layouts.h"
#include "toolkit/raw_trailer.h"

namespace afb120 {
namespace {

constexpr std::size_t RECORD_LENGTH = relvex::AFB_RECORD_LENGTH;

class Framer {
 public:
  Framer(std::string_view bytes, std::deque<PaddedRecord>& padded,
         RecordSink& sink)
      : bytes_(bytes), padded_(padded), sink_(sink) {}

  // The first records_length bytes as raw records; the rest, a trailer of
  // line ends and an end-of-file byte, is dropped.
  Framing frame_raw(std::size_t records_length);
  Framing frame_lines();

 private:
  void add(std::uint64_t line, Severity severity, std::string message) {
    sink_.take_finding({line, severity, std::move(message)});
  }
  void take_line(std::string_view text, std::uint64_t line);

  std::string_view bytes_;
  std::deque<PaddedRecord>& padded_;
  RecordSink& sink_;
};

Framing Framer::frame_raw(std::size_t records_length) {
  if (records_length % RECORD_LENGTH != 0) {
    add(0, Severity::Error,
        "the file (" + std::to_string(bytes_.size()) +
            " bytes) is neither 120-byte records nor lines ended by "
            "LF or CR LF");
    return Framing::Unknown;
  }
  for (std::size_t at = 0; at < records_length; at += RECORD_LENGTH) {
    sink_.take_record(bytes_.data() + at, at / RECORD_LENGTH + 1);
  }
  return Framing::Raw;
}

void Framer::take_line(std::string_view text, std::uint64_t line) {
  if (text.size() == RECORD_LENGTH) {
    // The common case first: a whole record is blank only if all spaces.
    if (text[0] == ' ' && is_blank(text)) {
      sink_.take_blank_line(line);
      return;
    }
    sink_.take_record(text.data(), line);
    return;
  }
  if (is_blank(text)) {
    sink_.take_blank_line(line);
    return;
  }
  const std::string length = std::to_string(text.size());
  if (text.size() > RECORD_LENGTH) {
    sink_.take_left_out(
        {line, Severity::Error,
         "line of " + length + " characters is longer than 120"});
    return;
  }
  add(line, Severity::Warning,
      "line of " + length + " characters padded with spaces to 120");
  PaddedRecord& record = padded_.emplace_back();
  record.fill(' ');
  std::memcpy(record.data(), text.data(), text.size());
  sink_.take_record(record.data(), line);
}

Framing Framer::frame_lines() {
  const std::size_t first_end = bytes_.find('\n');
  const bool crlf = first_end > 0 && bytes_[first_end - 1] == '\r';
  std::uint64_t line = 0;
  std::size_t start = 0;
  const char* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  while (start < size) {
    ++line;
    std::size_t end = std::string_view::npos;
    const void* found = std::memchr(data + start, '\n', size - start);
    if (found != nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    }
    std::string_view text = bytes_.substr(start, end == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : end - start);
    const bool ended = end != std::string_view::npos;
    const bool has_cr = !text.empty() && text.back() == '\r';
    if (ended && crlf && !has_cr) {
      add(line, Severity::Error,
          "line ends with LF where the file's lines end with CR LF");
    } else if (ended && !crlf && has_cr) {
      add(line, Severity::Error,
          "line ends with CR LF where the file's lines end with LF");
    }
    // A last line without its line end may still carry the CR of CR LF.
    if (has_cr && (ended || crlf)) text.remove_suffix(1);
    take_line(text, line);
    if (!ended) break;
    start = end + 1;
  }
  return crlf ? Framing::CrLf : Framing::Lf;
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

// Collects what frame_each cuts, for frame_records.
class CollectingSink : public RecordSink {
 public:
  explicit CollectingSink(FramedFile& file) : file_(file) {}
  void take_record(const char* record, std::uint64_t line) override {
    file_.records.push_back({line, std::string_view(record, RECORD_LENGTH)});
  }
  void take_finding(Finding&& finding) override {
    file_.findings.push_back(std::move(finding));
  }

 private:
  FramedFile& file_;
};

}  // namespace

void RecordSink::take_blank_line(std::uint64_t line) {
  take_finding({line, Severity::Warning, "blank line skipped"});
}

void RecordSink::take_left_out(Finding&& finding) {
  take_finding(std::move(finding));
}

Framing frame_each(std::string_view bytes, std::deque<PaddedRecord>& padded,
                   RecordSink& sink) {
  Framer framer(bytes, padded, sink);
  // looks_raw first: it reads two bytes a record, where the search for a line
  // feed reads a raw file whole.
  if (bytes.empty() || looks_raw(bytes)) return framer.frame_raw(bytes.size());
  // Raw records that an exporting program ended with line ends or an
  // end-of-file byte. One record before line ends alone is a line as well,
  // and stays one, blank lines after it included.
  if (const auto trailer = find_raw_trailer(bytes);
      trailer &&
      (trailer->records_length > RECORD_LENGTH || trailer->end_of_file_byte)) {
    return framer.frame_raw(trailer->records_length);
  }
  if (std::memchr(bytes.data(), '\n', bytes.size()) == nullptr) {
    return framer.frame_raw(bytes.size());
  }
  return framer.frame_lines();
}

FramedFile frame_records(std::string bytes) {
  FramedFile file;
  file.storage = std::make_unique<RecordIndex>();
  // Viewed once moved in: a short string's bytes move with it.
  file.storage->owned_bytes = std::move(bytes);
  file.storage->bytes = file.storage->owned_bytes;
  CollectingSink sink(file);
  file.framing = frame_each(file.storage->bytes, file.storage->padded, sink);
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
