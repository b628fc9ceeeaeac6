// SPDX-License-Identifier: MIT
// The one runner of the command-line tests: runs a built program as a user
// would and collects what it leaves: exit status, standard output and
// standard error. With RELVEX_CLI_WRAPPER set
// (say "valgrind --error-exitcode=99 --log-file=%LOG%"), every run goes
// through that command; %LOG% becomes a file whose text comes back in
// wrapper_log.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"

namespace relvex::testing {

struct CliRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  std::string wrapper_log;
  long max_resident_kib = 0;  // the run's peak resident set (the wrapper's)
};

// Runs program with args (argv[1] on) and the environment extended by
// `environment` ("NAME=value" each; a later one replaces an earlier one of
// the same name), in work_dir, where the captured streams are held in files
// until the run ends.
// A tool that is not under test (wrapped false) runs without the wrapper.
// A file_size_limit of 0 or more caps every file the program writes at that
// many bytes, SIGXFSZ at its default disposition: a program that ignores the
// signal sees a write past the limit fail with EFBIG, as on a full disk; one
// that does not is killed by it.
CliRun run_program(const std::string& program,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& environment,
                   const std::filesystem::path& work_dir, bool wrapped = true,
                   long file_size_limit = -1);

// How a run is set up, beyond its arguments and environment.
struct CliOptions {
  bool wrapped = true;  // through RELVEX_CLI_WRAPPER when set
  // 0 or more: every file the program writes is capped at that many bytes.
  long file_size_limit = -1;
  // With a limit: true ignores SIGXFSZ for the program, which then sees its
  // writes fail with EFBIG; false leaves the signal at its default, as a
  // shell's ulimit -f does, which kills a program that does not ignore it
  // itself.
  bool ignore_file_size_signal = false;
  std::filesystem::path standard_input = "/dev/null";
  // Not empty: standard output is this file opened for appending (created
  // when missing), as a shell's `>> FILE` leaves it; CliRun::out is empty.
  std::filesystem::path standard_output;
  // True: standard output is a new pseudo-terminal in raw mode (so that no
  // line feed gains a CR), whose text comes back in CliRun::out, as a run on
  // a terminal writes it. Standard error stays a file.
  bool standard_output_terminal = false;
  // 0 or more: the most descriptors the program may hold open (ulimit -n).
  long max_open_files = -1;
  // With a signal: polled about every millisecond while the program runs,
  // and once it holds, the signal is sent to the program (the wrapper, under
  // one), once.
  int signal = 0;
  std::function<bool()> signal_when;
};

// The same, set up by options.
CliRun run_program(const std::string& program,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& environment,
                   const std::filesystem::path& work_dir,
                   const CliOptions& options);

}  // namespace relvex::testing
