// SPDX-License-Identifier: MIT
// The record file: one load of the whole input, mapped or read, then copies
// out through a cursor.
#include "input/recfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace relvex {
namespace {

void* allocate(std::size_t size) {
  return recfile_allocate != nullptr ? recfile_allocate(size)
                                     : std::malloc(size);
}

// Transparent huge pages are this large on x86-64 and arm64 (4 KiB base).
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

// The buffer for a file's data. Filling fresh memory costs one page fault
// per 4 KiB page, the larger part of loading a large file; on huge pages it
// costs one per 2 MiB. Any buffer here is released by std::free.
void* allocate_data(std::size_t size) {
  if (recfile_allocate != nullptr || size < HUGE_PAGE) return allocate(size);
  // aligned_alloc wants a multiple of the alignment; the rounding stays
  // below one huge page.
  const std::size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (rounded < size) return nullptr;
  void* data = std::aligned_alloc(HUGE_PAGE, rounded);
  // Only a hint: without huge pages the buffer works as well, only slower.
  if (data != nullptr)
    (void)::madvise(data, size / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
  return data;
}

// The mapped files, for the SIGBUS handler: it may only look at what is
// lock-free. A slot is free while its file is null. More files mapped at once
// than slots are read instead.
struct MappedSlot {
  std::atomic<char*> begin{nullptr};
  std::atomic<std::size_t> length{0};
  std::atomic<RecordFile*> file{nullptr};
};
constexpr std::size_t MAPPED_SLOTS = 8;
MappedSlot mapped_slots[MAPPED_SLOTS];
int mapped_files = 0;  // slots in use; the handler is installed while > 0
struct sigaction previous_sigbus {};

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A page of a mapped file that no longer exists (the file was cut shorter)
// becomes an anonymous zero page, and its file is marked; the faulting read
// then completes, reading zeros. A fault outside every mapping is not ours:
// the previous disposition is put back and the fault, repeated on return,
// goes to it.
void on_sigbus(int, siginfo_t* info, void*) {
  char* address = static_cast<char*>(info->si_addr);
  for (MappedSlot& slot : mapped_slots) {
    RecordFile* file = slot.file.load(std::memory_order_acquire);
    char* begin = slot.begin.load(std::memory_order_relaxed);
    if (file == nullptr || address < begin ||
        address >= begin + slot.length.load(std::memory_order_relaxed)) {
      continue;
    }
    const std::size_t page = page_size();
    const auto offset = static_cast<std::size_t>(address - begin);
    char* start = begin + offset / page * page;
    if (::mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
               -1, 0) == MAP_FAILED) {
      break;  // nothing to read there: let the fault end the process
    }
    file->vanished = 1;
    return;
  }
  ::sigaction(SIGBUS, &previous_sigbus, nullptr);
}

bool register_mapping(RecordFile* file, char* begin, std::size_t length) {
  for (MappedSlot& slot : mapped_slots) {
    if (slot.file.load(std::memory_order_relaxed) != nullptr) continue;
    if (mapped_files == 0) {
      struct sigaction action {};
      action.sa_sigaction = on_sigbus;
      action.sa_flags = SA_SIGINFO;
      sigemptyset(&action.sa_mask);
      if (::sigaction(SIGBUS, &action, &previous_sigbus) != 0) return false;
    }
    slot.begin.store(begin, std::memory_order_relaxed);
    slot.length.store(length, std::memory_order_relaxed);
    slot.file.store(file, std::memory_order_release);
    ++mapped_files;
    return true;
  }
  return false;
}

void unregister_mapping(const RecordFile* file) {
  for (MappedSlot& slot : mapped_slots) {
    if (slot.file.load(std::memory_order_relaxed) != file) continue;
    slot.file.store(nullptr, std::memory_order_release);
    if (--mapped_files == 0) ::sigaction(SIGBUS, &previous_sigbus, nullptr);
    return;
  }
}

// Whether a file of this size could be held in memory at all: the bound
// that a heap buffer meets when the kernel refuses an allocation larger
// than its memory and swap. A mapping needs no such memory up front, but
// going through a file of terabytes would take hours all the same.
bool fits_memory(std::uint64_t size) {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return true;
  const std::uint64_t total =
      (static_cast<std::uint64_t>(info.totalram) + info.totalswap) *
      info.mem_unit;
  return size <= total;
}

void copy_out(const RecordFile& file, std::uint32_t* length, char* buffer) {
  *length = file.record_length;
  std::memcpy(buffer, file.current_record, file.record_length);
}

const char* record_at(const RecordFile& file, std::uint64_t index) {
  return file.data + index * file.record_length;
}

// The state of one load, walked as steps 0 to 19 like the other step machines.
struct Load {
  RecordFile* file;
  const char* path;
  int fd = -1;
  int error = RECFILE_OK;
  bool regular = false;  // a regular file, which can be mapped
  bool given = false;    // fd came from the caller: never closed here
};

void load_copy_path(Load& load) {
  if (load.given) {
    load.file->file_name[0] = '\0';
    return;
  }
  const std::size_t length = std::strlen(load.path);
  if (length > RECFILE_MAX_PATH) {
    load.error = RECFILE_PATH_TOO_LONG;
    return;
  }
  std::memcpy(load.file->file_name.data(), load.path, length + 1);
}

void load_open(Load& load) {
  if (!load.given) load.fd = ::open(load.path, O_RDONLY | O_CLOEXEC);
  if (load.fd < 0) {
    load.file->load_errno = errno;
    load.error = RECFILE_CANNOT_READ;
    return;
  }
  // A directory opens for reading on Linux, and its "size" means nothing.
  struct stat status {};
  if (::fstat(load.fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    load.file->load_errno = S_ISDIR(status.st_mode) ? EISDIR : errno;
    load.error = RECFILE_CANNOT_READ;
    return;
  }
  load.regular = S_ISREG(status.st_mode);
  load.file->file_device = status.st_dev;
  load.file->file_inode = status.st_ino;
}

void load_size(Load& load) {
  const off_t end = ::lseek(load.fd, 0, SEEK_END);
  if (end < 0 || ::lseek(load.fd, 0, SEEK_SET) != 0) {
    load.file->load_errno = errno;
    load.error = RECFILE_CANNOT_READ;
    return;
  }
  load.file->file_size = static_cast<std::uint64_t>(end);
  if (load.file->file_size % load.file->record_length != 0) {
    load.file->load_errno = 0;
    load.error = RECFILE_CANNOT_READ;
  }
}

// Maps the file and the zero bytes after it: a reservation of whole pages
// with room for the two bytes, the file mapped over its start. Past the end
// of the file its last page reads as zeros; when the size is a whole number
// of pages the page after it is the reservation's own zero page.
bool load_map(Load& load) {
  RecordFile& file = *load.file;
  const std::size_t page = page_size();
  const auto size = static_cast<std::size_t>(file.file_size);
  if (size > std::numeric_limits<std::size_t>::max() - 2 * page) return false;
  const std::size_t length = (size + 2 + page - 1) / page * page;
  void* reserved = ::mmap(nullptr, length, PROT_READ,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
  // Populated at once, so that the run's loop takes no page faults. Against
  // MADV_SEQUENTIAL (pages faulted in as read) the wall times of make
  // bench's 1M statement were within the machine's noise of each other.
  if (::mmap(reserved, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE,
             load.fd, 0) == MAP_FAILED ||
      !register_mapping(&file, static_cast<char*>(reserved), length)) {
    ::munmap(reserved, length);
    return false;
  }
  file.data = static_cast<char*>(reserved);
  file.mapped_length = length;
  return true;
}

void load_allocate(Load& load) {
  const std::uint64_t size = load.file->file_size;
  if (load.regular && size > 0 && recfile_allocate == nullptr) {
    if (!fits_memory(size)) {
      load.error = RECFILE_NO_MEMORY;
      return;
    }
    // A file that cannot be mapped is read as any other.
    if (load_map(load)) return;
  }
  if (size > std::numeric_limits<std::size_t>::max() - 2) {
    load.error = RECFILE_NO_MEMORY;
    return;
  }
  load.file->data =
      static_cast<char*>(allocate_data(static_cast<std::size_t>(size) + 2));
  if (load.file->data == nullptr) load.error = RECFILE_NO_MEMORY;
}

void load_read(Load& load) {
  RecordFile& file = *load.file;
  if (file.mapped_length != 0) {
    file.record_count = file.file_size / file.record_length;
    return;
  }
  // One read() returns at most about 2 GiB, and a file may shrink under us:
  // read until every byte of the size is in, and refuse a short file.
  std::uint64_t done = 0;
  while (done < file.file_size) {
    const ssize_t got = ::read(load.fd, file.data + done,
                               static_cast<std::size_t>(file.file_size - done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      file.load_errno = got < 0 ? errno : 0;
      load.error = RECFILE_CANNOT_READ;
      return;
    }
    done += static_cast<std::uint64_t>(got);
  }
  file.data[file.file_size] = '\0';
  file.data[file.file_size + 1] = '\0';
  file.record_count = file.file_size / file.record_length;
}

void load_step(Load& load, int step) {
  switch (step) {
    case 0: load_copy_path(load); break;
    case 1: load_open(load); break;
    case 2: load_size(load); break;
    case 3: load_allocate(load); break;
    case 4: load_read(load); break;
    default: break;
  }
}

}  // namespace

RecordFile* recfile_create(std::int32_t caller_word,
                           std::uint32_t record_length) {
  if (record_length == 0) return nullptr;
  void* memory = allocate(sizeof(RecordFile));
  if (memory == nullptr) return nullptr;
  auto* file = new (memory) RecordFile{};
  file->current_index = 0;
  file->record_count = 0;
  file->caller_word = caller_word;
  file->data = nullptr;
  file->record_length = record_length;
  file->source_fd = -1;
  return file;
}

int recfile_load(RecordFile* file, const char* path) {
  Load load{file, path};
  for (int step = 0; step < 20 && load.error == RECFILE_OK; ++step) {
    load_step(load, step);
  }
  if (load.fd >= 0) ::close(load.fd);
  if (load.error != RECFILE_OK) {
    recfile_free_data(file);
    file->record_count = 0;
  }
  return load.error;
}

int recfile_load_fd(RecordFile* file, int fd) {
  Load load{file, nullptr, fd};
  load.given = true;
  for (int step = 0; step < 20 && load.error == RECFILE_OK; ++step) {
    load_step(load, step);
  }
  if (load.error != RECFILE_OK) {
    if (fd >= 0) ::close(fd);
    recfile_free_data(file);
    file->record_count = 0;
    return load.error;
  }
  if (file->source_fd >= 0) ::close(file->source_fd);
  file->source_fd = fd;
  return RECFILE_OK;
}

int recfile_load_bytes(RecordFile* file, const char* bytes,
                       std::uint64_t size) {
  file->file_size = size;
  Load load{file, nullptr};
  if (size % file->record_length != 0) {
    file->load_errno = 0;
    load.error = RECFILE_CANNOT_READ;
  }
  if (load.error == RECFILE_OK) load_allocate(load);
  if (load.error != RECFILE_OK) {
    recfile_free_data(file);
    file->record_count = 0;
    return load.error;
  }
  if (size > 0) std::memcpy(file->data, bytes, static_cast<std::size_t>(size));
  file->data[size] = '\0';
  file->data[size + 1] = '\0';
  file->record_count = size / file->record_length;
  return RECFILE_OK;
}

int recfile_copy_data(RecordFile* file) {
  if (file->mapped_length == 0) return RECFILE_OK;
  Load load{file, nullptr};
  const char* mapped = file->data;
  const std::size_t mapped_length = file->mapped_length;
  file->data = nullptr;
  file->mapped_length = 0;
  // allocate_data sees a plain heap buffer to make now.
  load_allocate(load);
  if (load.error != RECFILE_OK) {
    file->data = const_cast<char*>(mapped);
    file->mapped_length = mapped_length;
    return load.error;
  }
  const auto size = static_cast<std::size_t>(file->file_size);
  std::memcpy(file->data, mapped, size);
  file->data[size] = '\0';
  file->data[size + 1] = '\0';
  if (file->current_record != nullptr) {
    file->current_record = record_at(*file, file->current_index);
  }
  unregister_mapping(file);
  ::munmap(const_cast<char*>(mapped), mapped_length);
  return RECFILE_OK;
}

int recfile_free_data(RecordFile* file) {
  if (file == nullptr) return 0;
  if (file->source_fd >= 0) {
    ::close(file->source_fd);
    file->source_fd = -1;
  }
  if (file->data == nullptr) return 0;
  if (file->mapped_length != 0) {
    unregister_mapping(file);
    ::munmap(file->data, file->mapped_length);
    file->mapped_length = 0;
  } else {
    std::free(file->data);
  }
  file->data = nullptr;
  return 0;
}

int recfile_destroy(RecordFile* file) {
  if (file == nullptr) return 0;
  recfile_free_data(file);
  file->~RecordFile();
  std::free(file);
  return 0;
}

int recfile_first(RecordFile* file, std::uint32_t* length, char* buffer) {
  if (file->record_count == 0) return RECFILE_NO_RECORD;
  file->current_index = 0;
  file->current_record = file->data;
  copy_out(*file, length, buffer);
  return RECFILE_OK;
}

int recfile_next(RecordFile* file, std::uint32_t* length, char* buffer) {
  if (file->current_index + 1 >= file->record_count) return RECFILE_NO_RECORD;
  ++file->current_index;
  file->current_record = record_at(*file, file->current_index);
  copy_out(*file, length, buffer);
  return RECFILE_OK;
}

int recfile_find_next(RecordFile* file, const char* code, std::uint32_t* length,
                      char* buffer) {
  if (file->current_index + 1 >= file->record_count) return RECFILE_NO_RECORD;
  // Walked by pointer, the index worked out once at the end.
  const char* record = file->current_record;
  const char* last = record_at(*file, file->record_count - 1);
  const std::size_t step = file->record_length;
  do {
    record += step;
  } while ((record[0] != code[0] || record[1] != code[1]) && record != last);
  file->current_record = record;
  file->current_index = static_cast<std::uint64_t>(record - file->data) / step;
  if (record[0] != code[0] || record[1] != code[1]) return RECFILE_NO_RECORD;
  copy_out(*file, length, buffer);
  return RECFILE_OK;
}

}  // namespace relvex
