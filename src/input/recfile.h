// A whole file of fixed-length records held in memory, walked with a cursor.
// Knows nothing of what the records mean; checks only that the file is a
// whole number of records.
#pragma once

#include <array>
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
  char* data;
  std::uint64_t current_index;
  const char* current_record;  // none until the first recfile_first
  std::int32_t caller_word;    // stored unchanged, read by nobody
  // Why the last load failed, for a diagnostic: errno of the failing call,
  // or 0 when the failure was the size (not a whole number of records).
  int load_errno;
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

// Reads the file at path whole. Returns RECFILE_OK, RECFILE_PATH_TOO_LONG,
// RECFILE_CANNOT_READ (missing, unreadable, a directory, a size that is not a
// whole number of records, or fewer bytes than its size could be read) or
// RECFILE_NO_MEMORY. On failure the RecordFile holds no data. The file is open
// only inside this call.
[[nodiscard]] int recfile_load(RecordFile* file, const char* path);

// The same load from bytes already in memory (copied): RECFILE_OK,
// RECFILE_CANNOT_READ for a size that is not a whole number of records, or
// RECFILE_NO_MEMORY.
[[nodiscard]] int recfile_load_bytes(RecordFile* file, const char* bytes,
                                     std::uint64_t size);

// Releases the data, if any. Accepts nullptr. Always 0.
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
// Without a match the cursor stays on the last record.
[[nodiscard]] int recfile_find_next(RecordFile* file, const char* code,
                                    std::uint32_t* length, char* buffer);

struct RecordFileDeleter {
  void operator()(RecordFile* file) const noexcept { recfile_destroy(file); }
};
using RecordFilePtr = std::unique_ptr<RecordFile, RecordFileDeleter>;

}  // namespace relvex
