// SPDX-License-Identifier: MIT
// Reading an input whole, within its bound.
#include "afb120/input_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "input/recfile.h"
#include "io/output_file.h"
#include "toolkit/camt_reader.h"

namespace afb120 {
namespace {

constexpr std::size_t CHUNK = 64 * 1024;

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(page_size);
}

// Asks for huge pages over the whole 2 MiB pages of a fresh buffer: a few
// hundred page faults instead of tens of thousands for a large file, as
// relvex's input. Only advice: the kernel may decline it.
void ask_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (begin + size) & ~(HUGE_PAGE - 1);
  if (last > first) {
    (void)::madvise(reinterpret_cast<void*>(first), last - first,
                    MADV_HUGEPAGE);
  }
}

enum class ReadResult { Ok, Failed, OverLimit };

// Appends everything fd gives to *bytes, or stops once it gives more than
// limit bytes. For a regular file, whose size *bytes was reserved for.
// Failed leaves errno set.
ReadResult read_all(int fd, std::uint64_t limit, std::string* bytes) {
  std::array<char, CHUNK> chunk;
  for (;;) {
    const std::uint64_t room = limit - bytes->size() + 1;  // one past: refuse
    const std::size_t want =
        room < CHUNK ? static_cast<std::size_t>(room) : CHUNK;
    const ssize_t got = ::read(fd, chunk.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadResult::Failed;
    if (got == 0) return ReadResult::Ok;
    bytes->append(chunk.data(), static_cast<std::size_t>(got));
    if (bytes->size() > limit) return ReadResult::OverLimit;
  }
}

// A pipe or a device tells its size only at its end. A string grown as it
// fills would hold its old and new buffers at once, twice the bytes read and
// more (a 4 GiB limit reached 8 GiB); blocks do not move. Never more than
// limit bytes plus one block are held, and so again while the blocks are
// joined into one buffer of the exact size, each freed once copied.
constexpr std::size_t BLOCK = std::size_t{16} << 20;

ReadResult read_unsized(int fd, std::uint64_t limit, std::string* bytes) {
  std::vector<std::unique_ptr<char[]>> blocks;
  std::uint64_t total = 0;
  std::size_t in_last = BLOCK;  // bytes in the last block
  for (;;) {
    if (in_last == BLOCK) {
      // Left unset: its pages are not touched until read into.
      blocks.push_back(std::unique_ptr<char[]>(new char[BLOCK]));
      in_last = 0;
    }
    const std::uint64_t room = limit - total + 1;  // one past: refuse
    const std::size_t space = BLOCK - in_last;
    const std::size_t want =
        room < space ? static_cast<std::size_t>(room) : space;
    const ssize_t got = ::read(fd, blocks.back().get() + in_last, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadResult::Failed;
    if (got == 0) break;
    in_last += static_cast<std::size_t>(got);
    total += static_cast<std::uint64_t>(got);
    if (total > limit) return ReadResult::OverLimit;
  }
  bytes->reserve(static_cast<std::size_t>(total));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t size = i + 1 < blocks.size() ? BLOCK : in_last;
    bytes->append(blocks[i].get(), size);
    blocks[i].reset();
  }
  return ReadResult::Ok;
}

// The words of a refusal for an input that was cut shorter while it was
// read, for load_statement_file and report_if_shrank alike.
constexpr const char* SHRANK = "the file shrank while it was read";

// Maps a regular file (relvex's record file, records of one byte so that
// any size loads) from its descriptor, which it takes over and keeps to
// watch the file's size, and reads its statements in place. False, after
// saying why through refuse, when it cannot.
template <typename Refuse>
bool load_in_place(relvex::UniqueFd fd, const Refuse& refuse,
                   LoadedFile* loaded, const ReadOptions& options) {
  relvex::RecordFilePtr records(relvex::recfile_create(0, 1));
  if (records == nullptr) return refuse("not enough memory to hold it");
  const int result = relvex::recfile_load_fd(records.get(), fd.release());
  if (result == relvex::RECFILE_NO_MEMORY) {
    return refuse("not enough memory to hold it");
  }
  if (result != relvex::RECFILE_OK) {
    // Only a read that ended early has no errno: the file got shorter.
    return refuse(records->load_errno == 0
                      ? std::string(SHRANK)
                      : std::string(std::strerror(records->load_errno)));
  }
  if (before_reading_statements != nullptr) before_reading_statements();
  // A camt.053 document is parsed in place, so in a copy of its own; the
  // records made of it are what the statements view.
  if (records->data != nullptr &&
      looks_like_xml(std::string_view(
          records->data, static_cast<std::size_t>(records->file_size)))) {
    std::string bytes(records->data,
                      static_cast<std::size_t>(records->file_size));
    records.reset();
    loaded->file = read_camt053_file(std::move(bytes), options);
    return true;
  }
  // The statements view the mapping, so the file takes it over.
  loaded->file = read_statement_file(std::move(records), options);
  if (input_shrank(loaded->file)) {
    loaded->file = StatementFile();
    return refuse(SHRANK);
  }
  return true;
}

}  // namespace

