// SPDX-License-Identifier: MIT
// The command line, through CLI11, and the program's edge: what the
// libraries throw ends here as a message and an exit status.
#include "afb120/afb120_main.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "afb120/commands.h"
#include "afb120/exit_status.h"
#include "afb120/formats.h"
#include "afb120/frame.h"
#include "afb120/messages.h"
#include "afb120/version.h"
#include "io/output_file.h"

namespace afb120 {
namespace {

// The most edits between a misspelt subcommand and the one suggested.
constexpr std::size_t MAX_SUGGESTED_DISTANCE = 2;

// check, then every format of the table.
std::vector<std::string_view> subcommand_names() {
  std::vector<std::string_view> names = {"check"};
  for (const FormatRow& row : format_table()) names.push_back(row.name);
  return names;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first word names a subcommand unless it is an option; CLI11 would
// take an unknown one for a stray argument and ask for a subcommand.
bool refuse_unknown_subcommand(int argc, char** argv, Printer& err) {
  if (argc < 2 || argv[1][0] == '-') return false;
  const std::string_view word = argv[1];
  const std::vector<std::string_view> names = subcommand_names();
  if (std::find(names.begin(), names.end(), word) != names.end()) {
    return false;
  }
  std::string_view closest = names[0];
  for (std::string_view known : names) {
    if (edit_distance(word, known) < edit_distance(word, closest)) {
      closest = known;
    }
  }
  // A far guess would mislead: past two edits, the list is the help.
  if (edit_distance(word, closest) > MAX_SUGGESTED_DISTANCE) {
    err.error("afb120", "unknown subcommand '" + std::string(word) +
                            "'; see 'afb120 --help'");
    return true;
  }
  err.error("afb120", "unknown subcommand '" + std::string(word) +
                          "'; did you mean '" + std::string(closest) + "'?");
  return true;
}

int parse_and_run(int argc, char** argv) {
  Printer err(STDERR_FILENO);
  if (refuse_unknown_subcommand(argc, argv, err)) return EXIT_USAGE;

  CLI::App app{
      "afb120: checks, shows and converts AFB 120 (CFONB 120) statement "
      "files: raw records or lines, one or many statements. FILE may be - "
      "for standard input.",
      "afb120"};
  app.set_version_flag("--version", "afb120 " + std::string(AFB120_VERSION));
  app.require_subcommand(1);

  std::vector<std::string> check_files;
  bool strict = false;
  std::uint64_t check_limit = DEFAULT_MAX_INPUT_BYTES;
  ReadOptions check_read;
  CLI::App* check = app.add_subcommand(
      "check", "Report every finding as FILE:LINE: error|warning: ...");
  check->add_option("FILE", check_files, "Statement files")->required();
  check->add_flag("--strict", strict, "Count warnings as errors");
  add_max_input_bytes(*check, &check_limit);
  add_read_options(*check, &check_read);

  // One subcommand per row of the table, over the one frame.
  const std::span<const FormatRow> rows = format_table();
  std::vector<FrameOptions> frames(rows.size());
  std::vector<FormatMaker> makers(rows.size());
  std::vector<CLI::App*> commands(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FormatRow& row = rows[i];
    CLI::App* command =
        app.add_subcommand(std::string(row.name), std::string(row.summary));
    command
        ->add_option("FILE", frames[i].inputs,
                     "Statement files, read as one stream of statements")
        ->required();
    command->add_option("-o,--output", frames[i].output,
                        std::string(row.output_help));
    makers[i] = row.add_options(*command, frames[i]);
    add_max_input_bytes(*command, &frames[i].max_input_bytes);
    add_read_options(*command, &frames[i].read);
    commands[i] = command;
  }

  // CLI11 reports through exceptions; they stop here. Its error text may
  // quote an argument, so it goes through the printer.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version: CLI11's own text on standard output.
    if (error.get_exit_code() == 0) {
      std::ostringstream out;
      std::ostringstream diagnostics;
      (void)app.exit(error, out, diagnostics);
      const std::string help = out.str();
      if (!help.empty())
        (void)relvex::write_all(STDOUT_FILENO, help.data(), help.size());
      return EXIT_OK;
    }
    // Anything else in the house wording, with the help that tells more.
    std::string command = "afb120";
    for (const CLI::App* sub : app.get_subcommands()) {
      command += ' ';
      command += sub->get_name();
    }
    std::string what = error.what();
    // CLI11 begins its sentences with a capital; ours go on after "error: ".
    if (what.size() > 1 && what[0] >= 'A' && what[0] <= 'Z' &&
        !(what[1] >= 'A' && what[1] <= 'Z')) {
      what[0] = static_cast<char>(what[0] - 'A' + 'a');
    }
    err.error("afb120", what + "; see '" + command + " --help'");
    return EXIT_USAGE;
  }
  if (check->parsed()) {
    return run_check(check_files, strict, check_limit, check_read);
  }
  // require_subcommand(1): one of the rows was parsed.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!commands[i]->parsed()) continue;
    const FormatPtr format = makers[i]();
    return run_format(*format, frames[i]);
  }
  return EXIT_USAGE;
}

}  // namespace

int afb120_main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG and is reported
  // like any failed write, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return parse_and_run(argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  Printer(STDERR_FILENO)
      .error("afb120", "not enough memory to go on; nothing written");
  return EXIT_FAILED;
}

}  // namespace afb120
