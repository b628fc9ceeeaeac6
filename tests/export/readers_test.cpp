// SPDX-License-Identifier: MIT
// MT940 and OFX read back by the readers of Debian's packages: AqBanking's
// importers (aqbanking-tools) and python3-ofxparse. Every movement's dates
// and signed amount, and the closing balances, must be those of the
// statements as the toolkit reads them (what afb120 json prints). Each test
// skips, saying why, when its reader is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "export/mt940.h"
#include "export/ofx.h"
#include "export_fixtures.h"
#include "support/cli_run.h"
#include "support/files.h"

namespace afb120 {
namespace {

using relvex::testing::CliRun;
using relvex::testing::run_program;
using relvex::testing::TempDir;
using relvex::testing::write_file;

// The program's path on PATH; empty when there is none.
std::string on_path(std::string_view name) {
  // Without a PATH in the environment, the search falls back to two usual directories instead of
  // building a stream from a null pointer.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin:/bin" : path);
  std::string dir;
  // Directories are tried in PATH order and the first hit wins, as in a shell. An empty entry
  // leaves just the name, which means the current directory.
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// One movement as a reader gives it: dates as YYYYMMDD, amount in minor
// units of the statement's decimals.
using Seen = std::tuple<std::string, std::string, std::int64_t>;

// Nine bytes hold eight digits and the terminating null. The zero padding keeps the text at a
// fixed width, so sorting it as text sorts it by date.
std::string yyyymmdd(const Date& date) {
  char text[9];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month,
                date.day);
  return text;
}

// "-12.5" at 2 decimals: -1250. Fails the test on anything else.
std::int64_t minor_of(std::string_view text, int decimals) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  // Counts digits after the separator; -1 means that none has been seen, so digits of the whole
  // part are not counted.
  int after = -1;
  for (const char c : text) {
    if (c == '.' || c == ',') {
      after = 0;
      continue;
    }
    // An expectation does not stop the function, so a bad character fails the test and the loop
    // still goes on.
    EXPECT_TRUE(c >= '0' && c <= '9') << text;
    value = value * 10 + (c - '0');
    if (after >= 0) ++after;
  }
  // Scales up when decimals are missing. "12.5" has been read as 125 with one decimal, so one step
  // gives 1250; "12" has none, and two steps give 1200.
  for (int i = std::max(after, 0); i < decimals; ++i) value *= 10;
  // Scales down when there are too many: "12.500" is 12500 with three decimals and becomes 1250.
  // The digit cut off must be 0, so that no amount is rounded unnoticed.
  for (int i = decimals; i < after; ++i) {
    EXPECT_EQ(value % 10, 0) << text << " has more decimals than " << decimals;
    value /= 10;
  }
  return negative ? -value : value;
}

// The side of the comparison that comes from the toolkit. Sorting removes the reader's order from
// the question, while a vector still counts duplicates, so a twin lost on import shows. With
// value_dates false the second date is left empty.
std::vector<Seen> expected_movements(const std::vector<Statement>& statements,
                                     bool value_dates = true) {
  std::vector<Seen> seen;
  for (const Statement& s : statements) {
    for (const Movement m : s.movements) {
      seen.emplace_back(yyyymmdd(m.operation_date()),
                        value_dates ? yyyymmdd(m.value_date()) : "",
                        m.amount().minor);
    }
  }
  std::sort(seen.begin(), seen.end());
  return seen;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines are dropped, so callers may take it that a line has at least one field.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Empty fields between separators are kept, so a column keeps its index even when an earlier one
// is blank.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline yields nothing after a final separator, so the last empty field is added by hand:
  // "a|b|" gives three parts, not two. Without it a listing line with an empty last column would
  // fail the field count.
  if (!line.empty() && line.back() == separator) parts.emplace_back();
  return parts;
}

// DD.MM.YYYY to YYYYMMDD.
std::string from_dotted(const std::string& date) {
  // A date of the wrong length becomes a text that matches no real date, so it appears in the
  // failed comparison instead of making substr throw.
  if (date.size() != 10) return "bad date " + date;
  return date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2);
}

// Drives aqbanking-cli as a separate program: one run imports the file into a context, and two
// more list the movements and the balances from it. The output is turned into the same shapes as
// expected_movements and closings give, so that a test can compare them directly.
class AqBanking {
 public:
  AqBanking() : program_(on_path("aqbanking-cli")) {}
  // To be asked before import, which runs the program by this path.
  [[nodiscard]] bool present() const { return !program_.empty(); }

  // When error is not empty the other fields may be missing or partly filled, so callers check it
  // first. The fitids stay in listing order while movements are sorted, so equal indexes do not
  // belong together.
  struct Imported {
    std::vector<Seen> movements;
    std::vector<std::string> fitids;
    std::multiset<std::pair<std::string, std::string>> balances;  // date, value
    std::string error;
  };

