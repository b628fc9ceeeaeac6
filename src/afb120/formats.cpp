// SPDX-License-Identifier: MIT
// The rows of the table of formats, and the options that subcommands share.
#include "afb120/formats.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "export/camt053.h"
#include "export/cfonb.h"
#include "export/csv.h"
#include "export/finsta.h"
#include "export/json.h"
#include "export/mt940.h"
#include "export/ofx.h"
#include "export/report.h"
#include "export/show.h"

namespace afb120 {

// Declares command-line options with CLI11 and turns their parsed values into output formats. Each
// function named in the FORMATS table runs while its subcommand is set up: it binds options to
// storage and returns a maker, which reads the values when it is called after parsing. Storage of
// one format's own lives in shared pointers that the maker holds; CLI11 has only references to it,
// so the maker must be kept until parsing is over. Settings of the whole frame go into
// FrameOptions, which must outlive both the parsing and the maker.
void add_max_input_bytes(CLI::App& command, std::uint64_t* bytes) {
  command
      .add_option("--max-input-bytes", *bytes,
                  "Most bytes read from a pipe or device: bytes, or with a "
                  "unit as in 64KiB or 2GiB (default 4GiB)")
      // The size parser would wrap "-5" round to a huge count.
      ->check(
          [](const std::string& text) {
            // Only the first character is judged here, so "-5", "+5" and "KiB" are refused; the
            // size parser deals with the rest and turns "64KiB" into 65536, the number that the
            // range check needs.
            return text.empty() || text[0] < '0' || text[0] > '9'
                       ? std::string("a size starts with a digit")
                       : std::string();
          },
          "")
      ->transform(CLI::AsSizeValue(false).description(""))
      ->check(CLI::Range(std::uint64_t{1}, UINT64_MAX).description(""))
      ->type_name("SIZE");
}

// --currency and --decimals: what the reader supplies where a record leaves
// the field blank.
void add_read_options(CLI::App& command, ReadOptions* read) {
  command
      .add_option("--currency", read->currency,
                  "Currency (three capital letters, as EUR) of the records "
                  "that leave theirs blank")
      ->check(
          [](const std::string& text) {
            // Checks the shape only: "EUR" passes, "eur" and "EURO" do not, and any three capitals
            // are accepted whether or not such a currency exists.
            const bool letters =
                text.size() == 3 &&
                std::all_of(text.begin(), text.end(),
                            [](char c) { return c >= 'A' && c <= 'Z'; });
            // CLI11 takes an empty string from a check as acceptance and any other string as the
            // error to show.
            return letters ? std::string()
                           : std::string("a currency is three capital letters");
          },
          "")
      ->type_name("CODE");
  command
      .add_option("--decimals", read->decimals,
                  "Number of decimals (0 to 9) of the records that leave "
                  "theirs blank")
      ->check(CLI::Range(0, 9).description(""))
      ->type_name("N");
}

namespace {

// --encoding NAME: how the input's text is read; every output writes UTF-8.
void add_encoding(CLI::App& command, TextEncoding* encoding) {
  // The name is converted during parsing, straight into encoding, which must still be alive then.
  // The check has already refused unknown names, so value_or is only a fallback that keeps the
  // encoding already set.
  command
      .add_option_function<std::string>(
          "--encoding",
          [encoding](const std::string& name) {
            *encoding = parse_text_encoding(name).value_or(*encoding);
          },
          "How the file's text is read: latin1 (the default), cp1252 or utf8")
      ->check(
          [](const std::string& name) {
            // Uses the same parser as the conversion above, so the names accepted and the names
            // converted cannot drift apart.
            return parse_text_encoding(name)
                       ? std::string()
                       : "not an encoding: latin1, cp1252 or utf8";
          },
          "")
      ->type_name("NAME");
}

// Binds the frame's own flag, so no maker has to copy it; a subcommand that does not call this
// leaves force at its initial value.
void add_force(CLI::App& command, bool* force) {
  command.add_flag("--force", *force,
                   "Write even when the file has errors, leaving out the "
                   "statements that cannot be written");
}

// The one option goes directly into the frame's context, which leaves the maker nothing to
// capture.
FormatMaker show_options(CLI::App& command, FrameOptions& options) {
  add_encoding(command, &options.context.encoding);
  return [] { return make_show_format(); };
}

FormatMaker json_options(CLI::App& command, FrameOptions& options) {
  auto json = std::make_shared<JsonFormatOptions>();
  add_encoding(command, &options.context.encoding);
  command.add_flag("--raw-fields", json->raw_fields,
                   "Give each record its fields as it holds them too, under "
                   "\"fields\"");
  // Capturing json keeps the bound raw_fields alive after this function returns; without it CLI11
  // would write through a dangling reference.
  return [json] { return make_json_format(*json); };
}

FormatMaker csv_options(CLI::App& command, FrameOptions& options) {
  auto csv = std::make_shared<CsvFormatOptions>();
  // These flags are kept apart from csv->format because two of them affect the same field; the
  // maker combines them once all are known.
  auto decimal_comma = std::make_shared<bool>(false);
  auto excel = std::make_shared<bool>(false);
  auto no_guard = std::make_shared<bool>(false);
  CLI::Option* separator =
      command
          .add_option("--separator", csv->format.separator,
                      "Field separator: , (the default) or ;")
          ->check(CLI::IsMember({',', ';'}).description(""))
          ->type_name("CHAR");
  CLI::Option* comma =
      command.add_flag("--decimal-comma", *decimal_comma,
                       "Write amounts with a decimal comma (1234,56)");
  // This preset chooses the separator and the decimal mark itself, so CLI11 refuses it beside
  // either option rather than letting one silently win. It can still be combined with
  // --no-formula-guard.
  command
      .add_flag("--excel", *excel,
                "For spreadsheets in a French locale: a UTF-8 byte-order "
                "mark, ; as separator and the decimal comma (rows end with "
                "CR LF in every case)")
      ->excludes(separator)
      ->excludes(comma);
  command.add_flag("--no-formula-guard", *no_guard,
                   "Write text fields that start with = + - @, a tab or a CR "
                   "without the leading ' that keeps spreadsheets from "
                   "reading them as formulas");
  add_encoding(command, &options.context.encoding);
  return [csv, decimal_comma, excel, no_guard] {
    if (*excel) {
      // Replaces the default separator; a user's choice cannot be lost here, because --separator
      // and --excel exclude each other.
      csv->format.separator = ';';
      csv->format.byte_order_mark = true;
    }
    // The || is evaluated before the ?:, so either flag gives 1234,56 and neither gives 1234.56.
    csv->format.decimal_mark = *decimal_comma || *excel ? ',' : '.';
    // The flag is negative and the field positive: without the flag, no_guard is false and the
    // guard is on.
    csv->format.formula_guard = !*no_guard;
    return make_csv_format(*csv);
  };
}

FormatMaker finsta_options(CLI::App& command, FrameOptions& options) {
  add_force(command, &options.force);
  auto charset = std::make_shared<std::string>("auto");
  auto detail = std::make_shared<bool>(false);
  command
      .add_option("--charset", *charset,
                  "Character set UNB declares: auto (the narrowest that holds "
                  "the text), UNOA (upper case; relvex's bytes), UNOB (lower "
                  "case too) or UNOC (Latin-1)")
      ->check(CLI::IsMember({"auto", "UNOA", "UNOB", "UNOC"}))
      ->capture_default_str();
  command.add_flag("--detail", *detail,
                   "Add each movement's entry number and reference (RFF) and "
                   "its decoded complements (FTX)");
  return [charset, detail] {
    FinstaFormatOptions finsta;
    // "auto" matches none of these comparisons and leaves the charset that FinstaFormatOptions
    // starts with. A name added to the accepted list needs its own line here, or it would behave
    // like "auto" without a word.
    if (*charset == "UNOA") finsta.charset = FinstaCharset::Unoa;
    if (*charset == "UNOB") finsta.charset = FinstaCharset::Unob;
    if (*charset == "UNOC") finsta.charset = FinstaCharset::Unoc;
    finsta.detail = *detail;
    return make_finsta_format(finsta);
  };
}

// Takes --country and --force from the frame but not --encoding, so the context's encoding stays
// as the caller set it.
FormatMaker camt053_options(CLI::App& command, FrameOptions& options) {
  auto version = std::make_shared<std::string>("02");
  auto country = std::make_shared<std::string>("FR");
  command
      .add_option("--message-version", *version,
                  "Message version: 02 (camt.053.001.02) or 08")
      ->check(CLI::IsMember({"02", "08"}))
      ->capture_default_str();
  command
      .add_option("--country", *country,
                  "IBAN country of the accounts: FR or MC")
      ->check(CLI::IsMember({"FR", "MC"}))
      ->capture_default_str();
  auto bic = std::make_shared<std::string>();
  command
      .add_option("--bic", *bic,
                  "BIC of the accounts' bank, written as the account's "
                  "servicer (default: its bank code)")
      ->check(
          [](const std::string& text) {
            // Runs only on a value the user gives; without --bic the string stays empty and is
            // passed on that way.
            return is_camt053_bic(text)
                       ? std::string()
                       : std::string("a BIC is 8 or 11 capitals and digits");
          },
          "")
      ->type_name("BIC");
  add_force(command, &options.force);
  // Captures options by reference and changes it: the country reaches the frame's context only
  // when the maker is called, so that must happen before the context is used.
  return [version, country, bic, &options] {
    options.context.country =
        *country == "MC" ? IbanCountry::Mc : IbanCountry::Fr;
    Camt053FormatOptions camt053;
    camt053.bic = *bic;
    camt053.version =
        *version == "08" ? Camt053Version::V08 : Camt053Version::V02;
    return make_camt053_format(camt053);
  };
}

// Taking the shared pointer does not keep the string alive, since CLI11 gets only a reference to
// it. The caller's maker must capture country as well.
void add_country(CLI::App& command, std::shared_ptr<std::string> country) {
  command
      .add_option("--country", *country,
                  "IBAN country of the accounts: FR or MC")
      ->check(CLI::IsMember({"FR", "MC"}))
      ->capture_default_str();
}

FormatMaker mt940_options(CLI::App& command, FrameOptions& options) {
  auto mt940 = std::make_shared<Mt940FormatOptions>();
  auto account_id = std::make_shared<std::string>("iban");
  auto country = std::make_shared<std::string>("FR");
  CLI::Option* bic =
      command
          .add_option("--bic", mt940->bic,
                      "Sender's BIC in the SWIFT blocks: 8 or 11 capitals "
                      "and digits")
          ->check(
              [](const std::string& text) {
                // The length is tested first, so that begin() + 6 is never formed on a shorter
                // string. "ABCDEF2A" passes; "ABC1EF2A" fails, because a digit may stand only
                // after the sixth character; lower case fails everywhere.
                const bool shape =
                    (text.size() == 8 || text.size() == 11) &&
                    std::all_of(text.begin(), text.end(),
                                [](char c) {
                                  return (c >= 'A' && c <= 'Z') ||
                                         (c >= '0' && c <= '9');
                                }) &&
                    std::all_of(text.begin(), text.begin() + 6,
                                [](char c) { return c >= 'A' && c <= 'Z'; });
                return shape ? std::string()
                             : std::string(
                                   "a BIC is 6 capitals and 2 or 5 capitals "
                                   "or digits");
              },
              "")
          ->type_name("BIC");
  // The dependency runs one way: --blocks without --bic is refused, while --bic alone is accepted.
  command
      .add_flag("--blocks", mt940->blocks,
                "Wrap each message in SWIFT blocks {1:}{2:}{4:}, sent from "
                "--bic")
      ->needs(bic);
  command
      .add_option("--account-id", *account_id,
                  "How :25: names the account: iban, or rib "
                  "(bank/branch/account)")
      ->check(CLI::IsMember({"iban", "rib"}))
      ->capture_default_str();
  // Both bounds are inclusive and are checked only when the option is given; otherwise the field
  // keeps its initial value.
  command
      .add_option("--max-message-length", mt940->max_message_length,
                  "Split statements into messages of at most N characters "
                  "(2000 for SWIFT); default one message a statement")
      ->check(CLI::Range(std::size_t{200}, std::size_t{100'000'000})
                  .description(""))
      ->type_name("N");
  add_country(command, country);
  add_encoding(command, &options.context.encoding);
  add_force(command, &options.force);
  // Country and account naming are parsed as text and become enums only here; blocks, bic and the
  // length limit were bound directly to mt940 and need no step.
  return [mt940, account_id, country, &options] {
    options.context.country =
        *country == "MC" ? IbanCountry::Mc : IbanCountry::Fr;
    // The accepted list leaves only "rib" and "iban", so whatever is not "rib" is "iban".
    mt940->account_id =
        *account_id == "rib" ? Mt940AccountId::rib : Mt940AccountId::iban;
    return make_mt940_format(*mt940);
  };
}

FormatMaker ofx_options(CLI::App& command, FrameOptions& options) {
  auto version = std::make_shared<std::string>("2");
  command
      .add_option("--ofx-version", *version,
                  "OFX version: 2 (2.2, XML) or 1 (1.0.2, SGML)")
      ->check(CLI::IsMember({"1", "2"}))
      ->capture_default_str();
  add_encoding(command, &options.context.encoding);
  add_force(command, &options.force);
  return [version] {
    OfxFormatOptions ofx;
    // The single digit picks the family: "1" gives v1, and "2", the default, gives v2.
    ofx.version = *version == "1" ? OfxVersion::v1 : OfxVersion::v2;
    return make_ofx_format(ofx);
  };
}

FormatMaker report_options(CLI::App& command, FrameOptions& options) {
  auto report = std::make_shared<ReportOptions>();
  auto locale = std::make_shared<std::string>("en");
  command
      .add_option("--locale", *locale,
                  "Language of the page and how it writes amounts: en "
                  "(1,234.56) or fr (1 234,56)")
      ->check(CLI::IsMember({"en", "fr"}))
      ->capture_default_str();
  // Zero is allowed and lists no movement at all, leaving them to the row that counts and totals
  // the rest.
  command
      .add_option("--max-movements", report->max_movements,
                  "Most movements listed in one statement's table; the rest "
                  "are counted and totalled in one row (the chart keeps "
                  "every day)")
      ->check(CLI::Range(std::size_t{0}, std::size_t{1000000}).description(""))
      ->capture_default_str()
      ->type_name("N");
  add_encoding(command, &options.context.encoding);
  auto country = std::make_shared<std::string>("FR");
  add_country(command, country);
  // All three pointers are captured because CLI11 refers to each; options is written to, as in the
  // other makers that set a country.
  return [report, locale, country, &options] {
    options.context.country =
        *country == "MC" ? IbanCountry::Mc : IbanCountry::Fr;
    // The accepted list has already limited the name to en or fr, so the fallback matters only if
    // that list and parse_report_locale stop agreeing.
    report->locale = parse_report_locale(*locale).value_or(ReportLocale::en);
    return make_report_format(*report);
  };
}

FormatMaker cfonb_options(CLI::App& command, FrameOptions& options) {
  auto framing = std::make_shared<std::string>("raw");
  command
      .add_option("--framing", *framing,
                  "How records are separated: raw (none, as relvex reads "
                  "them), lf or crlf")
      ->check(CLI::IsMember({"raw", "lf", "crlf"}))
      ->capture_default_str();
  add_force(command, &options.force);
  return [framing] {
    CfonbFormatOptions cfonb;
    // Tested in turn, with raw as the last case: "lf" and "crlf" are matched by name, and the
    // default "raw" falls through both.
    cfonb.framing = *framing == "lf"     ? CfonbFraming::lf
                    : *framing == "crlf" ? CfonbFraming::crlf
                                         : CfonbFraming::raw;
    return make_cfonb_format(cfonb);
  };
}

// The size is written out, so a new row means raising the 9 as well: too many rows do not compile,
// while a size larger than the rows would leave an empty row with a null add_options.
constexpr std::array<FormatRow, 9> FORMATS{{
    {"show", "Print each statement as a readable table",
     "Tables file to write (default - for standard output)", show_options},
    {"json", "Print the statements as JSON",
     "JSON file to write (default - for standard output)", json_options},
    {"csv", "Print one CSV row per movement, in UTF-8",
     "CSV file to write (default - for standard output)", csv_options},
    {"finsta", "Write one FINSTA D.96A interchange, a message per statement",
     "Interchange file to write (default - for standard output)",
     finsta_options},
    {"camt053", "Write one ISO 20022 camt.053 document, a Stmt per statement",
     "Document file to write (default - for standard output)", camt053_options},
    {"mt940", "Write SWIFT MT940 messages, one a statement (or its parts)",
     "MT940 file to write (default - for standard output)", mt940_options},
    {"ofx", "Write one OFX document, a STMTTRNRS per statement",
     "OFX file to write (default - for standard output)", ofx_options},
    {"report",
     "Write one HTML page of the files: summary, balance charts, tables",
     "Page to write (default - for standard output)", report_options},
    {"cfonb", "Write AFB 120 records (01, 04, 05, 07) of every statement",
     "Record file to write (default - for standard output)", cfonb_options},
}};

}  // namespace

// The span refers to an array with static storage, so callers may keep it, and the string views in
// its rows, for the whole run.
std::span<const FormatRow> format_table() { return FORMATS; }

}  // namespace afb120
