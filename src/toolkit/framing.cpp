// SPDX-License-Identifier: MIT
// Framing detection and the cut into records.
#include "toolkit/framing.h"

#include <algorithm>
#include <cstring>

#include "input/layouts.h"
#include "toolkit/line_cut.h"
#include "toolkit/raw_trailer.h"

namespace afb120 {
namespace {

constexpr std::size_t RECORD_LENGTH = relvex::AFB_RECORD_LENGTH;

class Framer {
 public:
  // bytes: index.bytes past a byte-order mark of skipped bytes.
  Framer(std::string_view bytes, std::size_t skipped, RecordIndex& index,
         RecordSink& sink)
      : bytes_(bytes), skipped_(skipped), index_(index), sink_(sink) {}

  // The first records_length bytes as raw records; the rest, a trailer of
  // line ends and an end-of-file byte, is dropped.
  Framing frame_raw(std::size_t records_length);
  Framing frame_lines();

 private:
  void take_line(std::string_view text, std::uint64_t line);

  std::string_view bytes_;  // past a byte-order mark
  std::size_t skipped_;     // its length
  RecordIndex& index_;
  RecordSink& sink_;
};

Framing Framer::frame_raw(std::size_t records_length) {
  if (records_length % RECORD_LENGTH != 0) {
    sink_.take_finding(
        FindingKind::not_records_nor_lines, 0, Severity::Error, [&] {
          return "the file (" + std::to_string(index_.bytes.size()) +
                 " bytes) is neither 120-byte records nor "
                 "lines ended by LF or CR LF";
        });
    return Framing::Unknown;
  }
  index_.framing = Framing::Raw;
  index_.records_end = skipped_ + records_length;
  index_.stride = RECORD_LENGTH;
  index_.uniform_end = index_.records_end;
  for (std::size_t at = 0; at < records_length; at += RECORD_LENGTH) {
    (void)sink_.take_record(bytes_.data() + at,
                            {skipped_ + at, at / RECORD_LENGTH + 1});
  }
  return Framing::Raw;
}

void Framer::take_line(std::string_view text, std::uint64_t line) {
  const RecordPlace place{
      static_cast<std::size_t>(text.data() - index_.bytes.data()), line};
  if (text.size() == RECORD_LENGTH) {
    // The common case first: a whole record is blank only if all spaces.
    if (text[0] == ' ' && is_blank(text)) {
      sink_.take_blank_line(line);
      return;
    }
    (void)sink_.take_record(text.data(), place);
    return;
  }
  if (is_blank(text)) {
    sink_.take_blank_line(line);
    return;
  }
  if (text.size() > RECORD_LENGTH) {
    sink_.take_left_out(FindingKind::long_line, line, [&] {
      return "line of " + std::to_string(text.size()) +
             " characters is longer than 120";
    });
    return;
  }
  sink_.take_finding(FindingKind::short_line, line, Severity::Warning, [&] {
    return "line of " + std::to_string(text.size()) +
           " characters padded with spaces to 120";
  });
  PaddedRecord& record = index_.padded.emplace_back();
  record.fill(' ');
  std::memcpy(record.data(), text.data(), text.size());
  // A line left out needs no storage: a file of millions of them keeps none.
  if (sink_.take_record(record.data(), place)) {
    index_.padded_at.push_back(place.at);
  } else {
    index_.padded.pop_back();
  }
}

Framing Framer::frame_lines() {
  const std::size_t first_end = bytes_.find('\n');
  const bool crlf = first_end > 0 && bytes_[first_end - 1] == '\r';
  // Set first: the sink may walk what it took so far.
  index_.framing = crlf ? Framing::CrLf : Framing::Lf;
  index_.records_end = index_.bytes.size();
  std::uint64_t line = 0;
  std::size_t start = 0;
  const char* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  // The walk steps over whole lines by their stride, up to the first line
  // that is not one.
  index_.stride = RECORD_LENGTH + (crlf ? 2 : 1);
  index_.uniform_end = skipped_;
  bool uniform = true;
  while (start < size) {
    ++line;
    if (const std::size_t ending =
            whole_record_line_end(data, start, size, crlf);
        ending != 0) {
      if (uniform)
        index_.uniform_end = skipped_ + start + RECORD_LENGTH + ending;
      (void)sink_.take_record(data + start, {skipped_ + start, line});
      start += RECORD_LENGTH + ending;
      continue;
    }
    uniform = false;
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
      sink_.take_finding(FindingKind::line_feed_in_crlf, line, Severity::Error,
                         [] {
                           return std::string(
                               "line ends with LF where the file's lines end "
                               "with CR LF");
                         });
    } else if (ended && !crlf && has_cr) {
      sink_.take_finding(FindingKind::crlf_in_lf, line, Severity::Error, [] {
        return std::string(
            "line ends with CR LF where the file's lines end with LF");
      });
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
  bool take_record(const char* record, RecordPlace place) override {
    file_.records.push_back(
        {place.line, std::string_view(record, RECORD_LENGTH)});
    return true;
  }
  void take_finding(FindingKind, std::uint64_t line, Severity severity,
                    ComposeMessage compose) override {
    file_.findings.push_back({line, severity, compose()});
  }

 private:
  FramedFile& file_;
};

// "little-endian" or "big-endian" when the bytes are UTF-16 text: they begin
// with its byte-order mark, or in their first records every other byte is
// zero and none of the others is (a file of zeros is no text).
std::string_view utf16_order(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return "little-endian";
  if (bytes.starts_with("\xFE\xFF")) return "big-endian";
  const std::size_t sample =
      std::min<std::size_t>(bytes.size(), 2 * RECORD_LENGTH) & ~std::size_t{1};
  if (sample < 4) return {};
  std::size_t zero_even = 0;
  std::size_t zero_odd = 0;
  for (std::size_t i = 0; i < sample; i += 2) {
    zero_even += bytes[i] == '\0' ? 1 : 0;
    zero_odd += bytes[i + 1] == '\0' ? 1 : 0;
  }
  const std::size_t pairs = sample / 2;
  if (zero_odd == pairs && zero_even == 0) return "little-endian";
  if (zero_even == pairs && zero_odd == 0) return "big-endian";
  return {};
}

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

void RecordSink::take_blank_line(std::uint64_t line) {
  take_finding(FindingKind::blank_line, line, Severity::Warning,
               [] { return std::string("blank line skipped"); });
}

void RecordSink::take_left_out(FindingKind kind, std::uint64_t line,
                               ComposeMessage compose) {
  take_finding(kind, line, Severity::Error, compose);
}

Framing frame_each(RecordIndex& index, RecordSink& sink) {
  std::string_view bytes = index.bytes;
  if (const std::string_view order = utf16_order(bytes); !order.empty()) {
    sink.take_finding(FindingKind::utf16_text, 0, Severity::Error, [&] {
      return "the file is UTF-16 text (" + std::string(order) +
             "); AFB 120 files are one byte a character";
    });
    return Framing::Unknown;
  }
  if (bytes.starts_with(UTF8_BYTE_ORDER_MARK)) {
    sink.take_finding(FindingKind::byte_order_mark, 1, Severity::Warning, [] {
      return std::string(
          "the file starts with a UTF-8 byte-order mark; AFB 120 files have "
          "none");
    });
    bytes.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
  }
  Framer framer(bytes, index.bytes.size() - bytes.size(), index, sink);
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
  file.framing = frame_each(*file.storage, sink);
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
