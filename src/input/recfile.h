// SPDX-License-Identifier: MIT
// A whole file of fixed-length records held in memory, walked with a cursor.
// Knows nothing of what the records mean; checks only that the file is a
// whole number of records.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace relvex {

// Result codes of recfile_load.
inline constexpr int RECFILE_OK = 0;
inline constexpr int RECFILE_NO_RECORD = 1;       // cursor: nothing to hand out
inline constexpr int RECFILE_NO_MEMORY = 11;      // no buffer for the data
inline constexpr int RECFILE_PATH_TOO_LONG = 14;  // path over 255 bytes
inline constexpr int RECFILE_CANNOT_READ = 24;    // cannot open, read or size

inline constexpr std::size_t RECFILE_MAX_PATH = 255;

struct RecordFile {
  std::array<char, RECFILE_MAX_PATH + 1> file_name;  // zero-terminated copy
  std::uint64_t file_size;
  std::uint32_t record_length;  // at least 1
  std::uint64_t record_count;   // file_size / record_length
  // file_size bytes of the file, then two zero bytes that make the two-byte
  // look-ahead past the last record safe. Never written after the load.
  // A regular file is mapped (read-only, private) rather than read: see
  // recfile_load.
  char* data;
  std::uint64_t current_index;
  const char* current_record;  // none until the first recfile_first
  std::int32_t caller_word;    // stored unchanged, read by nobody
  // Why the last load failed, for a diagnostic: errno of the failing call,
  // or 0 when the failure was the size (not a whole number of records).
  int load_errno;
  // The mapping behind data, when the file was mapped: its whole length
  // (whole pages, the zero bytes after the file included); 0 when data is a
  // heap buffer.
  std::size_t mapped_length;
  // The file the data came from, to tell whether a path names it.
  std::uint64_t file_device;
  std::uint64_t file_inode;
  // Set (from a signal handler) when pages of the mapped file vanished under
  // the reader: the file shrank after the load. Those pages now read as zero
  // bytes; nothing read from data since is the file's. Stays set.
  volatile std::sig_atomic_t
      vanished;  // The descriptor a load by recfile_load_fd came from, kept
                 // open so that
  // the file's size can still be watched; -1 for every other load. Closed by
  // recfile_free_data.
  int source_fd;
};

// The heap behind every allocation of this unit; only tests replace it.
// Without it: std::malloc, and for file data of 2 MiB or more an
// std::aligned_alloc on huge-page boundaries. All are released by std::free.
using AllocateFn = void* (*)(std::size_t);
inline AllocateFn recfile_allocate = nullptr;

// Returns a new, empty RecordFile for records of record_length bytes, or
// nullptr when memory is short. The caller releases it with recfile_destroy.
[[nodiscard]] RecordFile* recfile_create(std::int32_t caller_word,
                                         std::uint32_t record_length);

// Loads the file at path whole. Returns RECFILE_OK, RECFILE_PATH_TOO_LONG,
// RECFILE_CANNOT_READ (missing, unreadable, a directory, a size that is not a
// whole number of records, or fewer bytes than its size could be read) or
// RECFILE_NO_MEMORY. On failure the RecordFile holds no data. The file is open
// only inside this call.
//
// A non-empty regular file is mapped, not copied: its pages come from the
// page cache as they are read, and the two zero bytes are the tail of its
// last page or an anonymous zero page mapped after it. A file larger than
// the machine's memory and swap together is refused with RECFILE_NO_MEMORY,
// as its buffer would be. If the file shrinks while mapped, reading a
// vanished page raises SIGBUS: a handler installed while any RecordFile is
// mapped puts a zero page in its place and sets `vanished`, so the reader
// goes on and must check recfile_vanished before trusting what it read.
// Other files (pipes, devices), and every file while recfile_allocate is
// set, are read into a heap buffer.
[[nodiscard]] int recfile_load(RecordFile* file, const char* path);

// The same load from the file open on fd, read from its start: the file is
// opened once, and the path that named it may name another file by now
// without harm. The RecordFile takes fd over whatever the result: on success
// it is kept as source_fd, on failure closed. file_name is left empty (the
// file is known by its descriptor), so RECFILE_PATH_TOO_LONG never comes.
[[nodiscard]] int recfile_load_fd(RecordFile* file, int fd);

// True when pages of a mapped file vanished since the load (see
// recfile_load). Always false for data read into the heap.
[[nodiscard]] inline bool recfile_vanished(const RecordFile* file) {
  return file->vanished != 0;
}

// Replaces mapped data by a copy on the heap, so that the file itself may
// change from now on (a run about to write its output over its input).
// Returns RECFILE_OK (also for data already on the heap) or
// RECFILE_NO_MEMORY, the mapping then kept. `vanished` keeps its value.
[[nodiscard]] int recfile_copy_data(RecordFile* file);

// The same load from bytes already in memory (copied): RECFILE_OK,
// RECFILE_CANNOT_READ for a size that is not a whole number of records, or
// RECFILE_NO_MEMORY.
[[nodiscard]] int recfile_load_bytes(RecordFile* file, const char* bytes,
                                     std::uint64_t size);

// Releases the data, if any, and closes source_fd. Accepts nullptr. Always 0.
int recfile_free_data(RecordFile* file);

// Releases the data and the RecordFile itself. Accepts nullptr. Always 0.
int recfile_destroy(RecordFile* file);

// The cursor operations. On success each writes record_length into *length
// and copies exactly record_length bytes (no terminator) into buffer, then
// returns 0. They return RECFILE_NO_RECORD, writing nothing, when there is no
// record to hand out.
//
// recfile_first: puts the cursor on record 0.
[[nodiscard]] int recfile_first(RecordFile* file, std::uint32_t* length,
                                char* buffer);
// recfile_next: moves the cursor one record on.
[[nodiscard]] int recfile_next(RecordFile* file, std::uint32_t* length,
                               char* buffer);
// recfile_find_next: moves the cursor forward, starting after the current
// record, to the first record whose first two bytes equal code[0], code[1].
// Without a match the cursor stays on the last record. Only the match is
// copied out; the records passed over are compared in place.
[[nodiscard]] int recfile_find_next(RecordFile* file, const char* code,
                                    std::uint32_t* length, char* buffer);

// Moves the cursor one record on like recfile_next, copying nothing: the
// caller reads the record at current_record. Returns 0, or RECFILE_NO_RECORD
// with nothing changed.
[[nodiscard]] inline int recfile_advance(RecordFile* file) {
  if (file->current_index + 1 >= file->record_count) return RECFILE_NO_RECORD;
  ++file->current_index;
  file->current_record += file->record_length;
  return RECFILE_OK;
}

struct RecordFileDeleter {
  void operator()(RecordFile* file) const noexcept { recfile_destroy(file); }
};
using RecordFilePtr = std::unique_ptr<RecordFile, RecordFileDeleter>;

}  // namespace relvex
