// SPDX-License-Identifier: MIT
// What the benchmarks share: running a program with its output sent to a
// file, the clock, medians, and the files they time.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace relvex::bench {

struct Outcome {
  double seconds = 0;
  long peak_rss_kib = 0;
};

[[noreturn]] inline void die(const char* what, const std::string& detail) {
  std::fprintf(stderr, "bench: %s %s: %s\n", what, detail.c_str(),
               std::strerror(errno));
  std::exit(1);
}

// Runs argv with standard output sent to stdout_path (created, emptied) and
// waits for it; standard error to stderr_path the same way when given, else
// to ours. Returns the exit status and, when usage is given, what the
// process used (its times and peak memory).
inline int spawn(const std::vector<std::string>& args, const char* stdout_path,
                 struct rusage* usage, const char* stderr_path = nullptr) {
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) die("fork", args[0]);
  if (child == 0) {
    const int fd = ::open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    ::close(fd);
    if (stderr_path != nullptr) {
      const int err = ::open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) _exit(126);
      ::close(err);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage used {};
  while (::wait4(child, &status, 0, &used) < 0) {
    if (errno != EINTR) die("wait4", args[0]);
  }
  if (usage != nullptr) *usage = used;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same, noting only the peak memory.
inline int spawn(const std::vector<std::string>& args, const char* stdout_path,
                 long* peak_rss_kib, const char* stderr_path = nullptr) {
  struct rusage used {};
  const int status = spawn(args, stdout_path, &used, stderr_path);
  if (peak_rss_kib != nullptr) *peak_rss_kib = used.ru_maxrss;
  return status;
}

inline double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline long long file_size(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) die("stat", path);
  return status.st_size;
}

inline void remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) die("unlink", path);
}

inline std::string cat_path() {
  for (const char* candidate : {"/bin/cat", "/usr/bin/cat"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  errno = ENOENT;
  die("cannot find", "cat");
}

}  // namespace relvex::bench
