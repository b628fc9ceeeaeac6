// SPDX-License-Identifier: MIT
// The record file: load, framing check, cursor and look-ahead.
#include "input/recfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/files.h"

namespace relvex {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr std::uint32_t LENGTH = 120;

// Ten records whose codes are given two characters each ("01", "04", ...);
// the rest of each record is its index as filler.
std::string records_with_codes(std::initializer_list<std::string_view> codes) {
  // For the codes 01 and 04 this gives "01" and 118 times a, then "04" and 118 times b. The
  // changing filler tells records with the same code apart. A code must have exactly two
  // characters, or its record would no longer be 120 bytes long and the ones after it would shift.
  std::string bytes;
  char filler = 'a';
  for (const std::string_view code : codes) {
    std::string record(LENGTH, filler++);
    record.replace(0, 2, code);
    bytes += record;
  }
  return bytes;
}

// Gives each test its own directory, record file and output variables. The file is declared after
// the directory, so it is destroyed first.
class LoadedFile : public ::testing::Test {
 protected:
  // Can be called several times in one test: the same path is rewritten and a fresh record file
  // replaces the previous one, so no cursor or count carries over. Creation is checked with EXPECT
  // because ASSERT works only in functions that return void.
  int load(std::string_view bytes) {
    const auto path = dir_.file("statement.afb");
    write_file(path, bytes);
    file_.reset(recfile_create(0, LENGTH));
    EXPECT_NE(file_, nullptr);
    return recfile_load(file_.get(), path.c_str());
  }