bool load_statement_file(const std::string& path, std::uint64_t max_input_bytes,
                         Printer& printer, LoadedFile* loaded,
                         const ReadOptions& options) {
  const std::string name = display_name(path);
  auto refuse = [&](const std::string& why) {
    printer.error(name, "cannot read: " + why);
    return false;
  };
  relvex::UniqueFd owned;
  int fd = STDIN_FILENO;
  if (path != "-") {
    owned.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (owned.get() < 0) return refuse(std::strerror(errno));
    fd = owned.get();
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return refuse(std::strerror(EISDIR));

  std::uint64_t limit = max_input_bytes;
  if (S_ISREG(status.st_mode)) {
    // A file's size is known before reading: one too large is refused
    // without taking any memory. The statements then take several times
    // the file's size, which the catch below answers.
    limit = physical_memory();
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limit) {
      return refuse("its " + std::to_string(size) +
                    " bytes do not fit in this machine's memory of " +
                    std::to_string(limit) + " bytes");
    }
  }
  try {
    // A regular file named by its path is read in place, through the one
    // descriptor opened for it; standard input is read.
    if (S_ISREG(status.st_mode) && path != "-") {
      return load_in_place(std::move(owned), refuse, loaded, options);
    }
    loaded->bytes.clear();
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
      // One buffer of the file's size: growing it as it fills would hold two
      // copies at once.
      loaded->bytes.reserve(static_cast<std::size_t>(status.st_size));
      ask_huge_pages(loaded->bytes.data(),
                     static_cast<std::size_t>(status.st_size));
    }
    const ReadResult result = S_ISREG(status.st_mode)
                                  ? read_all(fd, limit, &loaded->bytes)
                                  : read_unsized(fd, limit, &loaded->bytes);
    if (result == ReadResult::Failed) return refuse(std::strerror(errno));
    if (result == ReadResult::OverLimit) {
      loaded->bytes = std::string();
      // A regular file gets here only by growing while it is read.
      return refuse(S_ISREG(status.st_mode)
                        ? "it grew past this machine's memory of " +
                              std::to_string(limit) + " bytes"
                        : "it holds more than " + std::to_string(limit) +
                              " bytes (--max-input-bytes)");
    }
    // The statements view the bytes, so the file takes them over.
    loaded->file = looks_like_xml(loaded->bytes)
                       ? read_camt053_file(std::move(loaded->bytes), options)
                       : read_statement_file(std::move(loaded->bytes), options);
    loaded->bytes = std::string();
  } catch (const std::bad_alloc&) {
    loaded->bytes = std::string();
    return refuse("not enough memory to hold it");
  } catch (const std::length_error&) {
    loaded->bytes = std::string();
    return refuse("not enough memory to hold it");
  }
  return true;
}

bool report_if_shrank(std::string_view name, const StatementFile& file,
                      std::string_view outcome, Printer& printer) {
  if (!input_shrank(file)) return false;
  printer.error(name,
                "cannot read: " + std::string(SHRANK) + std::string(outcome));
  return true;
}

}  // namespace afb120