  // Imports file (a fresh context each time) and lists what came in.
  Imported import(const TempDir& dir, const std::filesystem::path& file,
                  bool mt940, int decimals) {
    Imported imported;
    const std::string context = (dir.path() / "context").string();
    // The context path is the same for each import into this directory. Left in place, the last
    // import's movements would be there for the next one to add to.
    std::filesystem::remove(context);
    // Points AqBanking's settings into the temporary directory, so the result does not depend on
    // the settings of the user who runs the tests.
    const std::vector<std::string> env{"AQBANKING_HOME=" +
                                       (dir.path() / "aqbanking").string()};
    std::vector<std::string> args{"import", "-f", file.string(), "-c", context};
    if (mt940) {
      args.insert(args.end(), {"--importer=swift", "--profile=SWIFT-MT940"});
    } else {
      args.emplace_back("--importer=ofx");
    }
    const CliRun run = run_program(program_, args, env, dir.path(), false);
    if (run.status != 0) {
      imported.error = "import failed: " + run.err;
      return imported;
    }
    // The template prints a movement as four fields between bars. A bar inside a value would
    // change the count, which is checked below.
    const CliRun list = run_program(
        program_,
        {"listtrans", "-c", context, "-T",
         "$(dateAsString)|$(valutaDateAsString)|$(valueAsString)|$(fiId)"},
        env, dir.path(), false);
    // The MT940 importer files its balances as noted, the OFX one as booked.
    const CliRun balances = run_program(
        program_, {"listbal", "-c", context, "-bt", mt940 ? "noted" : "booked"},
        env, dir.path(), false);
    if (list.status != 0 || balances.status != 0) {
      imported.error = "listing failed: " + list.err + balances.err;
      return imported;
    }
    for (const std::string& line : lines_of(list.out)) {
      const std::vector<std::string> f = split(line, '|');
      if (f.size() != 4) {
        imported.error = "unexpected listtrans line: " + line;
        return imported;
      }
      // AqBanking's OFX importer takes DTUSER (the value date here) for the
      // date and DTPOSTED (the operation date) for the value date; its
      // MT940 importer takes the entry date and the value date as written.
      std::string date = from_dotted(f[0]);
      std::string value_date = from_dotted(f[1]);
      if (!mt940) std::swap(date, value_date);
      imported.movements.emplace_back(date, value_date,
                                      minor_of(f[2], decimals));
      // An import without an id adds an empty string here, so the list has one entry for each
      // movement in both formats.
      imported.fitids.push_back(f[3]);
    }
    std::sort(imported.movements.begin(), imported.movements.end());
    for (const std::string& line : lines_of(balances.out)) {
      const std::vector<std::string> f = split(line, '\t');
      // At least two columns are needed, the date and the value; further ones are ignored.
      if (f.size() < 2) {
        imported.error = "unexpected listbal line: " + line;
        return imported;
      }
      imported.balances.emplace(from_dotted(f[0]), f[1]);
    }
    return imported;
  }

 private:
  std::string program_;
};

// The closing balances, date and amount text: every statement's (only_last
// false), or the last of each account, as AqBanking's MT940 importer keeps
// one balance an account.
std::multiset<std::pair<std::string, std::string>> closings(
    const std::vector<Statement>& statements, bool only_last) {
  // Points into the caller's statements and copies none, so they have to outlive this function's
  // work.
  std::map<std::string, const Statement*> last;
  std::size_t index = 0;
  for (const Statement& s : statements) {
    const std::string key = std::string(s.opening.bank_code()) +
                            std::string(s.opening.account_number());
    // For two statements of one account, the plain key makes the second replace the first, which
    // leaves the last in file order. With the index appended the keys differ and both stay.
    last[only_last ? key : key + std::to_string(index++)] = &s;
  }
  std::multiset<std::pair<std::string, std::string>> balances;
  for (const auto& [account, s] : last) {
    // The negative flag is cleared on a copy before the amount becomes text, so it plays no part
    // in the comparison.
    Amount amount = s->closing.amount();
    amount.negative = false;
    balances.emplace(yyyymmdd(s->closing.date()), amount_text(amount));
  }
  return balances;
}

// A refusal fails the test with the writer's reason but does not stop the caller. The flush moves
// what is still buffered into text before it is returned.
std::string mt940_of(const std::vector<Statement>& statements,
                     const Mt940Options& options) {
  std::string text;
  relvex::OutputBuffer out(&text);
  Mt940Check check;
  EXPECT_EQ(write_mt940(statements, options, out, &check), Status::ok)
      << check.reason;
  EXPECT_EQ(out.flush(), 0);
  return text;
}

