// SPDX-License-Identifier: MIT
// Output descriptors: creation and whole writes.
#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace relvex {

// Writes whole byte ranges to a descriptor and opens output files, repeating calls that a signal
// interrupted.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -1;
    // Without this, a zero count would leave size unchanged and the loop could repeat without end.
    if (done == 0) {
      errno = ENOSPC;
      return -1;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

int create_output_file(const char* path) {
  int fd = -1;
  do {
    fd =
        ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace relvex
