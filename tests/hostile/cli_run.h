// Runs a built program as a user would and collects what it leaves: exit
// status, standard output and standard error. With RELVEX_CLI_WRAPPER set
// (say "valgrind --error-exitcode=99 --log-file=%LOG%"), every run goes
// through that command; %LOG% becomes a file whose text comes back in
// wrapper_log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace relvex::hostile {

struct CliRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  std::string wrapper_log;
};

// Runs program with args (argv[1] on) and the environment extended by
// `environment` ("NAME=value" each; a later one replaces an earlier one of
// the same name), in work_dir, whose files hold the captured streams.
// A tool that is not under test (wrapped false) runs without the wrapper.
// A file_size_limit of 0 or more caps every file the program writes at that
// many bytes: a write past it fails with EFBIG, as on a full disk.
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
  // writes fail with EFBIG; false leaves the signal at its default, which
  // kills a program that does not ignore it itself.
  bool ignore_file_size_signal = true;
  std::filesystem::path standard_input = "/dev/null";
};

// The same, set up by options.
CliRun run_program(const std::string& program,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& environment,
                   const std::filesystem::path& work_dir,
                   const CliOptions& options);

// The whole content of a file, or an empty text when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

// Writes bytes to path, creating or emptying it.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A fresh, empty directory of its own under the system's temporary folder.
std::filesystem::path make_temp_dir();

}  // namespace relvex::hostile
