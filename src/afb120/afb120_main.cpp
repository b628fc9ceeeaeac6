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

#include "afb120/camt053_command.h"
#include "afb120/commands.h"
#include "afb120/exit_status.h"
#include "afb120/messages.h"
#include "afb120/version.h"
#include "io/output_file.h"
#include "toolkit/text_encoding.h"

namespace afb120 {
namespace {

constexpr std::array<std::string_view, 6> SUBCOMMANDS = {
    "check", "show", "json", "csv", "finsta", "camt053"};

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
  if (std::find(SUBCOMMANDS.begin(), SUBCOMMANDS.end(), word) !=
      SUBCOMMANDS.end()) {
    return false;
  }
  std::string_view closest = SUBCOMMANDS[0];
  for (std::string_view known : SUBCOMMANDS) {
    if (edit_distance(word, known) < edit_distance(word, closest)) {
      closest = known;
    }
  }
  err.error("afb120", "unknown subcommand '" + std::string(word) +
                          "'; did you mean '" + std::string(closest) + "'?");
  return true;
}

void add_max_input_bytes(CLI::App* command, std::uint64_t* bytes) {
  command
      ->add_option("--max-input-bytes", *bytes,
                   "Most bytes read from a pipe or device: bytes, or with a "
                   "unit as in 64KiB or 2GiB (default 4GiB)")
      // The size parser would wrap "-5" round to a huge count.
      ->check(
          [](const std::string& text) {
            return text.empty() || text[0] < '0' || text[0] > '9'
                       ? std::string("a size starts with a digit")
                       : std::string();
          },
          "")
      ->transform(CLI::AsSizeValue(false).description(""))
      ->check(CLI::Range(std::uint64_t{1}, UINT64_MAX).description(""))
      ->type_name("SIZE");
}

// --encoding NAME: how the input's text is read; every output writes UTF-8.
void add_encoding(CLI::App* command, TextEncoding* encoding) {
  command
      ->add_option_function<std::string>(
          "--encoding",
          [encoding](const std::string& name) {
            *encoding = parse_text_encoding(name).value_or(*encoding);
          },
          "How the file's text is read: latin1 (the default), cp1252 or utf8")
      ->check(
          [](const std::string& name) {
            return parse_text_encoding(name)
                       ? std::string()
                       : "not an encoding: latin1, cp1252 or utf8";
          },
          "")
      ->type_name("NAME");
}

// --currency and --decimals: what the reader supplies where a record leaves
// the field blank.
void add_read_options(CLI::App* command, ReadOptions* read) {
  command
      ->add_option("--currency", read->currency,
                   "Currency (three capital letters, as EUR) of the records "
                   "that leave theirs blank")
      ->check(
          [](const std::string& text) {
            const bool letters =
                text.size() == 3 &&
                std::all_of(text.begin(), text.end(),
                            [](char c) { return c >= 'A' && c <= 'Z'; });
            return letters ? std::string()
                           : std::string("a currency is three capital letters");
          },
          "")
      ->type_name("CODE");
  command
      ->add_option("--decimals", read->decimals,
                   "Number of decimals (0 to 9) of the records that leave "
                   "theirs blank")
      ->check(CLI::Range(0, 9).description(""))
      ->type_name("N");
}

int parse_and_run(int argc, char** argv) {
  Printer err(STDERR_FILENO);
  if (refuse_unknown_subcommand(argc, argv, err)) return EXIT_USAGE;

  CLI::App app{
      "afb120: checks, shows and converts AFB 120 (CFONB 120) statement "
      "files: raw records or lines, one or many statements. FILE may be - "
      "for standard input.",
      "afb120"};
  app.set_version_flag("--version", std::string(AFB120_VERSION));
  app.require_subcommand(1);

  std::vector<std::string> check_files;
  bool strict = false;
  std::uint64_t check_limit = DEFAULT_MAX_INPUT_BYTES;
  CLI::App* check = app.add_subcommand(
      "check", "Report every finding as FILE:LINE: error|warning: ...");
  check->add_option("FILE", check_files, "Statement files")->required();
  check->add_flag("--strict", strict, "Count warnings as errors");
  add_max_input_bytes(check, &check_limit);

  std::string show_file;
  std::uint64_t show_limit = DEFAULT_MAX_INPUT_BYTES;
  CLI::App* show =
      app.add_subcommand("show", "Print each statement as a readable table");
  show->add_option("FILE", show_file, "Statement file")->required();
  add_max_input_bytes(show, &show_limit);
  TextEncoding show_encoding = TextEncoding::latin1;
  add_encoding(show, &show_encoding);

  std::string json_file;
  std::uint64_t json_limit = DEFAULT_MAX_INPUT_BYTES;
  CLI::App* json = app.add_subcommand("json", "Print the statements as JSON");
  json->add_option("FILE", json_file, "Statement file")->required();
  add_max_input_bytes(json, &json_limit);
  TextEncoding json_encoding = TextEncoding::latin1;
  add_encoding(json, &json_encoding);

  CsvCommandOptions csv_options;
  std::string csv_encoding = "latin1";
  CLI::App* csv =
      app.add_subcommand("csv", "Print one CSV row per movement, in UTF-8");
  csv->add_option("FILE", csv_options.input_path, "Statement file")->required();
  csv->add_option("-o,--output", csv_options.output_path,
                  "CSV file to write (default - for standard output)");
  csv->add_option("--separator", csv_options.separator,
                  "Field separator: , (the default) or ;")
      ->check(CLI::IsMember({',', ';'}).description(""))
      ->type_name("CHAR");
  csv->add_flag("--decimal-comma", csv_options.decimal_comma,
                "Write amounts with a decimal comma (1234,56)");
  csv->add_option("--encoding", csv_encoding,
                  "How the file's text is read: latin1 (the default), "
                  "cp1252 or utf8")
      ->check(
          [](const std::string& name) {
            return parse_text_encoding(name)
                       ? std::string()
                       : std::string("an encoding is latin1, cp1252 or utf8");
          },
          "")
      ->type_name("NAME");
  add_max_input_bytes(csv, &csv_options.max_input_bytes);

  FinstaCommandOptions finsta_options;
  CLI::App* finsta = app.add_subcommand(
      "finsta", "Write one FINSTA D.96A interchange, a message per statement");
  finsta->add_option("FILE", finsta_options.input_path, "Statement file")
      ->required();
  finsta
      ->add_option("-o,--output", finsta_options.output_path,
                   "Interchange file to write (- for standard output)")
      ->required();
  finsta->add_flag("--force", finsta_options.force,
                   "Write even when the file has errors, leaving out the "
                   "statements that cannot be written");
  std::string finsta_charset = "UNOA";
  finsta
      ->add_option("--charset", finsta_charset,
                   "Character set UNB declares: UNOA (upper case), UNOB "
                   "(lower case too) or UNOC (Latin-1)")
      ->check(CLI::IsMember({"UNOA", "UNOB", "UNOC"}))
      ->capture_default_str();
  add_max_input_bytes(finsta, &finsta_options.max_input_bytes);

  // The subcommand's --version is its own option: CLI11 looks the name up in
  // the subcommand first, so it never reaches the program's --version flag.
  Camt053CommandOptions camt053_options;
  std::string camt053_version = "02";
  std::string camt053_country = "FR";
  CLI::App* camt053 = app.add_subcommand(
      "camt053", "Write one ISO 20022 camt.053 document, a Stmt per statement");
  camt053->add_option("FILE", camt053_options.input_path, "Statement file")
      ->required();
  camt053
      ->add_option("-o,--output", camt053_options.output_path,
                   "Document file to write (- for standard output)")
      ->required();
  camt053
      ->add_option("--version", camt053_version,
                   "Message version: 02 (camt.053.001.02) or 08")
      ->check(CLI::IsMember({"02", "08"}))
      ->capture_default_str();
  camt053
      ->add_option("--country", camt053_country,
                   "IBAN country of the accounts: FR or MC")
      ->check(CLI::IsMember({"FR", "MC"}))
      ->capture_default_str();
  camt053->add_flag("--force", camt053_options.force,
                    "Write even when the file has errors, leaving out the "
                    "statements that cannot be written");
  add_max_input_bytes(camt053, &camt053_options.max_input_bytes);

  // Only one subcommand runs: they share what the reader supplies.
  ReadOptions read;
  for (CLI::App* reading : {check, show, json, csv, finsta, camt053}) {
    add_read_options(reading, &read);
  }

  // CLI11 reports through exceptions; they stop here. Its error text may
  // quote an argument, so it goes through the printer.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream diagnostics;
    const int status = app.exit(error, out, diagnostics);
    const std::string help = out.str();
    if (!help.empty())
      (void)relvex::write_all(STDOUT_FILENO, help.data(), help.size());
    err.lines(diagnostics.str());
    return status == 0 ? EXIT_OK : EXIT_USAGE;
  }
  if (check->parsed()) return run_check(check_files, strict, check_limit, read);
  if (show->parsed()) {
    return run_show(show_file, show_limit, show_encoding, read);
  }
  if (json->parsed()) {
    return run_json(json_file, json_limit, json_encoding, read);
  }
  if (csv->parsed()) {
    csv_options.encoding = *parse_text_encoding(csv_encoding);
    return run_csv(csv_options, read);
  }
  if (finsta->parsed()) {
    finsta_options.charset = finsta_charset == "UNOC"   ? FinstaCharset::Unoc
                             : finsta_charset == "UNOB" ? FinstaCharset::Unob
                                                        : FinstaCharset::Unoa;
    return run_finsta(finsta_options, read);
  }
  // require_subcommand(1) leaves camt053 as the only one left.
  camt053_options.version =
      camt053_version == "08" ? Camt053Version::V08 : Camt053Version::V02;
  camt053_options.country =
      camt053_country == "MC" ? IbanCountry::Mc : IbanCountry::Fr;
  return run_camt053(camt053_options, read);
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