  TempDir dir_;
  RecordFilePtr file_;
  // Filled with # so that a test can tell a record copied here from a call that wrote nothing.
  std::string buffer_ = std::string(LENGTH, '#');
  std::uint32_t length_ = 0;
};

TEST_F(LoadedFile, SizeMustBeAWholeNumberOfRecords) {
  struct Case {
    std::size_t size;
    int result;
    std::uint64_t records;
  };
  constexpr Case cases[] = {
      {0, RECFILE_OK, 0},   {119, RECFILE_CANNOT_READ, 0},
      {120, RECFILE_OK, 1}, {121, RECFILE_CANNOT_READ, 0},
      {240, RECFILE_OK, 2}, {241, RECFILE_CANNOT_READ, 0},
  };
  // The sizes lie on and next to multiples of 120. Zero bytes count as a whole number of records,
  // so an empty file loads with none, while a partial record at the end refuses the whole file:
  // 241 bytes give no records, not two.
  for (const Case& c : cases) {
    EXPECT_EQ(load(std::string(c.size, 'x')), c.result) << c.size;
    EXPECT_EQ(file_->record_count, c.records) << c.size;
    if (c.result != RECFILE_OK) {
      EXPECT_EQ(file_->data, nullptr) << c.size;
    }
  }
}

// The two bytes stand where the code of a following record would be, so code that peeks past the
// last record reads zeros there and not memory outside the data.
TEST_F(LoadedFile, DataIsFollowedByTwoZeroBytes) {
  const std::string bytes = records_with_codes({"01", "07"});
  ASSERT_EQ(load(bytes), RECFILE_OK);
  EXPECT_EQ(std::string_view(file_->data, bytes.size()), bytes);
  EXPECT_EQ(file_->data[bytes.size()], '\0');
  EXPECT_EQ(file_->data[bytes.size() + 1], '\0');
  EXPECT_EQ(file_->file_size, bytes.size());
}

// Files of two mebibytes and more sit in a buffer of their own alignment;
// every byte must still land in its place, with the two zero bytes after.
TEST_F(LoadedFile, LargeFilesAreReadWholeAndInPlace) {
  // 2 MiB - 32 bytes, 2 MiB + 88 and 4 MiB + 56.
  constexpr std::size_t counts[] = {17476, 17477, 34953};
  for (const std::size_t count : counts) {
    std::string bytes(count * LENGTH, ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // With a period of 89, data that landed in the wrong place differs from what is expected: a
      // shift of one record moves the pattern by 31 characters (120 - 89), a shift of one
      // 4096-byte page by 2 (4096 - 46 * 89).
      bytes[i] = static_cast<char>('!' + i % 89);  // 89: prime to 120 and 4096
    }
    ASSERT_EQ(load(bytes), RECFILE_OK) << count;
    EXPECT_EQ(file_->record_count, count);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(std::string_view(file_->data, bytes.size()) == bytes) << count;
    EXPECT_EQ(file_->data[bytes.size()], '\0') << count;
    EXPECT_EQ(file_->data[bytes.size() + 1], '\0') << count;

    // The same bytes loaded from memory must end up laid out exactly as those read from the file.
    RecordFilePtr in_memory(recfile_create(0, LENGTH));
    ASSERT_EQ(recfile_load_bytes(in_memory.get(), bytes.data(), bytes.size()),
              RECFILE_OK);
    EXPECT_TRUE(std::string_view(in_memory->data, bytes.size()) == bytes)
        << count;
    EXPECT_EQ(in_memory->data[bytes.size() + 1], '\0') << count;
  }
}

TEST_F(LoadedFile, EmptyFileHasNoFirstRecord) {
  // Loading succeeds here, so callers learn that there is nothing to read only from the first
  // cursor call.
  ASSERT_EQ(load(""), RECFILE_OK);
  EXPECT_EQ(recfile_first(file_.get(), &length_, buffer_.data()),
            RECFILE_NO_RECORD);
  EXPECT_EQ(length_, 0u);
  EXPECT_EQ(buffer_, std::string(LENGTH, '#'));
}

TEST_F(LoadedFile, CursorHandsOutCopiesInOrder) {
  const std::string bytes = records_with_codes({"01", "04", "07"});
  ASSERT_EQ(load(bytes), RECFILE_OK);
  ASSERT_EQ(recfile_first(file_.get(), &length_, buffer_.data()), RECFILE_OK);
  EXPECT_EQ(length_, LENGTH);
  EXPECT_EQ(buffer_, bytes.substr(0, LENGTH));
  ASSERT_EQ(recfile_next(file_.get(), &length_, buffer_.data()), RECFILE_OK);
  EXPECT_EQ(buffer_, bytes.substr(LENGTH, LENGTH));
  ASSERT_EQ(recfile_next(file_.get(), &length_, buffer_.data()), RECFILE_OK);
  EXPECT_EQ(buffer_, bytes.substr(2 * LENGTH, LENGTH));
  // The buffer receives a copy, but current_record points into the loaded data itself, here at
  // byte 240 for the third record.
  EXPECT_EQ(file_->current_record, file_->data + 2 * LENGTH);

  // At the last record: nothing written, the cursor stays; the look-ahead
  // sees the two zero bytes.
  std::string untouched(LENGTH, '#');
  std::uint32_t length = 0;
  EXPECT_EQ(recfile_next(file_.get(), &length, untouched.data()),
            RECFILE_NO_RECORD);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(untouched, std::string(LENGTH, '#'));
  // The index is zero-based: 2 is the last of three records, and the failed step has not moved it.
  EXPECT_EQ(file_->current_index, 2u);
  EXPECT_EQ(file_->current_record[LENGTH], '\0');
  EXPECT_EQ(file_->current_record[LENGTH + 1], '\0');

  // Back to the start at any time.
  ASSERT_EQ(recfile_first(file_.get(), &length_, buffer_.data()), RECFILE_OK);
  EXPECT_EQ(file_->current_index, 0u);
  EXPECT_EQ(buffer_, bytes.substr(0, LENGTH));
}

TEST_F(LoadedFile, FindNextSkipsCurrentRecordAndTakesTheFirstMatch) {
  const std::string bytes = records_with_codes({"07", "04", "07", "07", "17"});
  ASSERT_EQ(load(bytes), RECFILE_OK);
  // The cursor starts on a record that is itself a 07. The search begins after it, passes the 04
  // and stops at index 2; the second search goes on from there to index 3. If the current record
  // were included, repeated calls would never move on.
  ASSERT_EQ(recfile_first(file_.get(), &length_, buffer_.data()), RECFILE_OK);
  ASSERT_EQ(recfile_find_next(file_.get(), "07", &length_, buffer_.data()),
            RECFILE_OK);
  EXPECT_EQ(file_->current_index, 2u);
  EXPECT_EQ(buffer_, bytes.substr(2 * LENGTH, LENGTH));
  ASSERT_EQ(recfile_find_next(file_.get(), "07", &length_, buffer_.data()),
            RECFILE_OK);
  EXPECT_EQ(file_->current_index, 3u);
}

// Unlike recfile_next, which stays put at the end, a failed search has moved the cursor to the
// last record. A caller that wants to continue from its old place has to go back itself. The code
// 70 holds the same two digits in the other order and must not match.
TEST_F(LoadedFile, FindNextWithoutMatchLeavesCursorOnLastRecord) {
  ASSERT_EQ(load(records_with_codes({"01", "04", "70", "17"})), RECFILE_OK);
  ASSERT_EQ(recfile_first(file_.get(), &length_, buffer_.data()), RECFILE_OK);
  std::string untouched(LENGTH, '#');
  std::uint32_t length = 0;
  EXPECT_EQ(recfile_find_next(file_.get(), "07", &length, untouched.data()),
            RECFILE_NO_RECORD);
  EXPECT_EQ(file_->current_index, 3u);
  EXPECT_EQ(file_->current_record, file_->data + 3 * LENGTH);
  EXPECT_EQ(untouched, std::string(LENGTH, '#'));
  EXPECT_EQ(length, 0u);
  // And from the last record nothing follows at all.
  EXPECT_EQ(recfile_find_next(file_.get(), "17", &length, untouched.data()),
            RECFILE_NO_RECORD);
  EXPECT_EQ(file_->current_index, 3u);
}

TEST_F(LoadedFile, FindNextComparesCaseSensitively) {
  ASSERT_EQ(load(records_with_codes({"01", "0A", "0a"})), RECFILE_OK);
  ASSERT_EQ(recfile_first(file_.get(), &length_, buffer_.data()), RECFILE_OK);
  ASSERT_EQ(recfile_find_next(file_.get(), "0a", &length_, buffer_.data()),
            RECFILE_OK);
  EXPECT_EQ(file_->current_index, 2u);
}

TEST(RecordFileLoad, PathsAndFilesThatCannotBeRead) {
  TempDir dir;
  const std::string base = dir.path().string() + "/";
  // Pads the name with p until the whole path, directory included, has the wanted length. The
  // total must not be below the length of base, since the unsigned subtraction would wrap round to
  // a huge count.
  auto path_of_length = [&](std::size_t total) {
    return base + std::string(total - base.size(), 'p');
  };
  const std::string path_255 = path_of_length(255);
  const std::string path_256 = path_of_length(256);
  write_file(path_255, std::string(120, 'x'));
  write_file(path_256, std::string(120, 'x'));
  std::filesystem::create_directory(dir.file("folder"));

  struct Case {
    std::string path;
    int result;
  };
  const Case cases[] = {
      {path_255, RECFILE_OK},
      {path_256, RECFILE_PATH_TOO_LONG},  // even though the file exists
      {path_of_length(300), RECFILE_PATH_TOO_LONG},
      {base + "missing.afb", RECFILE_CANNOT_READ},
      {dir.file("folder").string(), RECFILE_CANNOT_READ},
  };
  for (const Case& c : cases) {
    RecordFilePtr file(recfile_create(0, LENGTH));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(recfile_load(file.get(), c.path.c_str()), c.result)
        << c.path.size();
    // Data is present exactly when the load succeeded, so a null pointer is a reliable sign of
    // failure.
    EXPECT_EQ(file->data == nullptr, c.result != RECFILE_OK);
    if (c.result == RECFILE_OK) {
      // At 255 characters, the longest path accepted, the stored name must still be complete and
      // closed by its zero byte.
      EXPECT_STREQ(file->file_name.data(), c.path.c_str());
    }
  }
}

// The allocator seam: fail the n-th allocation from now.
int allocations_left = 0;
// Set to 1, the counter lets the first call through and fails the second and later ones. It is
// shared by the tests, so each sets it before it allocates.
void* failing_allocate(std::size_t size) {
  return allocations_left-- > 0 ? std::malloc(size) : nullptr;
}

// The allocator hook is global. TearDown clears it even when a test fails, or later tests in the
// same process would run out of memory too.
class FailingHeap : public ::testing::Test {
 protected:
  void SetUp() override { recfile_allocate = failing_allocate; }
  void TearDown() override { recfile_allocate = nullptr; }
};

TEST_F(FailingHeap, CreateGivesNoneWithoutMemory) {
  allocations_left = 0;
  EXPECT_EQ(recfile_create(0, LENGTH), nullptr);
}

TEST_F(FailingHeap, LoadGivesElevenWithoutMemoryForTheData) {
  TempDir dir;
  write_file(dir.file("in"), std::string(240, 'x'));
  allocations_left = 1;  // the RecordFile itself, then nothing
  RecordFilePtr file(recfile_create(7, LENGTH));
  ASSERT_NE(file, nullptr);
  // The first argument of recfile_create comes back unchanged in caller_word.
  EXPECT_EQ(file->caller_word, 7);
  EXPECT_EQ(recfile_load(file.get(), dir.file("in").c_str()),
            RECFILE_NO_MEMORY);
  EXPECT_EQ(file->data, nullptr);
  EXPECT_EQ(file->record_count, 0u);
  // With no records the call must return before it touches its output pointers, which are null
  // here.
  EXPECT_EQ(recfile_first(file.get(), nullptr, nullptr), RECFILE_NO_RECORD);
}

// A regular file is mapped: its bytes in place, the two zero bytes after
// them also when the file ends on a page boundary (1 024 records are 30
// pages of 4 KiB); a copy taken off the file keeps bytes and cursor.
TEST_F(LoadedFile, MappedFileHoldsItsBytesAndTheZerosAfterThem) {
  // Three records are 360 bytes and end inside a page, where the system fills the rest of a
  // mapping with zeros. 1024 records are 122880 bytes, exactly 30 pages, so no such remainder
  // exists and the zeros must come from elsewhere.
  for (const std::size_t count : {std::size_t{3}, std::size_t{1024}}) {
    std::string bytes(count * LENGTH, ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<char>('!' + i % 89);
    }
    ASSERT_EQ(load(bytes), RECFILE_OK) << count;
    EXPECT_NE(file_->mapped_length, 0u) << count;
    EXPECT_FALSE(recfile_vanished(file_.get()));
    EXPECT_TRUE(std::string_view(file_->data, bytes.size()) == bytes) << count;
    EXPECT_EQ(file_->data[bytes.size()], '\0') << count;
    EXPECT_EQ(file_->data[bytes.size() + 1], '\0') << count;

    ASSERT_EQ(recfile_first(file_.get(), &length_, buffer_.data()), RECFILE_OK);
    // Moves to the second record without copying it out, so that the copy below is made with a
    // cursor that is not at the start.
    ASSERT_EQ(recfile_advance(file_.get()), RECFILE_OK);
    ASSERT_EQ(recfile_copy_data(file_.get()), RECFILE_OK);
    EXPECT_EQ(file_->mapped_length, 0u);
    EXPECT_TRUE(std::string_view(file_->data, bytes.size()) == bytes) << count;
    EXPECT_EQ(file_->data[bytes.size() + 1], '\0') << count;
    EXPECT_EQ(file_->current_index, 1u);
    // The pointer has to follow the data to its new place; the index alone would not show one
    // still aimed at the old mapping.
    EXPECT_EQ(file_->current_record, file_->data + LENGTH);
  }
}

TEST(RecordFileLoad, BytesInMemoryFollowTheSameRules) {
  RecordFilePtr file(recfile_create(0, LENGTH));
  const std::string bytes = records_with_codes({"01", "07"});
  // Only the first 121 of the 240 bytes are offered, one more than a whole record. The refusal
  // must leave the record file usable, as the next load goes into the same one.
  EXPECT_EQ(recfile_load_bytes(file.get(), bytes.data(), 121),
            RECFILE_CANNOT_READ);
  ASSERT_EQ(recfile_load_bytes(file.get(), bytes.data(), bytes.size()),
            RECFILE_OK);
  EXPECT_EQ(file->record_count, 2u);
  EXPECT_EQ(file->data[240], '\0');
  EXPECT_EQ(file->data[241], '\0');
}

// Opened once by the caller: the file is read from the descriptor, which it
// keeps until its data is freed, and closes at once when the load fails.
TEST_F(LoadedFile, ALoadFromADescriptorKeepsItOpenUntilFreed) {
  const auto path = dir_.file("statement.afb");
  const std::string bytes = records_with_codes({"01", "04", "07"});
  write_file(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  file_.reset(recfile_create(0, LENGTH));
  // From here the record file owns the descriptor, so the test never closes it itself.
  ASSERT_EQ(recfile_load_fd(file_.get(), fd), RECFILE_OK);
  EXPECT_EQ(file_->source_fd, fd);
  EXPECT_EQ(file_->file_name[0], '\0');
  EXPECT_NE(file_->mapped_length, 0u);
  EXPECT_EQ(file_->record_count, 3u);
  EXPECT_TRUE(std::string_view(file_->data, bytes.size()) == bytes);
  EXPECT_EQ(file_->data[bytes.size() + 1], '\0');
  // The path may name another file now: the load holds the first one.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  // F_GETFD fails on a closed descriptor, which makes it a test for open or closed that does not
  // disturb the file.
  EXPECT_GE(::fcntl(fd, F_GETFD), 0);
  recfile_free_data(file_.get());
  EXPECT_EQ(file_->source_fd, -1);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is left open";

  // The old name was unlinked, so this creates a new file, one byte too long for a single record.
  // The same record file is used again after its data was freed.
  write_file(path, std::string(LENGTH + 1, 'x'));
  const int short_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(short_fd, 0);
  EXPECT_EQ(recfile_load_fd(file_.get(), short_fd), RECFILE_CANNOT_READ);
  EXPECT_EQ(file_->source_fd, -1);
  EXPECT_EQ(::fcntl(short_fd, F_GETFD), -1) << "the descriptor is left open";
}

TEST(RecordFileLifecycle, DestroyAndFreeAcceptNone) {
  // Both calls treat a null pointer as nothing to do and report 0, so cleanup code needs no check
  // of its own.
  EXPECT_EQ(recfile_destroy(nullptr), 0);
  EXPECT_EQ(recfile_free_data(nullptr), 0);
  EXPECT_EQ(recfile_create(0, 0), nullptr);  // a record has at least a byte
}

}  // namespace
}  // namespace relvex
