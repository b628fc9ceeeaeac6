// The record file: one load of the whole input, then copies out through a
// cursor.
#include "input/recfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
};

void load_copy_path(Load& load) {
  const std::size_t length = std::strlen(load.path);
  if (length > RECFILE_MAX_PATH) {
    load.error = RECFILE_PATH_TOO_LONG;
    return;
  }
  std::memcpy(load.file->file_name.data(), load.path, length + 1);
}

void load_open(Load& load) {
  load.fd = ::open(load.path, O_RDONLY | O_CLOEXEC);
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
  }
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

void load_allocate(Load& load) {
  const std::uint64_t size = load.file->file_size;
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
  ::close(load.fd);
  load.fd = -1;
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

int recfile_free_data(RecordFile* file) {
  if (file != nullptr && file->data != nullptr) {
    std::free(file->data);
    file->data = nullptr;
  }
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
  while (file->current_index + 1 < file->record_count) {
    ++file->current_index;
    file->current_record = record_at(*file, file->current_index);
    if (file->current_record[0] == code[0] &&
        file->current_record[1] == code[1]) {
      copy_out(*file, length, buffer);
      return RECFILE_OK;
    }
  }
  return RECFILE_NO_RECORD;
}

}  // namespace relvex
