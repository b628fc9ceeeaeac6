// SPDX-License-Identifier: MIT
// The output file that is replaced only when complete: afb120 writes every
// file through it, so that a failed run leaves an existing file as it was.
// Also the test of whether an output names the input file.
#pragma once

#include <sys/types.h>

#include <string>

#include "io/output_file.h"

namespace relvex {

// Results of SafeOutput::open and SafeOutput::commit; error() holds errno.
inline constexpr int SAFE_OUTPUT_OK = 0;
inline constexpr int SAFE_OUTPUT_CANNOT_CREATE = 1;   // OUT or its temporary
inline constexpr int SAFE_OUTPUT_CANNOT_WRITE = 2;    // fsync or close failed
inline constexpr int SAFE_OUTPUT_CANNOT_REPLACE = 3;  // rename failed

// One output, written through fd() and made visible by commit().
//
// "-" is standard output, written as it goes. So is every OUT that is
// neither a regular file nor a new path, and nothing is ever renamed over
// what it resolves to:
// - a path through one of this process's descriptor links (/dev/stdout,
//   /dev/fd/N, /proc/self/fd/N) is written through descriptor N itself, so
//   that `-o /dev/stdout >> log` appends to log where the shell left it;
// - a descriptor link of another process is opened for appending;
// - an existing device or FIFO is opened and written in place, and a Unix
//   socket is connected to (stream, else sequenced packets).
// Otherwise the bytes go to a temporary file in OUT's own directory (mode
// 0600, or the mode of the existing OUT), which commit() syncs and renames
// over OUT. OUT given as a symlink replaces the file the link names, not the
// link. Until commit() succeeds, OUT is byte for byte what it was: a failed
// commit, abandon() or the destructor removes the temporary file, and so does
// SIGINT, SIGTERM, SIGHUP or SIGPIPE (see below). A directory as OUT is
// refused (EISDIR), and so is an existing OUT that the caller may not write
// (EACCES), though its directory would allow the rename.
//
// While a temporary file exists, those four signals are caught unless they
// were ignored: the handler removes every temporary file in progress, puts
// back the disposition it found (for a program that set none, the default)
// and raises the signal again, so that the program ends as the signal would
// have ended it. The handler only unlinks paths set aside when the files were
// made. At most 8 temporary files are covered at once.
class SafeOutput {
 public:
  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput() { abandon(); }

  // Prepares the output for path. Returns SAFE_OUTPUT_OK or
  // SAFE_OUTPUT_CANNOT_CREATE. Call once.
  [[nodiscard]] int open(const std::string& path);

  // The descriptor to write to (not owned by the caller); -1 before open.
  [[nodiscard]] int fd() const { return fd_; }

  // True when OUT is replaced as a whole (not standard output, not a
  // device): a failure then leaves nothing of the run behind.
  [[nodiscard]] bool replaces_file() const { return !temporary_.empty(); }

  // Makes what was written OUT: for a replaced file fsync, close and rename.
  // Returns SAFE_OUTPUT_OK, SAFE_OUTPUT_CANNOT_WRITE or
  // SAFE_OUTPUT_CANNOT_REPLACE; on failure OUT is untouched.
  [[nodiscard]] int commit();

  // Drops what was written: the temporary file is removed. Safe to repeat.
  void abandon() noexcept;

  [[nodiscard]] int error() const { return error_; }

 private:
  [[nodiscard]] int fail(int result, int error_number);

  [[nodiscard]] int open_in_place(const std::string& path, int flags);

  UniqueFd owned_;
  int fd_ = -1;
  std::string target_;     // the file that commit() replaces
  std::string temporary_;  // empty unless a temporary file exists
  int signal_slot_ = -1;   // where the signal handler finds temporary_
  int error_ = 0;
};

// Called, when set, by commit() of a replaced file once every byte is in the
// temporary file and before it is synced and renamed. Only tests set it, to
// signal a run whose OUT is written but not yet in place.
using CommitHook = void (*)();
inline CommitHook safe_output_before_commit = nullptr;

// A file's identity: its device and inode. Hard links and symlinks to one
// file share it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;  // false: there is no such file (or stat failed)
};

// The identity of the file at path, symlinks followed.
[[nodiscard]] FileIdentity identity_of_path(const char* path);

// The identity of the file open on fd.
[[nodiscard]] FileIdentity identity_of_fd(int fd);

// True when both identities are known and name the same file.
[[nodiscard]] bool same_file(const FileIdentity& a, const FileIdentity& b);

}  // namespace relvex
