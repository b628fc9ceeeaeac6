// Output through the text-mode layer.
#include "convert/segment_writer.h"

#include <cerrno>
#include <cstring>

namespace relvex {

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -1;
    if (done == 0) {
      errno = ENOSPC;
      return -1;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

int SegmentWriter::emit(const char* data, std::size_t size) {
  if (memory_ != nullptr) {
    memory_->append(data, size);
    return 0;
  }
  if (write_all(fd_, data, size) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int SegmentWriter::write_segments(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) {
    return emit(text.data(), text.size());
  }
  // Only a line feed from a statement field can get here; segment texts are
  // short, so the translated copy fits on the stack.
  char translated[1024];
  std::size_t out = 0;
  for (const char c : text) {
    if (out + 2 > sizeof translated) {
      if (emit(translated, out) != 0) return -1;
      out = 0;
    }
    if (c == '\n') translated[out++] = '\r';
    translated[out++] = c;
  }
  return emit(translated, out);
}

int SegmentWriter::flush() { return 0; }

}  // namespace relvex