std::string ofx_of(const std::vector<Statement>& statements,
                   OfxVersion version) {
  OfxOptions options;
  options.version = version;
  // A fixed server time, so the document does not depend on when the test runs.
  options.server = {2026, 1, 17, 6, 30, 5, 60, "CET"};
  std::string text;
  relvex::OutputBuffer out(&text);
  OfxCheck check;
  EXPECT_EQ(write_ofx(statements, options, out, &check), Status::ok)
      << check.reason;
  EXPECT_EQ(out.flush(), 0);
  return text;
}

// Does not own the file: the pointer must lead to something that outlives the test's loop.
struct Fixture {
  std::string name;
  const StatementFile* file;
};

const StatementFile& read_bytes(std::string bytes) {
  // Static, because fixtures keeps pointers to the files. A deque leaves references to its
  // elements valid when it grows at the end; a vector could move them and leave earlier pointers
  // dangling.
  static std::deque<StatementFile> files;
  files.push_back(read_statement_file(std::move(bytes)));
  return files.back();
}

std::vector<Fixture> fixtures() {
  return {
      {"sound", &testing::read_records(testing::sound_statement())},
      {"several accounts", &read_bytes(testing::multi_statement_file("\r\n"))},
      {"hard", &testing::read_records(testing::hard_statement_records())},
      {"generated",
       &testing::read_records(testing::generated_records(6, 30, 5))},
  };
}

