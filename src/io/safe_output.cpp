// Outputs written aside and renamed into place.
#include "io/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace relvex {
namespace {

// The most symlinks followed, as the kernel's own limit.
constexpr int MAX_LINKS = 40;
// Room left in a file name for the temporary's dot and suffix.
constexpr std::size_t MAX_BASE_IN_TEMPORARY = 200;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a file named by path that does not exist yet would be created: a
// dangling symlink is followed to the name it holds, as open(O_CREAT) does.
// Returns false with errno set when the links loop or cannot be read.
bool creation_target(const std::string& path, std::string* target) {
  std::string current = path;
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *target = current;  // the creation reports any fault of the path
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t size = ::readlink(current.c_str(), link.data(), link.size());
    if (size < 0) return false;
    link.resize(static_cast<std::size_t>(size));
    current = link.starts_with('/') ? link : directory_of(current) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

int SafeOutput::fail(int result, int error_number) {
  abandon();
  error_ = error_number;
  return result;
}

int SafeOutput::open(const std::string& path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return SAFE_OUTPUT_OK;
  }
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    return fail(SAFE_OUTPUT_CANNOT_CREATE, EISDIR);
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
    owned_.reset(fd);
    fd_ = fd;
    return SAFE_OUTPUT_OK;
  }
  // Renaming over a file needs only the directory's permission; a file its
  // owner made read-only stays refused, as writing it in place would be.
  if (exists && ::access(path.c_str(), W_OK) != 0) {
    return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
  }
  if (exists) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
    target_ = resolved;
    std::free(resolved);
  } else if (!creation_target(path, &target_)) {
    return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
  }

  // In OUT's own directory, so that the rename stays on one file system.
  std::string name = base_of(target_).substr(0, MAX_BASE_IN_TEMPORARY);
  std::string pattern = directory_of(target_) + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
  owned_.reset(fd);
  fd_ = fd;
  temporary_ = pattern;
  if (exists) {
    // The replacement keeps what the owner set. A change of owner is for
    // root alone; anyone else keeps the file as their own, as an editor
    // saving it would.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) errno = 0;
    }
    if (::fchmod(fd, existing.st_mode & 07777) != 0) {
      return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
    }
  }
  return SAFE_OUTPUT_OK;
}

int SafeOutput::commit() {
  if (temporary_.empty()) {
    // Standard output or a device, already written as it went; close() can
    // still report a write that the device lost.
    if (owned_.get() >= 0 && ::close(owned_.release()) != 0) {
      return fail(SAFE_OUTPUT_CANNOT_WRITE, errno);
    }
    fd_ = -1;
    return SAFE_OUTPUT_OK;
  }
  // The bytes must be on disk before the name points at them, or a crash
  // could leave an empty OUT where a good one was.
  if (::fsync(fd_) != 0) return fail(SAFE_OUTPUT_CANNOT_WRITE, errno);
  if (::close(owned_.release()) != 0) {
    return fail(SAFE_OUTPUT_CANNOT_WRITE, errno);
  }
  fd_ = -1;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return fail(SAFE_OUTPUT_CANNOT_REPLACE, errno);
  }
  temporary_.clear();
  // The rename is done; syncing the directory only makes it durable sooner,
  // and some file systems refuse to sync a directory at all.
  UniqueFd directory(::open(directory_of(target_).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0 && ::fsync(directory.get()) != 0) errno = 0;
  return SAFE_OUTPUT_OK;
}

void SafeOutput::abandon() noexcept {
  owned_.reset();
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

FileIdentity identity_of_path(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0) return {};
  return {status.st_dev, status.st_ino, true};
}

FileIdentity identity_of_fd(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {};
  return {status.st_dev, status.st_ino, true};
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

}  // namespace relvex
