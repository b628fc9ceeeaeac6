// SPDX-License-Identifier: MIT
// Outputs written aside and renamed into place.
#include "io/safe_output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// Where a path that is a symlink chain ends, when one of its links is a
// descriptor link of /proc: such a link names an open file, not a place in a
// directory, and the file must never be replaced.
enum class DescriptorLink {
  NONE,   // no such link on the way: the path names a place
  OWN,    // this process's descriptor, given in *own_fd
  OTHER,  // another process's descriptor, or another link of /proc
};

// The descriptor number a link's name holds, or -1.
int descriptor_number(const std::string& name) {
  if (name.empty() || name.size() > 9) return -1;
  int number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

DescriptorLink descriptor_link(const std::string& path, int* own_fd) {
  std::string current = path;
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return DescriptorLink::NONE;
    }
    // /dev/fd/1 is such a link too: the folder /dev/fd resolves into /proc.
    const std::string directory = directory_of(current);
    struct statfs system {};
    if (::statfs(directory.c_str(), &system) == 0 &&
        system.f_type == PROC_SUPER_MAGIC) {
      const int number = descriptor_number(base_of(current));
      if (number >= 0 &&
          same_file(identity_of_path(directory.c_str()),
                    identity_of_path("/proc/self/fd")) &&
          ::fcntl(number, F_GETFD) >= 0) {
        *own_fd = number;
        return DescriptorLink::OWN;
      }
      return DescriptorLink::OTHER;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t size = ::readlink(current.c_str(), link.data(), link.size());
    if (size < 0) return DescriptorLink::NONE;
    link.resize(static_cast<std::size_t>(size));
    current = link.starts_with('/') ? link : directory_of(current) + "/" + link;
  }
  return DescriptorLink::NONE;  // a loop: the opening reports it
}

// A Unix socket bound at path, connected to. Returns the descriptor, or -1
// with errno set.
int connect_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int error = EPROTOTYPE;
  for (const int type : {SOCK_STREAM, SOCK_SEQPACKET}) {
    UniqueFd socket(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return -1;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                  sizeof(address)) == 0) {
      return socket.release();
    }
    error = errno;
    if (error != EPROTOTYPE) break;
  }
  errno = error;
  return -1;
}

// The temporary files in progress, for the signal handler: it reads only a
// slot's flag and the path written before the flag was set.
struct SignalSlot {
  std::array<char, PATH_MAX> path{};
  std::atomic<bool> armed{false};
  bool used = false;  // taken by a SafeOutput; never read by the handler
};
constexpr std::size_t SIGNAL_SLOTS = 8;
SignalSlot signal_slots[SIGNAL_SLOTS];
int slots_in_use = 0;  // the handler is installed while > 0

constexpr std::array<int, 4> CAUGHT_SIGNALS{SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction previous_actions[CAUGHT_SIGNALS.size()];
bool caught[CAUGHT_SIGNALS.size()];

sigset_t caught_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : CAUGHT_SIGNALS) {
    sigaddset(&set, signal_number);
  }
  return set;
}

void on_terminating_signal(int signal_number) {
  const int saved_errno = errno;
  for (SignalSlot& slot : signal_slots) {
    if (slot.armed.load(std::memory_order_acquire)) {
      ::unlink(slot.path.data());
    }
  }
  for (std::size_t i = 0; i < CAUGHT_SIGNALS.size(); ++i) {
    if (CAUGHT_SIGNALS[i] == signal_number && caught[i]) {
      ::sigaction(signal_number, &previous_actions[i], nullptr);
      caught[i] = false;
    }
  }
  // Raised while blocked by this handler, the signal waits for the unblock,
  // which delivers it at the disposition just put back.
  ::raise(signal_number);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  errno = saved_errno;
}

// Both run with the caught signals blocked, so that the handler never sees a
// half-made slot or disposition.
int take_signal_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < SIGNAL_SLOTS; ++i) {
    SignalSlot& slot = signal_slots[i];
    if (slot.used) continue;
    if (slots_in_use++ == 0) {
      struct sigaction action {};
      action.sa_handler = on_terminating_signal;
      action.sa_mask = caught_set();
      for (std::size_t s = 0; s < CAUGHT_SIGNALS.size(); ++s) {
        struct sigaction found {};
        // A signal ignored on entry (nohup's SIGHUP) stays ignored.
        caught[s] =
            ::sigaction(CAUGHT_SIGNALS[s], nullptr, &found) == 0 &&
            found.sa_handler != SIG_IGN &&
            ::sigaction(CAUGHT_SIGNALS[s], &action, &previous_actions[s]) == 0;
      }
    }
    slot.used = true;
    std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
    slot.armed.store(true, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void release_signal_slot(int index) {
  if (index < 0) return;
  SignalSlot& slot = signal_slots[static_cast<std::size_t>(index)];
  slot.armed.store(false, std::memory_order_release);
  slot.used = false;
  if (--slots_in_use == 0) {
    for (std::size_t s = 0; s < CAUGHT_SIGNALS.size(); ++s) {
      if (caught[s])
        ::sigaction(CAUGHT_SIGNALS[s], &previous_actions[s], nullptr);
      caught[s] = false;
    }
  }
}

// Holds the caught signals back for the life of one scope.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = caught_set();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_{};
};

}  // namespace

int SafeOutput::open_in_place(const std::string& path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
  owned_.reset(fd);
  fd_ = fd;
  return SAFE_OUTPUT_OK;
}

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
  int own_fd = -1;
  switch (descriptor_link(path, &own_fd)) {
    case DescriptorLink::OWN: {
      // Written as standard output is: the descriptor keeps the offset and
      // the appending the shell gave it, and stays open after the run.
      struct stat status {};
      if (::fstat(own_fd, &status) != 0) {
        return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
      }
      if (S_ISDIR(status.st_mode))
        return fail(SAFE_OUTPUT_CANNOT_CREATE, EISDIR);
      fd_ = own_fd;
      return SAFE_OUTPUT_OK;
    }
    // Appended to: what another process writes there is not ours to cut.
    case DescriptorLink::OTHER: return open_in_place(path, O_APPEND);
    case DescriptorLink::NONE: break;
  }
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    return fail(SAFE_OUTPUT_CANNOT_CREATE, EISDIR);
  }
  if (exists && S_ISSOCK(existing.st_mode)) {
    const int fd = connect_socket(path);
    if (fd < 0) return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
    owned_.reset(fd);
    fd_ = fd;
    return SAFE_OUTPUT_OK;
  }
  if (exists && !S_ISREG(existing.st_mode)) return open_in_place(path, 0);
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
  {
    // A signal between the creation and the slot would leave the file.
    const SignalsHeld held;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return fail(SAFE_OUTPUT_CANNOT_CREATE, errno);
    owned_.reset(fd);
    fd_ = fd;
    temporary_ = pattern;
    signal_slot_ = take_signal_slot(temporary_);
  }
  const int fd = fd_;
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
  if (safe_output_before_commit != nullptr) safe_output_before_commit();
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
  {
    // A signal after the rename finds the temporary's name gone, harmlessly.
    const SignalsHeld held;
    release_signal_slot(std::exchange(signal_slot_, -1));
  }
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
  if (signal_slot_ >= 0) {
    const SignalsHeld held;
    release_signal_slot(std::exchange(signal_slot_, -1));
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
