// The command line, through CLI11.
#include "afb120/afb120_main.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "afb120/camt053_command.h"
#include "afb120/commands.h"
#include "afb120/version.h"

namespace afb120 {

int afb120_main(int argc, char** argv) {
  CLI::App app{
      "afb120: checks, shows and converts AFB 120 (CFONB 120) statement "
      "files: raw records or lines, one or many statements.",
      "afb120"};
  app.set_version_flag("--version", std::string(AFB120_VERSION));
  app.require_subcommand(1);

  std::vector<std::string> check_files;
  bool strict = false;
  CLI::App* check = app.add_subcommand(
      "check", "Report every finding as FILE:LINE: error|warning: ...");
  check->add_option("FILE", check_files, "Statement files")->required();
  check->add_flag("--strict", strict, "Count warnings as errors");

  std::string show_file;
  CLI::App* show =
      app.add_subcommand("show", "Print each statement as a readable table");
  show->add_option("FILE", show_file, "Statement file")->required();

  std::string json_file;
  CLI::App* json = app.add_subcommand("json", "Print the statements as JSON");
  json->add_option("FILE", json_file, "Statement file")->required();

  std::string finsta_file;
  std::string finsta_output;
  bool force = false;
  CLI::App* finsta = app.add_subcommand(
      "finsta", "Write one FINSTA D.96A interchange, a message per statement");
  finsta->add_option("FILE", finsta_file, "Statement file")->required();
  finsta
      ->add_option("-o,--output", finsta_output,
                   "Interchange file to write (- for standard output)")
      ->required();
  finsta->add_flag("--force", force,
                   "Write even when the file has errors, leaving out the "
                   "statements that cannot be written");

  // The subcommand's --version is its own option: CLI11 looks the name up in
  // the subcommand first, so it never reaches the program's --version flag.
  Camt053CommandOptions camt053_options;
  CLI::App* camt053 = app.add_subcommand(
      "camt053", "Write one ISO 20022 camt.053 document, a Stmt per statement");
  camt053->add_option("FILE", camt053_options.input_path, "Statement file")
      ->required();
  camt053
      ->add_option("-o,--output", camt053_options.output_path,
                   "Document file to write")
      ->required();
  camt053
      ->add_option("--version", camt053_options.version,
                   "Message version: 02 (camt.053.001.02) or 08")
      ->check(CLI::IsMember({"02", "08"}))
      ->capture_default_str();
  camt053
      ->add_option("--country", camt053_options.country,
                   "IBAN country of the accounts: FR or MC")
      ->check(CLI::IsMember({"FR", "MC"}))
      ->capture_default_str();
  camt053->add_flag("--force", camt053_options.force,
                    "Write even when the file has errors");

  // CLI11 reports through exceptions; they stop here.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);  // prints help, version or the error
    return status == 0 ? EXIT_CLEAN : EXIT_USAGE;
  }
  if (check->parsed()) return run_check(check_files, strict);
  if (show->parsed()) return run_show(show_file);
  if (json->parsed()) return run_json(json_file);
  if (finsta->parsed()) return run_finsta(finsta_file, finsta_output, force);
  if (camt053->parsed()) return run_camt053(camt053_options);
  return EXIT_USAGE;  // require_subcommand makes this unreachable
}

}  // namespace afb120
