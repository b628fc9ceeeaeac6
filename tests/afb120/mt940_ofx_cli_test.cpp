// SPDX-License-Identifier: MIT
// afb120 mt940 and afb120 ofx as a black box: standard output, -o, several
// files, refusal and --force, warnings, options, and the real readers over
// what the program wrote, against what afb120 json says of the same file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/cli_run.h"
#include "support/files.h"
#include "support/records.h"
#include "support/statement_files.h"

namespace afb120 {
namespace {

namespace fs = std::filesystem;
using relvex::testing::count_of;
using relvex::testing::read_file;
using relvex::testing::write_file;
using testing::file_of;
using testing::sound_statement;
using Result = relvex::testing::CliRun;

constexpr std::string_view SOUND_MT940 =
    ":20:AFB24031500001\r\n"
    ":25:FR7612345000110001234567834\r\n"
    ":28C:00001\r\n"
    ":60F:C240301EUR10000,00\r\n"
    ":61:2403050305C250,00NTRF0000001\r\n"
    ":86:PAYMENT INVOICE 12\r\n"
    ":61:2403050305D750,00NTRF0000001\r\n"
    ":86:FEE\r\n"
    ":62F:C240315EUR9500,00\r\n"
    "-\r\n";

class Mt940OfxCli : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.ok()); }

  std::string file(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    write_file(path, bytes);
    return path.string();
  }
  Result afb120(const std::vector<std::string>& args) {
    return relvex::testing::run_program(
        AFB120_FIXED_CLOCK, args, {"RELVEX_TEST_TIME=20240315140509"}, dir_);
  }
  Result tool(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}) {
    return relvex::testing::run_program(program, args, env, dir_, false);
  }

  relvex::testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(Mt940OfxCli, Mt940ToStandardOutputOrAFile) {
  const std::string in = file("s.afb", file_of(sound_statement()));
  const Result out = afb120({"mt940", in});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, SOUND_MT940);
  EXPECT_EQ(out.err, "");
  const Result dash = afb120({"mt940", in, "-o", "-"});
  EXPECT_EQ(dash.out, SOUND_MT940);
  const Result to_file = afb120({"mt940", in, "-o", "out.sta"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(dir_ / "out.sta"), SOUND_MT940);
}

TEST_F(Mt940OfxCli, SeveralFilesAreOneStream) {
  const std::string a = file("a.afb", file_of(sound_statement(), "\n"));
  const std::string b = file("b.afb", testing::multi_statement_file("\n"));
  const Result run = afb120({"mt940", a, b});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.out, ":20:"), 4u);
  EXPECT_NE(run.out.find(":20:AFB24031500001\r\n"), std::string::npos);
  EXPECT_NE(run.out.find(":20:AFB24031500004\r\n"), std::string::npos);
  // The account's statements of both files are numbered on.
  EXPECT_NE(run.out.find(":28C:00003\r\n"), std::string::npos);
  const Result ofx = afb120({"ofx", a, b});
  ASSERT_EQ(ofx.status, 0) << ofx.err;
  EXPECT_EQ(count_of(ofx.out, "<STMTTRNRS>"), 4u);
  EXPECT_EQ(count_of(ofx.out, "<OFX>"), 1u);
}

TEST_F(Mt940OfxCli, RefusesErrorsAndForceLeavesOut) {
  const std::string in =
      file("bad.afb", file_of(testing::unreconciled_then_unclosed(), "\n"));
  for (const std::string format : {"mt940", "ofx"}) {
    const Result refused = afb120({format, in, "-o", "out"});
    EXPECT_EQ(refused.status, 1) << format;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << format;
    EXPECT_NE(refused.err.find("error"), std::string::npos) << refused.err;
    const Result forced = afb120({format, in, "-o", "out", "--force"});
    // Forced, the exit status is the frame's, as for camt053.
    EXPECT_EQ(forced.status,
              afb120({"camt053", in, "-o", "c.xml", "--force"}).status)
        << format << forced.err;
    EXPECT_NE(forced.err.find("left out"), std::string::npos) << forced.err;
    const std::string written = read_file(dir_ / "out");
    // The statement without a closing balance is left out; the others go.
    if (format == "mt940") {
      EXPECT_EQ(count_of(written, ":20:"), 2u) << written;
    } else {
      EXPECT_EQ(count_of(written, "<STMTTRNRS>"), 2u) << written;
    }
    fs::remove(dir_ / "out");
  }
}

TEST_F(Mt940OfxCli, TransliterationIsOneWarningAStatement) {
  const std::string in =
      file("accents.afb",
           file_of({testing::opening("0000000100000{"),
                    testing::movement("0000000002500{", "CAF\xC9 {1}"),
                    testing::complement("NPY", "SOCI\xC9T\xC9"),
                    testing::movement("0000000007500}", "\xC9T\xC9"),
                    testing::closing("0000000095000{")},
                   "\n"));
  const Result run = afb120({"mt940", in});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_of(run.err, "transliterated"), 1u) << run.err;
  EXPECT_NE(run.out.find(":86:CAFE (1) SOCIETE\r\n"), std::string::npos)
      << run.out;
}