// Each form of the file must import to the same movements, so wrapping in blocks and splitting
// into messages may change nothing that a reader sees.
TEST(AqBankingReads, Mt940InEachForm) {
  AqBanking aqbanking;
  if (!aqbanking.present()) {
    GTEST_SKIP() << "aqbanking-cli is not installed (package aqbanking-tools)";
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  struct Form {
    std::string_view name;
    bool blocks;
    std::size_t max_length;
  };
  // Just one thing differs from plain in each of the other two: the blocks, or a limit of 2000 on
  // a message's length.
  constexpr Form forms[] = {
      {"plain", false, 0}, {"blocks", true, 0}, {"split", false, 2000}};
  for (const Fixture& fixture : fixtures()) {
    const std::vector<Statement>& statements = fixture.file->statements;
    // An empty fixture would compare nothing with nothing and pass.
    ASSERT_FALSE(statements.empty()) << fixture.name;
    for (const Form& form : forms) {
      Mt940Options options;
      options.blocks = form.blocks;
      options.bic = "BNPAFRPP";
      options.max_message_length = form.max_length;
      const std::filesystem::path file = dir.file("statement.sta");
      write_file(file, mt940_of(statements, options));
      const AqBanking::Imported imported = aqbanking.import(dir, file, true, 2);
      const std::string what = fixture.name + ", " + std::string(form.name);
      ASSERT_EQ(imported.error, "") << what;
      EXPECT_EQ(imported.movements, expected_movements(statements)) << what;
      // One balance is expected for each account, the last one, even where the account has several
      // statements or its text was split.
      EXPECT_EQ(imported.balances, closings(statements, true)) << what;
    }
  }
}

// Unlike the MT940 test, this expects a closing balance for each statement.
TEST(AqBankingReads, OfxInBothVersions) {
  AqBanking aqbanking;
  if (!aqbanking.present()) {
    GTEST_SKIP() << "aqbanking-cli is not installed (package aqbanking-tools)";
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const Fixture& fixture : fixtures()) {
    const std::vector<Statement>& statements = fixture.file->statements;
    for (const OfxVersion version : {OfxVersion::v1, OfxVersion::v2}) {
      const std::filesystem::path file = dir.file("statement.ofx");
      write_file(file, ofx_of(statements, version));
      const AqBanking::Imported imported =
          aqbanking.import(dir, file, false, 2);
      const std::string what =
          fixture.name + (version == OfxVersion::v1 ? ", 1.0.2" : ", 2.2");
      ASSERT_EQ(imported.error, "") << what;
      EXPECT_EQ(imported.movements, expected_movements(statements)) << what;
      EXPECT_EQ(imported.balances, closings(statements, false)) << what;
      // Loses duplicates, so equal sizes below mean that the ids differ even across statements.
      std::set<std::string> unique(imported.fitids.begin(),
                                   imported.fitids.end());
      EXPECT_EQ(unique.size(), imported.fitids.size()) << what;
    }
  }
}

// AqBanking's command line keeps no account between two imports: each
// import gives a fresh context. What an importer that skips known FITIDs
// (GnuCash, KMyMoney) would add on a second import is what the second
// context holds beyond the first's FITIDs.
TEST(AqBankingReads, ASecondImportAddsNoMovement) {
  AqBanking aqbanking;
  if (!aqbanking.present()) {
    GTEST_SKIP() << "aqbanking-cli is not installed (package aqbanking-tools)";
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Four statements of 25 movements, which gives the 100 ids expected below.
  const StatementFile& first =
      testing::read_records(testing::generated_records(4, 25, 9));
  // The same four statements and two more, as the next export would hold.
  const StatementFile& next =
      testing::read_records(testing::generated_records(6, 25, 9));
  // Counts what the longer file adds: the movements of the statements at index 4 and 5.
  std::size_t added_movements = 0;
  for (std::size_t i = 4; i < next.statements.size(); ++i) {
    added_movements += next.statements[i].movements.size();
  }
  for (const OfxVersion version : {OfxVersion::v1, OfxVersion::v2}) {
    const std::filesystem::path file = dir.file("first.ofx");
    write_file(file, ofx_of(first.statements, version));
    const AqBanking::Imported once = aqbanking.import(dir, file, false, 2);
    const AqBanking::Imported again = aqbanking.import(dir, file, false, 2);
    write_file(dir.file("next.ofx"), ofx_of(next.statements, version));
    const AqBanking::Imported later =
        aqbanking.import(dir, dir.file("next.ofx"), false, 2);
    // Joined, so that one assertion covers the three imports and prints whichever error there was.
    ASSERT_EQ(once.error + again.error + later.error, "");
    ASSERT_EQ(once.fitids.size(), 100u);
    const std::set<std::string> known(once.fitids.begin(), once.fitids.end());
    // Ids repeated within the first file would make the counts below too low, so this has to hold
    // first.
    ASSERT_EQ(known.size(), once.fitids.size());
    std::size_t new_in_again = 0;
    // Adds 1 for an id that the first import did not have.
    for (const std::string& id : again.fitids) new_in_again += !known.count(id);
    EXPECT_EQ(new_in_again, 0u);
    std::size_t new_in_later = 0;
    for (const std::string& id : later.fitids) new_in_later += !known.count(id);
    // Equality works both ways: a changed id on an old movement would raise the count, and a new
    // movement that took an old id would lower it.
    EXPECT_EQ(new_in_later, added_movements);
  }
}

// Has a script read each document in a separate process and print one line per statement or
// movement, which is then compared with the toolkit's own reading.
TEST(OfxparseReads, BothVersions) {
  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const Fixture& fixture : fixtures()) {
    const std::vector<Statement>& statements = fixture.file->statements;
    for (const OfxVersion version : {OfxVersion::v1, OfxVersion::v2}) {
      const std::string what =
          fixture.name + (version == OfxVersion::v1 ? ", 1.0.2" : ", 2.2");
      const std::filesystem::path file = dir.file("statement.ofx");
      write_file(file, ofx_of(statements, version));
      const CliRun run = run_program(python, {OFX_READER_SCRIPT, file.string()},
                                     {}, dir.path(), false);
      // Exit status 3 is the script's way to ask for a skip, with the reason on its standard
      // output. The skip leaves the whole test, not just this round of the loop.
      if (run.status == 3) GTEST_SKIP() << run.out;
      ASSERT_EQ(run.status, 0) << what << run.err;
      std::vector<Seen> movements;
      // Hides the function closings within this loop; here the balances are kept as text lines.
      std::vector<std::string> closings;
      for (const std::string& line : lines_of(run.out)) {
        const std::vector<std::string> f = split(line, '|');
        // A line starting with S is a statement with 9 fields; the others are movements with 8.
        // The counts are asserted before the fields are indexed.
        if (f[0] == "S") {
          ASSERT_EQ(f.size(), 9u) << line;
          closings.push_back(f[3] + " " + f[4] + " " + f[6] + " " +
                             std::to_string(minor_of(f[5], 2)));
        } else {
          ASSERT_EQ(f.size(), 8u) << line;
          movements.emplace_back(f[1], f[2], minor_of(f[3], 2));
        }
      }
      // Movements are sorted to match the expected list. The closings are not, so the statements
      // must also come back in file order.
      std::sort(movements.begin(), movements.end());
      EXPECT_EQ(movements, expected_movements(statements)) << what;
      std::vector<std::string> expected;
      for (const Statement& s : statements) {
        // Account, currency, date and signed amount, in the order in which the script's fields
        // were joined above. The amount is in minor units, so 9500.00 reads 950000.
        expected.push_back(std::string(s.opening.account_number()) + " " +
                           std::string(s.opening.currency()) + " " +
                           yyyymmdd(s.closing.date()) + " " +
                           std::to_string(s.closing.amount().minor));
      }
      EXPECT_EQ(closings, expected) << what;
    }
  }
}

}  // namespace
}  // namespace afb120
