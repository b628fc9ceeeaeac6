// SPDX-License-Identifier: MIT
// Spawning the program under test with its streams caught in files.
#include "support/cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace relvex::testing {
namespace {

std::vector<std::string> words(const char* text) {
  std::vector<std::string> out;
  std::istringstream stream(text);
  std::string word;
  while (stream >> word) out.push_back(word);
  return out;
}

}  // namespace

CliRun run_program(const std::string& program,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& environment,
                   const std::filesystem::path& work_dir, bool wrapped,
                   long file_size_limit) {
  CliOptions options;
  options.wrapped = wrapped;
  options.file_size_limit = file_size_limit;
  return run_program(program, args, environment, work_dir, options);
}

CliRun run_program(const std::string& program,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& environment,
                   const std::filesystem::path& work_dir,
                   const CliOptions& options) {
  const std::filesystem::path out_path = work_dir / "run.stdout";
  const std::filesystem::path err_path = work_dir / "run.stderr";
  const std::filesystem::path log_path = work_dir / "run.wrapper-log";

  std::vector<std::string> command;
  const char* wrapper =
      options.wrapped ? std::getenv("RELVEX_CLI_WRAPPER") : nullptr;
  if (wrapper != nullptr) {
    for (std::string word : words(wrapper)) {
      const std::size_t at = word.find("%LOG%");
      if (at != std::string::npos) word.replace(at, 5, log_path.string());
      command.push_back(word);
    }
  }
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());

  // A variable given later replaces one of the same name given earlier.
  std::vector<std::string> env;
  const auto put = [&env](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(
        env, [&name](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  };
  for (char** e = environ; *e != nullptr; ++e) put(*e);
  for (const std::string& entry : environment) put(entry);

  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  CliRun run;
  // The terminal's master side stays here; the child opens the other.
  int terminal = -1;
  std::string terminal_name;
  if (options.standard_output_terminal) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0 ||
        ::ptsname(terminal) == nullptr) {
      if (terminal >= 0) ::close(terminal);
      return run;
    }
    terminal_name = ::ptsname(terminal);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (terminal >= 0) ::close(terminal);
    const int out =
        !terminal_name.empty()
            ? ::open(terminal_name.c_str(), O_WRONLY | O_NOCTTY)
        : options.standard_output.empty()
            ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
            : ::open(options.standard_output.c_str(),
                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!terminal_name.empty()) {
      termios mode{};
      if (out < 0 || ::tcgetattr(out, &mode) != 0) ::_exit(126);
      ::cfmakeraw(&mode);
      if (::tcsetattr(out, TCSANOW, &mode) != 0) ::_exit(126);
    }
    const int err =
        ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open(options.standard_input.c_str(), O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 ||
        ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(work_dir.c_str()) != 0) {
      ::_exit(126);
    }
    if (options.file_size_limit >= 0) {
      // Ignored, the signal of the limit turns into the write error EFBIG;
      // at its default, as a shell's ulimit -f leaves it, it kills a program
      // that does not ignore it. The disposition survives exec.
      std::signal(SIGXFSZ, options.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
      const auto limit = static_cast<rlim_t>(options.file_size_limit);
      const rlimit size{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(126);
    }
    // The program gets the three streams alone, as from a shell.
    for (const int fd : {out, err, in}) {
      if (fd > STDERR_FILENO) ::close(fd);
    }
    if (options.max_open_files >= 0) {
      // Nothing else of this process counts against the limit.
      ::close_range(STDERR_FILENO + 1, ~0U, 0);
      const auto limit = static_cast<rlim_t>(options.max_open_files);
      const rlimit files{limit, limit};
      if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
    }
    // A wrapper named without a path is looked up on PATH.
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (child < 0) {
    if (terminal >= 0) ::close(terminal);
    return run;
  }
  // What reached the terminal so far, read as it comes so that the program
  // never waits on a full terminal; true once its other side is closed.
  std::string shown;
  const auto read_terminal = [&](int timeout_ms) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return false;
    char block[4096];
    const ssize_t got = ::read(terminal, block, sizeof block);
    if (got > 0) shown.append(block, static_cast<std::size_t>(got));
    return got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
  };
  int status = 0;
  rusage usage{};
  bool signalled = options.signal == 0 || !options.signal_when;
  for (;;) {
    const bool waiting = !signalled || terminal >= 0;
    const pid_t done = ::wait4(child, &status, waiting ? WNOHANG : 0, &usage);
    if (done == child) break;
    if (done < 0 && errno != EINTR) break;
    if (done == 0 && !signalled && options.signal_when()) {
      ::kill(child, options.signal);
      signalled = true;
    } else if (done == 0 && terminal >= 0) {
      read_terminal(1);
    } else if (done == 0) {
      ::usleep(1000);
    }
  }
  if (terminal >= 0) {
    // The rest of it, up to the hang-up that the child's exit makes.
    // A run that leaves it open elsewhere gets ten seconds.
    for (int tries = 0; tries < 10000 && !read_terminal(1); ++tries) {
    }
    ::close(terminal);
  }
  run.max_resident_kib = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = terminal_name.empty() ? read_file(out_path) : shown;
  run.err = read_file(err_path);
  run.wrapper_log = read_file(log_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  std::filesystem::remove(log_path);
  return run;
}

}  // namespace relvex::testing