TEST_F(Mt940OfxCli, Mt940Options) {
  const std::string in = file("s.afb", file_of(sound_statement()));
  const Result blocks = afb120({"mt940", in, "--blocks", "--bic", "BNPAFRPP"});
  ASSERT_EQ(blocks.status, 0) << blocks.err;
  EXPECT_EQ(blocks.out.substr(0, 83),
            "{1:F01BNPAFRPPXXXX0000000000}"
            "{2:O9401405240315BNPAFRPPXXXX00000000002403151405N}{4:");
  EXPECT_EQ(blocks.out.substr(blocks.out.size() - 4), "-}\r\n");
  const Result rib = afb120({"mt940", in, "--account-id", "rib"});
  EXPECT_NE(rib.out.find(":25:12345/00011/00012345678\r\n"), std::string::npos);
  const Result split = afb120({"mt940", in, "--max-message-length", "200"});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_NE(split.out.find(":28C:00001/00001\r\n"), std::string::npos);
  EXPECT_NE(split.out.find(":62M:"), std::string::npos) << split.out;
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"mt940", in, "--blocks"},
        {"mt940", in, "--blocks", "--bic", "bnp"},
        {"mt940", in, "--account-id", "bban"},
        {"mt940", in, "--max-message-length", "10"},
        {"ofx", in, "--ofx-version", "3"}}) {
    EXPECT_EQ(afb120(bad).status, 2) << bad.back();
  }
}

TEST_F(Mt940OfxCli, OfxInBothVersionsWithStableIds) {
  const std::string in = file("s.afb", file_of(sound_statement()));
  const Result v2 = afb120({"ofx", in});
  ASSERT_EQ(v2.status, 0) << v2.err;
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(v2.out.c_str()));
  EXPECT_STREQ(xml.select_node("//SONRS/DTSERVER").node().text().get(),
               "20240315140509.000[+0:GMT]");
  EXPECT_EQ(xml.select_nodes("//STMTTRN").size(), 2u);
  const Result again = afb120({"ofx", in});
  EXPECT_EQ(again.out, v2.out);
  const Result v1 = afb120({"ofx", in, "--ofx-version", "1"});
  ASSERT_EQ(v1.status, 0) << v1.err;
  EXPECT_EQ(v1.out.rfind("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n", 0),
            0u);
  // The same FITIDs in both versions.
  for (const pugi::xpath_node& id : xml.select_nodes("//FITID")) {
    EXPECT_NE(
        v1.out.find(std::string("<FITID>") + id.node().text().get() + "\r\n"),
        std::string::npos);
  }
}

// What afb120 json says of the file: per movement operation date, value
// date (YYYYMMDD) and minor units; per statement the closing.
using Seen = std::tuple<std::string, std::string, std::int64_t>;
std::string compact(std::string iso) {
  iso.erase(std::remove(iso.begin(), iso.end(), '-'), iso.end());
  return iso;
}

TEST_F(Mt940OfxCli, ReadersAgreeWithJson) {
  const std::string in = file("m.afb", testing::multi_statement_file("\r\n"));
  const Result json = afb120({"json", in});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  std::vector<Seen> expected;
  std::vector<std::string> closings;
  for (const auto& s : doc["statements"]) {
    for (const auto& m : s["movements"]) {
      expected.emplace_back(compact(m["operation_date"]),
                            compact(m["value_date"]), m["minor"]);
    }
    closings.push_back(compact(s["closing"]["date"]) + " " +
                       std::to_string(s["closing"]["minor"].get<long>()));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected.size(), 3u);

  if (::access("/usr/bin/python3", X_OK) == 0) {
    for (const std::string version : {"1", "2"}) {
      ASSERT_EQ(
          afb120({"ofx", in, "--ofx-version", version, "-o", "m.ofx"}).status,
          0);
      const Result read = tool("/usr/bin/python3",
                               {OFX_READER_SCRIPT, (dir_ / "m.ofx").string()});
      if (read.status == 3) GTEST_SKIP() << read.out;
      ASSERT_EQ(read.status, 0) << read.err;
      std::vector<Seen> seen;
      std::vector<std::string> balances;
      std::stringstream lines(read.out);
      for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::stringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
          f.push_back(part);
        }
        const auto minor = [](std::string amount) {
          amount.erase(std::remove(amount.begin(), amount.end(), '.'),
                       amount.end());
          return std::stoll(amount);
        };
        if (f.at(0) == "S") {
          balances.push_back(f.at(6) + " " + std::to_string(minor(f.at(5))));
        } else {
          seen.emplace_back(f.at(1), f.at(2), minor(f.at(3)));
        }
      }
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(seen, expected) << "ofxparse, OFX " << version;
      EXPECT_EQ(balances, closings) << "ofxparse, OFX " << version;
    }
  }
}

}  // namespace
}  // namespace afb120
