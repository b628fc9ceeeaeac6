// SPDX-License-Identifier: MIT
// Replays afb120's fuzzing seeds and every input its fuzzer found at fault
// (fuzz_fixtures/) through the invariants the fuzzing target asserts, and
// shows that the camt.053 check refuses what it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "afb120/formats.h"
#include "toolkit_invariants.h"
#include "toolkit_seeds.h"

namespace afb120::testing {
namespace {

// Binary mode keeps the bytes as stored, with no line-end translation that could alter a replayed
// input.
std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A format added to afb120's table without invariants of its own fails here.
TEST(ToolkitFuzzInvariants, CoverEveryFormatOfTheTable) {
  const std::vector<std::string_view> fuzzed = fuzzed_formats();
  for (const FormatRow& row : format_table()) {
    EXPECT_NE(std::find(fuzzed.begin(), fuzzed.end(), row.name), fuzzed.end())
        << row.name << " has no invariants in the fuzzing target";
  }
  // The loop shows that each table row is covered; equal sizes then rule out invariants for a
  // format that the table does not have.
  EXPECT_EQ(fuzzed.size(), format_table().size());
}

// toolkit_fault answers with an empty string when the invariants hold and otherwise with the
// fault, which the failed comparison prints.
TEST(ToolkitFuzzInvariants, HoldForEverySeed) {
  for (const Seed& seed : toolkit_seeds()) {
    EXPECT_EQ(toolkit_fault(seed.bytes), "") << seed.name;
  }
}

TEST(ToolkitFuzzInvariants, HoldForEveryFixtureTheFuzzerFound) {
  int replayed = 0;
  // AFB120_FUZZ_FIXTURES must name an existing directory, since directory_iterator throws if it
  // cannot open it.
  for (const auto& entry :
       std::filesystem::directory_iterator(AFB120_FUZZ_FIXTURES)) {
    if (entry.path().extension() != ".afb") continue;
    EXPECT_EQ(toolkit_fault(bytes_of(entry.path())), "")
        << entry.path().filename();
    ++replayed;
  }
  // With nothing replayed the test reports itself as skipped, so an empty directory does not look
  // like a pass.
  if (replayed == 0) GTEST_SKIP() << "the fuzzer has found nothing yet";
}

// A document of one statement: opening 100.00 credit, entries as given,
// closing 70.50 credit.
std::string document(const std::string& entries) {
  // Both balances are credits, so entries must bring 100.00 down to 70.50 for the statement to
  // close.
  const auto balance = [](const char* type, const char* amount) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type +
           "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount +
           "</Amt><CdtDbtInd>CRDT</CdtDbtInd></Bal>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document><BkToCstmrStmt>"
         "<Stmt>" +
         balance("OPBD", "100.00") + balance("CLBD", "70.50") + entries +
         "</Stmt></BkToCstmrStmt></Document>";
}

std::string entry(const char* amount, const char* sign) {
  return std::string("<Ntry><Amt Ccy=\"EUR\">") + amount + "</Amt><CdtDbtInd>" +
         sign + "</CdtDbtInd></Ntry>";
}

TEST(ToolkitFuzzInvariants, CamtCheckRefusesWhatItMust) {
  const std::string good =
      document(entry("40.00", "DBIT") + entry("10.50", "CRDT"));
  // 100.00 - 40.00 + 10.50 = 70.50, so this document closes. Most cases below change one thing in
  // it.
  EXPECT_EQ(camt_document_fault(good, 1, true), "");
  struct Case {
    std::string xml;
    std::size_t statements;
    const char* fault;
  };
  // The first case ends at 60.00 and the second, with its signs swapped, at 129.50. "4O.00" holds
  // a letter O, and ED A0 80 encodes a surrogate. The last three documents have no entries and so
  // do not close either, yet the fault expected there is the one in their text.
  const Case cases[] = {
      {document(entry("40.00", "DBIT")), 1, "is not closing"},
      {document(entry("40.00", "CRDT") + entry("10.50", "DBIT")), 1,
       "is not closing"},
      {document(entry("40.0", "DBIT") + entry("10.50", "CRDT")), 1,
       "differing decimals"},
      {document(entry("4O.00", "DBIT") + entry("10.50", "CRDT")), 1,
       "no decimal"},
      {document(entry("40.00", "DEBT") + entry("10.50", "CRDT")), 1, "neither"},
      {good, 2, "1 Stmt for 2"},
      {good.substr(0, good.size() - 3), 1, "not well-formed XML"},
      {document("<AddtlNtryInf>\x01</AddtlNtryInf>"), 1, "control byte"},
      {document("<AddtlNtryInf>\xE9t\xE9</AddtlNtryInf>"), 1, "UTF-8"},
      {document("<AddtlNtryInf>\xED\xA0\x80</AddtlNtryInf>"), 1,
       "bad code point"},
  };
  for (const Case& c : cases) {
    const std::string fault = camt_document_fault(c.xml, c.statements, true);
    // Only a part of the message is matched, so its wording may grow around it. An empty fault,
    // meaning the document was accepted, fails here.
    EXPECT_NE(fault.find(c.fault), std::string::npos)
        << c.xml << "\ngave: " << fault;
  }
  // Without the balance rule only the text and the XML are judged.
  EXPECT_EQ(camt_document_fault(document(entry("40.00", "DBIT")), 2, false),
            "");
}

TEST(ToolkitFuzzInvariants, ReportCheckRefusesWhatItMust) {
  // Wraps a body in an otherwise acceptable page, so that a fault can only come from the body. The
  // ">" inside style is there to be accepted.
  const auto page = [](std::string_view body) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<style>a>b{}</style></head><body>" +
           std::string(body) + "</body></html>\n";
  };
  // Also accepted: an escaped ampersand, a br without an end tag and a self-closed rect inside
  // svg.
  EXPECT_EQ(report_page_fault(page("<p>a &amp; b<br><svg><rect/></svg></p>")),
            "");
  struct Case {
    std::string html;
    const char* fault;
  };
  // Code points are reported in decimal: C2 85 is U+0085, hence 133, and E2 80 AE is U+202E, hence
  // 8238. A lone C3 is not UTF-8 because "<" follows where a continuation byte must. In the
  // unclosed paragraph it is the end tag of body that meets the open p.
  const Case cases[] = {
      {page("<p>bell \x07</p>"), "control byte 7"},
      {page("<p>\x7f</p>"), "control byte 127"},
      {page("<p>\xc2\x85</p>"), "control character U+133"},
      {page("<p>\xe2\x80\xae</p>"), "control character U+8238"},
      {page("<p>\xff</p>"), "not UTF-8"},
      {page("<p>\xc3</p>"), "not UTF-8"},
      {page("<p>a < b</p>"), "'<'"},
      {page("<p>x<3</p>"), "'<' in text"},
      {page("<p>a & b</p>"), "a bare '&'"},
      {page("<p><b>bold</p></b>"), "</p> closes b"},
      {page("<p>open"), "closes p"},
      {"<html></html>", "no doctype"},
  };
  for (const Case& c : cases) {
    const std::string fault = report_page_fault(c.html);
    EXPECT_NE(fault.find(c.fault), std::string::npos)
        << c.html << "\ngave: " << fault;
  }
}

}  // namespace
}  // namespace afb120::testing
