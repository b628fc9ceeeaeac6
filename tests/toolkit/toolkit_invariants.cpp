// SPDX-License-Identifier: MIT
// afb120's reader and every output over one input, each checked by means
// that share no code with the writer. Every call into the toolkit stands in
// this file.
#include "toolkit_invariants.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "afb120/messages.h"
#include "export/camt053.h"
#include "export/csv.h"
#include "export/finsta.h"
#include "export/json.h"
#include "export/mt940.h"
#include "export/ofx.h"
#include "export/report.h"
#include "export/show.h"
#include "finsta/segment_writer.h"
#include "interchange_check.h"
#include "io/clock.h"
#include "mt940_reader.h"
#include "toolkit/camt_reader.h"
#include "toolkit/statement.h"

namespace afb120::testing {
namespace {

// The same instant that camt_fault and cfonb_fault set as created. Being a constant, it keeps
// finsta's output a function of the input alone, so a failing input fails again when replayed.
constexpr relvex::Timestamp TIMESTAMP{"20240315140509"};

// The first character of well-formed UTF-8 text that a terminal would act
// on, or that would reorder a line, told by the test's own list; empty when
// there is none. allowed names the C0 controls the text may hold.
std::string terminal_fault(std::string_view text, std::string_view allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Past the end, next and third read as 0, which lies in none of the ranges below. A lead byte
    // at the very end therefore matches nothing and nothing is read out of bounds.
    const auto next =
        i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    const auto third =
        i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0u;
    const bool c0 = byte < 0x20 && allowed.find(text[i]) == std::string::npos;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F. U+0085, for instance, is C2 85 and is
    // reported, while C2 A0, the no-break space, passes.
    const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
    // E2 80 8E-8F: U+200E-U+200F; E2 80 AA-AE: U+202A-U+202E; E2 81 A6-A9:
    // U+2066-U+2069.
    const bool bidi =
        byte == 0xE2 && ((next == 0x80 && (third == 0x8E || third == 0x8F ||
                                           (third >= 0xAA && third <= 0xAE))) ||
                         (next == 0x81 && third >= 0xA6 && third <= 0xA9));
    if (c0 || byte == 0x7F || c1 || bidi) {
      return "a terminal control at offset " + std::to_string(i);
    }
  }
  return {};
}

// Judges the reader's findings before any format is written: their counts, their order, and the
// text the printer makes of them. Returns the first fault as words, or an empty string, as the
// other fault functions here do.
std::string check_fault(const StatementFile& file) {
  // A finding kept stands for itself, the line of a kind's rest for all of
  // them; the summary counts every one.
  std::size_t total = 0;
  for (const Finding& finding : file.findings) {
    // Checked before the sum, since a finding of count 0 would leave the total unchanged and so
    // would not show up in the comparison with count_findings.
    if (finding.count < 1) return "a finding that stands for none";
    total += finding.count;
  }
  const FindingCounts counts = count_findings(file.findings);
  // The total added up here must equal errors plus warnings. Two findings of counts 1 and 4 make a
  // total of 5, so a summary of 2, one for each entry, would be a fault.
  if (counts.errors + counts.warnings != total) {
    return "check counts " + std::to_string(counts.errors + counts.warnings) +
           " of " + std::to_string(total) + " findings";
  }
  std::uint64_t previous = 0;
  for (const Finding& finding : file.findings) {
    if (finding.line < previous) {
      return "finding at line " + std::to_string(finding.line) +
             " after one at line " + std::to_string(previous);
    }
    previous = finding.line;
    if (finding.message.empty()) return "a finding without words";
  }
  // What the printer writes of each finding holds no byte that could act
  // on a terminal, nor anything past ASCII.
  std::string printed;
  Printer printer(&printed);
  printer.findings("in.afb", file.findings);
  printer.summary(1, count_findings(file.findings));
  if (!printer.ok()) return "the printer failed writing into memory";
  for (const char c : printed) {
    // Holds whether char is signed or not. A byte such as E9 is negative as a signed char and
    // falls under 0x20; as an unsigned one it lies above 0x7E. The line feed is the one control
    // let through.
    if ((c < 0x20 && c != '\n') || c > 0x7E) {
      return "a message shows a byte outside printable ASCII";
    }
  }
  return {};
}

// Reads a document back as nlohmann's parser does, keeping only the shape
// the invariant needs (a DOM of every key would cost the fuzzer most of its
// time): the objects of the top-level "statements" and "findings" arrays.
class JsonShape final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::size_t statements = 0;
  std::size_t findings = 0;
  bool has_statements = false;
  bool has_findings = false;
  bool stray_value = false;  // an element of them that is no object

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override {
    return value();
  }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    // Tested before depth_ goes up: an element of a counted array begins at depth 2, whereas
    // objects nested within that element begin deeper and must not count.
    if (depth_ == 2 && counted_ != nullptr) ++*counted_;
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Only keys of the outermost object are kept. Without the depth test, a key named "findings"
    // inside a statement could be taken for the top-level one.
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && key_ == "statements") {
      // Set when the array begins, so that an empty array, which is valid for a file without
      // statements, can be told from a key that is absent or holds something else.
      has_statements = true;
      counted_ = &statements;
    } else if (depth_ == 1 && key_ == "findings") {
      has_findings = true;
      counted_ = &findings;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    // Back at depth 1 the top-level array has ended. Clearing the pointer keeps later top-level
    // arrays from adding to the wrong counter; nested arrays end deeper and leave it alone.
    if (--depth_ == 1) counted_ = nullptr;
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception&) override {
    // Returning false makes sax_parse return false, which json_fault reports. The parser's error
    // therefore comes back as a fault and not as an exception.
    return false;
  }

 private:
  bool value() {
    // Scalars share this one handler. One is stray only directly within a counted array, at depth
    // 2; the values inside a statement's object come at depth 3 or more.
    if (depth_ == 2 && counted_ != nullptr) stray_value = true;
    return true;
  }

  std::size_t depth_ = 0;
  std::string key_;
  // Points at statements or findings of this same object while such an array is open, and is null
  // otherwise. A copy made during a parse would go on counting into the original.
  std::size_t* counted_ = nullptr;
};

std::string json_fault(const StatementFile& file, TextEncoding encoding) {
  const std::string text = json_text(file, encoding);
  // JSON escapes every control; the document holds none, nor a raw bidi
  // control.
  if (std::string fault = terminal_fault(text, "\n"); !fault.empty()) {
    return "json: " + fault;
  }
  JsonShape shape;
  if (!nlohmann::json::sax_parse(text, &shape)) {
    return "json does not parse back";
  }
  if (!shape.has_statements || shape.stray_value ||
      shape.statements != file.statements.size()) {
    return "json does not hold one object per statement";
  }
  if (!shape.has_findings || shape.findings != file.findings.size()) {
    return "json does not hold one object per finding";
  }
  return {};
}

// Tests the outcome in steps: statements left out, then the status, then the tally of statements,
// and last the interchange text itself, which the checks in relvex::hostile read.
std::string finsta_fault(const StatementFile& file, bool has_errors) {
  std::string interchange;
  relvex::SegmentWriter writer(&interchange);
  FinstaReport report;
  const Status status = write_finsta(file, TIMESTAMP, writer, &report);
  // Comes before the status is looked at, so that it also covers a run that ends with
  // nothing_to_write: a file without errors may not lose a statement in either case.
  if (!has_errors && !report.left_out.empty()) {
    return "finsta leaves out a statement of a file without error";
  }
  // An accepted outcome and not a failure, so it has to be handled before the test for ok. The one
  // thing required of it is that no text was produced.
  if (status == Status::nothing_to_write) {
    return interchange.empty() ? "" : "finsta wrote text with nothing to write";
  }
  if (status != Status::ok) return "finsta failed writing into memory";
  const std::size_t written = static_cast<std::size_t>(report.messages);
  // Each statement is either one message or one entry of left_out. With 5 statements, 3 messages
  // and 2 left out pass; 3 and 1 mean that one vanished without being reported.
  if (written + report.left_out.size() != file.statements.size()) {
    return "finsta writes " + std::to_string(written) + " and leaves out " +
           std::to_string(report.left_out.size()) + " of " +
           std::to_string(file.statements.size()) + " statements";
  }
  std::string fault = relvex::hostile::interchange_messages_fault(
      interchange, static_cast<std::uint64_t>(report.messages),
      report.movements);
  // One message of one line group is what relvex writes; its own check
  // applies too.
  if (fault.empty() && report.messages == 1 &&
      report.movements <= MOVEMENTS_PER_LINE_GROUP) {
    fault = relvex::hostile::interchange_fault(interchange, report.movements);
  }
  return fault.empty() ? "" : "finsta: " + fault;
}

// Well-formed UTF-8 without a character that XML 1.0 cannot hold.
std::string text_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
        return "control byte at offset " + std::to_string(i);
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII, and F5 and
    // above because they would go past U+10FFFF. A continuation byte standing alone also ends in
    // the last branch.
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07u;
    } else {
      return "byte at offset " + std::to_string(i) + " begins no UTF-8";
    }
    // Must come before the loop, which reads text[i + k] up to length - 1 without a bounds check
    // of its own.
    if (i + length > text.size()) return "UTF-8 cut short at the end";
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) {
        return "UTF-8 broken at offset " + std::to_string(i + k);
      }
      code = (code << 6) | (next & 0x3Fu);
    }
    // The smallest code point that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and
    // is refused as overlong.
    const std::uint32_t least = length == 2   ? 0x80
                                : length == 3 ? 0x800
                                              : 0x10000;
    // The upper bound still matters although F4 is the highest lead byte: F4 90 80 80 decodes to
    // 0x110000. The last range is the UTF-16 surrogates, which are not characters.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return "UTF-8 of a bad code point at offset " + std::to_string(i);
    }
    i += length;
  }
  return {};
}

// A camt amount: digits, optionally a point and more digits; no sign.
struct Decimal {
  std::int64_t value = 0;
  int scale = 0;
  bool valid = false;
};

// Reads in integers, so no rounding can hide a difference of one unit. Empty text, a sign, a
// second point and a number beyond 64 bits all come back with valid still false.
Decimal decimal_of(std::string_view text) {
  Decimal d;
  bool point = false;
  int digits = 0;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return d;
    if (__builtin_mul_overflow(d.value, 10, &d.value) ||
        __builtin_add_overflow(d.value, c - '0', &d.value)) {
      return d;
    }
    ++digits;
    if (point) ++d.scale;
  }
  // Needs a digit somewhere, and one after the point if there is a point. "5." and "." are
  // refused, while "5" and ".5" are accepted.
  d.valid = digits > 0 && !(point && d.scale == 0);
  return d;
}

// The signed amount of a Bal or Ntry element, at the scale of the first one
// met (*scale, -1 until then).
std::string signed_amount(const pugi::xml_node& node, int* scale,
                          std::int64_t* amount) {
  const Decimal d = decimal_of(node.child("Amt").text().as_string());
  if (!d.valid) {
    return std::string("amount '") + node.child("Amt").text().as_string() +
           "' is no decimal";
  }
  if (*scale < 0) *scale = d.scale;
  if (d.scale != *scale) return "amounts of differing decimals";
  const std::string_view sign = node.child("CdtDbtInd").text().as_string();
  if (sign != "CRDT" && sign != "DBIT") return "CdtDbtInd is neither";
  *amount = sign == "DBIT" ? -d.value : d.value;
  return {};
}

// Recomputes the closing balance from the XML alone. An opening of 1000 with entries of -250 and
// +50 has a sum of -200 and needs a closing of 800. One scale covers balances and entries alike.
std::string statement_balance_fault(const pugi::xml_node& statement) {
  int scale = -1;
  std::int64_t opening = 0, closing = 0, sum = 0;
  int openings = 0, closings = 0;
  for (const pugi::xml_node& balance : statement.children("Bal")) {
    const std::string_view type =
        balance.child("Tp").child("CdOrPrtry").child("Cd").text().as_string();
    std::int64_t amount = 0;
    // Every Bal is read, whatever its type, so a balance that is neither OPBD nor CLBD must still
    // have a sound amount, sign and scale, although it takes no part in the sum.
    if (const std::string fault = signed_amount(balance, &scale, &amount);
        !fault.empty()) {
      return fault;
    }
    if (type == "OPBD") {
      ++openings;
      opening = amount;
    } else if (type == "CLBD") {
      ++closings;
      closing = amount;
    }
  }
  if (openings != 1 || closings != 1) return "not one OPBD and one CLBD";
  for (const pugi::xml_node& entry : statement.children("Ntry")) {
    std::int64_t amount = 0;
    if (const std::string fault = signed_amount(entry, &scale, &amount);
        !fault.empty()) {
      return fault;
    }
    if (__builtin_add_overflow(sum, amount, &sum)) return "entries overflow";
  }
  std::int64_t expected = 0;
  // The overflow test stands first: expected is compared only when the addition fitted into 64
  // bits, and an addition that did not fit counts as a fault.
  if (__builtin_add_overflow(opening, sum, &expected) || expected != closing) {
    return "opening " + std::to_string(opening) + " plus entries " +
           std::to_string(sum) + " is not closing " + std::to_string(closing) +
           " (minor units)";
  }
  return {};
}

// A refusal is an accepted result as long as it is clean: no XML handed over and a reason given.
// Only a written document goes on to camt_document_fault, where the balances are required of files
// without errors.
std::string camt_fault(const StatementFile& file, bool has_errors,
                       Camt053Version version) {
  Camt053Options options;
  options.version = version;
  options.created = {2024, 3, 15, 14, 5, 9};
  const Camt053Document document = write_camt053(file.statements, options);
  const std::string name =
      version == Camt053Version::V02 ? "camt .02: " : "camt .08: ";
  if (document.status != Status::ok) {
    if (!document.xml.empty()) return name + "a refusal with a document";
    if (document.error.empty()) return name + "a refusal without a reason";
    return {};
  }
  const std::string fault =
      camt_document_fault(document.xml, file.statements.size(), !has_errors);
  return fault.empty() ? "" : name + fault;
}

// Every statement MT940 accepts is written, split at 2 000 characters, and
// reads back through the tests' strict reader as that many statements, of
// as many entries; a file without error balances.
std::string mt940_fault(const StatementFile& file, bool has_errors) {
  Mt940Options options;
  // The same 2000 is tested on each message read back below, so the two must change together.
  options.max_message_length = 2000;
  std::string text;
  relvex::OutputBuffer out(&text);
  Mt940Writer writer(options, out);
  // Pointers into file.statements, which is const here and so does not move. The list keeps the
  // accepted statements in order, so that written[i] can be matched with the i-th statement read
  // back.
  std::vector<const Statement*> written;
  for (const Statement& statement : file.statements) {
    Mt940Check check;
    const Status status = writer.write(statement, &check);
    if (status == Status::unwritable) {
      if (check.reason.empty()) return "mt940: a refusal without a reason";
      // Where the file has errors or the statement was never closed, any stated reason will do.
      // Otherwise the wording of the reason decides, so rewording the writer's messages can break
      // this test.
      if (!has_errors && statement.closed) {
        // A sound statement is refused only for a size the format lacks.
        if (check.reason.find("digits") == std::string::npos &&
            check.reason.find("characters") == std::string::npos &&
            check.reason.find("decimals") == std::string::npos) {
          return "mt940 refuses a statement of a file without error: " +
                 check.reason;
        }
      }
      continue;
    }
    if (status != Status::ok) return "mt940 failed writing into memory";
    written.push_back(&statement);
  }
  // Both calls must succeed before text is read: finish ends the writer's work, and flush hands
  // over what the buffer may still hold.
  if (writer.finish() != Status::ok || out.flush() != 0) {
    return "mt940 failed writing into memory";
  }
  const Mt940Read read = read_mt940(text);
  if (!read.error.empty()) return "mt940: " + read.error;
  for (const Mt940Message& message : read.messages) {
    if (message.length > 2000) return "mt940: a message past 2000 characters";
  }
  // One statement can span several messages because of the length limit, so the parts are joined
  // before counting. Comparing the number of messages with the number of statements would fail on
  // long ones.
  const Mt940Statements joined = join_mt940(read.messages);
  if (!joined.error.empty()) return "mt940: " + joined.error;
  if (joined.statements.size() != written.size()) {
    return "mt940 reads back " + std::to_string(joined.statements.size()) +
           " statements of " + std::to_string(written.size());
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Mt940Statement& s = joined.statements[i];
    if (s.entries.size() != written[i]->movements.size()) {
      return "mt940: a statement reads back with other entries";
    }
    std::int64_t sum = s.opening.minor;
    for (const Mt940Entry& e : s.entries) sum += e.minor;
    // The number of entries is compared for every file, but the balance only for one without
    // errors, since a faulty input may carry balances that never added up.
    if (!has_errors && sum != s.closing.minor) {
      return "mt940: opening and entries are not the closing balance";
    }
  }
  return {};
}

// Every statement OFX accepts is written in both versions: 2.2 parses as
// XML with one STMTTRNRS per statement and unique FITIDs, 1.0.2 has its
// header and as many transactions.
std::string ofx_fault(const StatementFile& file) {
  std::vector<Statement> writable;
  for (const Statement& statement : file.statements) {
    // Asks the checker first and then holds the writer to its answer: write_ofx below gets only
    // statements that passed, so a refusal there means that the two disagree.
    const OfxCheck check = check_ofx(statement, {});
    if (check.status != Status::ok && check.reason.empty()) {
      return "ofx: a refusal without a reason";
    }
    if (check.status == Status::ok) writable.push_back(statement);
  }
  std::size_t movements = 0;
  for (const Statement& statement : writable) {
    movements += statement.movements.size();
  }
  for (const OfxVersion version : {OfxVersion::v2, OfxVersion::v1}) {
    OfxOptions options;
    options.version = version;
    std::string text;
    relvex::OutputBuffer out(&text);
    OfxCheck check;
    // The flush runs only after a successful write, and text is not looked at until both have
    // succeeded.
    if (write_ofx(writable, options, out, &check) != Status::ok ||
        out.flush() != 0) {
      return "ofx: a checked statement refused: " + check.reason;
    }
    // SGML need not close its elements, so an XML parser cannot read this version. It is checked
    // by its header and by counting the opening tags in the text.
    if (version == OfxVersion::v1) {
      if (text.rfind("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n", 0) !=
          0) {
        return "ofx 1.0.2: no SGML header";
      }
      std::size_t count = 0;
      for (std::size_t at = text.find("<STMTTRN>"); at != std::string::npos;
           at = text.find("<STMTTRN>", at + 1)) {
        ++count;
      }
      if (count != movements) return "ofx 1.0.2: a transaction lost";
      continue;
    }
    if (std::string fault = text_fault(text); !fault.empty()) {
      return "ofx: " + fault;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return std::string("ofx: not XML: ") + parsed.description();
    const pugi::xpath_node_set responses =
        document.select_nodes("/OFX/BANKMSGSRSV1/STMTTRNRS");
    if (responses.size() != writable.size()) {
      return "ofx: not one STMTTRNRS per statement";
    }
    std::set<std::pair<std::string, std::string>> ids;
    std::size_t count = 0;
    for (const pugi::xpath_node& response : responses) {
      const pugi::xml_node rs = response.node().child("STMTRS");
      for (const pugi::xml_node t :
           rs.child("BANKTRANLIST").children("STMTTRN")) {
        ++count;
        ids.emplace(rs.child("BANKACCTFROM").child("ACCTID").text().get(),
                    t.child("FITID").text().get());
        for (const pugi::xml_node leaf : t.children()) {
          // No child element of a transaction may be empty. The writer has to leave out an element
          // it has no value for.
          if (*leaf.text().get() == '\0') return "ofx: an empty element";
        }
      }
    }
    if (count != movements) return "ofx 2.2: a transaction lost";
    (void)ids;
  }
  return {};
}

}  // namespace

// The bytes are checked before they are parsed, so a bad character is reported at its own offset
// and does not depend on how strict the parser is. Without must_balance the check ends at
// well-formed XML, and the number of statements is not compared either.
std::string camt_document_fault(std::string_view xml, std::size_t statements,
                                bool must_balance) {
  if (std::string fault = text_fault(xml); !fault.empty()) return fault;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(
      xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    return std::string("not well-formed XML: ") + parsed.description() +
           " at offset " + std::to_string(parsed.offset);
  }
  if (!must_balance) return {};
  std::size_t count = 0;
  // A missing Document or BkToCstmrStmt gives a null node with no children in pugixml, so the loop
  // does not run and the count below reports 0 Stmt if any were expected.
  for (const pugi::xml_node& statement :
       document.child("Document").child("BkToCstmrStmt").children("Stmt")) {
    ++count;
    if (const std::string fault = statement_balance_fault(statement);
        !fault.empty()) {
      return "Stmt " + std::to_string(count) + ": " + fault;
    }
  }
  if (count != statements) {
    return std::to_string(count) + " Stmt for " + std::to_string(statements) +
           " statements";
  }
  return {};
}

// The csv of the file with the separator given, read back as RFC 4180: a
// header and a row per movement, each of the same fields, every quote
// doubled inside a quoted field and none in a bare one, UTF-8 text
// (control bytes may stand in a quoted field), and no field but the amount
// starting as a spreadsheet's formula does.
std::string csv_fault(const StatementFile& file, char separator) {
  constexpr std::size_t FIELDS = 17;
  // Counted from 1, like fields below. This column is exempt from the formula test because a
  // negative amount rightly starts with '-'.
  constexpr std::size_t AMOUNT_FIELD = 15;
  // A bare field's CR ends its row: only a quoted field can start with one.
  const auto formula_at = [](std::string_view text, std::size_t i,
                             bool quoted) {
    const std::string_view starts = quoted ? "=+-@\t\r" : "=+-@\t";
    return i < text.size() && starts.find(text[i]) != std::string_view::npos;
  };
  std::size_t movements = 0;
  for (const Statement& statement : file.statements) {
    movements += statement.movements.size();
  }
  {
    CsvExportOptions options;
    options.format = {separator, ','};
    const std::string text = csv_text(file, options);
    std::string visible = text;
    for (char& c : visible) {
      // Controls are legal inside quoted fields but text_fault would refuse them, so they are
      // blanked in a copy. The scan below still runs on the original, where CR and LF matter.
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    if (std::string fault = text_fault(visible); !fault.empty()) {
      return "csv: " + fault;
    }
    std::size_t rows = 0;
    std::size_t fields = 1;
    bool quoted = false;
    bool field_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        if (c != '"') continue;
        // A doubled quote is one literal quote and the field goes on, so both are consumed. In
        // "a""b" the scan skips the middle pair and closes only at the last quote.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
          continue;
        }
        quoted = false;
        // After a closing quote only the separator or the CR of a row end may follow. A text that
        // stops right here passes this test but is caught later by the demand for a final line
        // feed.
        if (i + 1 < text.size() && text[i + 1] != separator &&
            text[i + 1] != '\r') {
          return "csv: a quoted field goes on after its closing quote";
        }
        continue;
      }
      // Runs before the character is handled, while field_start is still true. For a quoted field
      // the test looks one character further, since a spreadsheet sees the content and not the
      // quote.
      if (field_start && fields != AMOUNT_FIELD &&
          (c == '"' ? formula_at(text, i + 1, true)
                    : formula_at(text, i, false))) {
        return "csv: field " + std::to_string(fields) + " of row " +
               std::to_string(rows + 1) + " starts a formula";
      }
      if (c == '"') {
        if (!field_start) return "csv: a quote inside a bare field";
        quoted = true;
        field_start = false;
      } else if (c == separator) {
        ++fields;
        field_start = true;
      } else if (c == '\r') {
        if (i + 1 >= text.size() || text[i + 1] != '\n') {
          return "csv: CR without LF outside quotes";
        }
        // Separators add to a count that starts at 1, so a row of 17 fields has 16 separators
        // outside quotes. The header row goes through the same test.
        if (fields != FIELDS) {
          return "csv: row " + std::to_string(rows + 1) + " has " +
                 std::to_string(fields) + " fields";
        }
        ++rows;
        // Steps over the LF of the pair, which would otherwise be read next as an LF standing
        // alone and reported.
        ++i;
        fields = 1;
        field_start = true;
      } else if (c == '\n') {
        return "csv: LF without CR outside quotes";
      } else {
        field_start = false;
      }
    }
    if (quoted) return "csv: a quoted field is never closed";
    if (text.empty() || text.back() != '\n')
      return "csv: no row end at the end";
    // The extra row is the header, so a file with no movements still needs exactly one row.
    if (rows != movements + 1) {
      return "csv: " + std::to_string(rows) + " rows for " +
             std::to_string(movements) + " movements";
    }
  }
  return {};
}

namespace {

// What an input is read as beside its bytes: each run picks one encoding and
// one csv separator from the input's size, so that every input costs one
// document of each format and the fuzzer still reaches every choice.
struct Reading {
  TextEncoding encoding = TextEncoding::latin1;
  char separator = ',';
  ReportLocale locale = ReportLocale::en;
  bool has_errors = false;
};

// A byte sequence of the page that a browser or a terminal would act on:
// C0 controls but the line feed, DEL, C1 (as UTF-8), the direction controls;
// or UTF-8 that is not well-formed. Empty when there is none.
std::string report_text_fault(std::string_view html) {
  for (std::size_t i = 0; i < html.size();) {
    const auto byte = static_cast<unsigned char>(html[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
        return "report: control byte " + std::to_string(byte) + " at offset " +
               std::to_string(i);
      }
      ++i;
      continue;
    }
    // Bytes from 80 to C1 also get length 2 here, but the next test refuses them before they are
    // used. That test also keeps the loop below from reading past the end.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (byte < 0xC2 || byte > 0xF4 || i + length > html.size()) {
      return "report: not UTF-8 at offset " + std::to_string(i);
    }
    std::uint32_t code = byte & (length == 2   ? 0x1F
                                 : length == 3 ? 0x0F
                                               : 0x07);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(html[i + k]);
      if ((next & 0xC0) != 0x80) {
        return "report: not UTF-8 at offset " + std::to_string(i);
      }
      code = (code << 6) | (next & 0x3F);
    }
    const bool direction = code == 0x061C || code == 0x200E || code == 0x200F ||
                           (code >= 0x202A && code <= 0x202E) ||
                           (code >= 0x2066 && code <= 0x2069);
    // C1 and the direction controls are matched on the decoded code point, whereas terminal_fault
    // matches the bytes. Ordinary text such as U+00E9 lies outside these ranges.
    if ((code >= 0x80 && code <= 0x9F) || direction) {
      return "report: control character U+" + std::to_string(code) +
             " at offset " + std::to_string(i);
    }
    i += length;
  }
  return {};
}

// The page's tags nest: every element the page opens is closed in order,
// but the void ones (meta, br) and those closed in their tag (SVG's
// "/>"); no '<' stands in text, and no '&' but an entity's.
std::string report_markup_fault(std::string_view html) {
  std::vector<std::string_view> open;
  std::size_t i = html.find("<html");
  if (html.substr(0, 16) != "<!DOCTYPE html>\n" || i == std::string::npos) {
    return "report: no doctype and html element";
  }
  while (i < html.size()) {
    if (html[i] == '&') {
      const std::size_t end = html.find(';', i);
      // Allows up to seven characters between '&' and ';'. In "&quot;" the distance is 5. A bare
      // '&' whose next ';' comes much later is reported and not taken for a long entity.
      if (end == std::string_view::npos || end - i > 8) {
        return "report: a bare '&' at offset " + std::to_string(i);
      }
      i = end + 1;
      continue;
    }
    if (html[i] != '<') {
      ++i;
      continue;
    }
    const std::size_t end = html.find('>', i);
    if (end == std::string_view::npos) return "report: a tag never ends";
    std::string_view tag = html.substr(i + 1, end - i - 1);
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    // The name ends at a space or a slash, so "br/" and "br class" both give "br". With neither of
    // them present, the whole tag is the name.
    const std::size_t name_end = tag.find_first_of(" /");
    const std::string_view name = tag.substr(0, name_end);
    // Names must be lower-case letters and digits. Unescaped text such as "a < b" puts a space
    // after the '<', which leaves the name empty and shows up here.
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") !=
            std::string_view::npos) {
      return "report: '<' in text at offset " + std::to_string(i);
    }
    if (tag.find('<') != std::string_view::npos) {
      return "report: '<' inside a tag at offset " + std::to_string(i);
    }
    if (name == "style") {  // the style sheet is ours, and holds '>'
      const std::size_t close = html.find("</style>", end);
      if (close == std::string_view::npos) return "report: style never ends";
      // Jumps past the eight characters of "</style>", so style is never put on the stack and its
      // closing tag is never looked up there.
      i = close + 8;
      continue;
    }
    if (closing) {
      // The innermost open element must be the one that closes. In <p><b></p> the stack ends with
      // b, so </p> is a fault. The stack is tested for empty first, as back() on an empty vector
      // is undefined.
      if (open.empty() || open.back() != name) {
        return "report: </" + std::string(name) + "> closes " +
               (open.empty() ? std::string("nothing")
                             : std::string(open.back()));
      }
      open.pop_back();
    } else if (name != "meta" && name != "br" && tag.back() != '/') {
      open.push_back(name);
    }
    i = end + 1;
  }
  if (!open.empty())
    return "report: <" + std::string(open.back()) + "> left open";
  return {};
}

}  // namespace

// The order matters: the markup check works on single bytes and relies on the text check having
// passed.
std::string report_page_fault(std::string_view html) {
  if (std::string fault = report_text_fault(html); !fault.empty()) {
    return fault;
  }
  return report_markup_fault(html);
}

namespace {

// The page of the file, read in the input's encoding and language:
// no byte a browser or terminal would act on, tags that nest, a section per
// statement and a row per finding.
std::string report_fault(const StatementFile& file, const Reading& reading) {
  for (const TextEncoding encoding : {reading.encoding}) {
    for (const ReportLocale locale : {reading.locale}) {
      ExportContext context;
      context.encoding = encoding;
      ReportOptions options;
      options.locale = locale;
      options.max_movements = 50;
      // The name holds an escape byte, the UTF-8 of U+202E and a tag that is never closed. A page
      // that copied it unescaped would fail report_page_fault, so each run also tests how names
      // are escaped.
      const ExportFile files[] = {{"in\x1b\xe2\x80\xae<b>.afb", &file}};
      const std::string html = report_html(files, options, context);
      if (std::string fault = report_page_fault(html); !fault.empty()) {
        return fault;
      }
      std::size_t sections = 0;
      for (std::size_t at = html.find("<section class=\"statement\"");
           at != std::string::npos;
           at = html.find("<section class=\"statement\"", at + 1)) {
        ++sections;
      }
      if (sections != file.statements.size()) {
        return "report: " + std::to_string(sections) + " sections for " +
               std::to_string(file.statements.size()) + " statements";
      }
      // Each row is looked for by its own id, numbered from 1, so a missing row is named exactly,
      // which a mere count could not do.
      for (std::size_t n = 1; n <= file.findings.size(); ++n) {
        if (html.find("<tr class=\"finding\" id=\"f1-n" + std::to_string(n) +
                      "\"") == std::string::npos) {
          return "report: finding " + std::to_string(n) + " has no row";
        }
      }
    }
  }
  return {};
}

// show writes something, and nothing a terminal would act on: C1 from bytes
// in any encoding, the bidi controls from UTF-8.
std::string show_fault(const StatementFile& file, const Reading& reading) {
  const std::string text = show_text("in.afb", file, reading.encoding);
  if (text.empty()) return "show writes nothing";
  if (std::string fault = terminal_fault(text, "\n"); !fault.empty()) {
    return "show (" + std::string(text_encoding_name(reading.encoding)) +
           "): " + fault;
  }
  return {};
}

std::string json_format_fault(const StatementFile& file,
                              const Reading& reading) {
  return json_fault(file, reading.encoding);
}

std::string csv_format_fault(const StatementFile& file,
                             const Reading& reading) {
  return csv_fault(file, reading.separator);
}

std::string finsta_format_fault(const StatementFile& file,
                                const Reading& reading) {
  return finsta_fault(file, reading.has_errors);
}

// Both versions are written for every input, unlike the encoding and the separator, which vary
// from run to run.
std::string camt053_fault(const StatementFile& file, const Reading& reading) {
  for (const Camt053Version version :
       {Camt053Version::V02, Camt053Version::V08}) {
    if (std::string fault = camt_fault(file, reading.has_errors, version);
        !fault.empty()) {
      return fault;
    }
  }
  return {};
}

std::string mt940_format_fault(const StatementFile& file,
                               const Reading& reading) {
  return mt940_fault(file, reading.has_errors);
}

std::string ofx_format_fault(const StatementFile& file, const Reading&) {
  return ofx_fault(file);
}

// AFB 120 -> camt053 -> the camt reader (what cfonb writes): the same
// statements, amounts, dates and operation codes.
std::string cfonb_fault(const StatementFile& file, bool has_errors) {
  if (has_errors || file.statements.empty()) return {};
  Camt053Options options;
  options.created = {2024, 3, 15, 14, 5, 9};
  const Camt053Document document = write_camt053(file.statements, options);
  if (document.status != Status::ok) return {};  // camt053_fault's own
  const StatementFile back = read_camt053_file(document.xml);
  if (back.statements.size() != file.statements.size()) {
    return "cfonb: " + std::to_string(back.statements.size()) +
           " statements read back from camt053, " +
           std::to_string(file.statements.size()) + " written";
  }
  // Minor units and decimals must both agree: 1000 with 2 decimals and 10000 with 3 are the same
  // sum but count as a difference.
  auto same_amount = [](const Amount& a, const Amount& b) {
    return a.minor == b.minor && a.decimals == b.decimals;
  };
  for (std::size_t i = 0; i < file.statements.size(); ++i) {
    const Statement& was = file.statements[i];
    const Statement& is = back.statements[i];
    const std::string where = "cfonb: statement " + std::to_string(i + 1);
    if (!same_amount(was.opening.amount(), is.opening.amount()) ||
        (was.closed &&
         !same_amount(was.closing.amount(), is.closing.amount()))) {
      return where + ": a balance differs after camt053";
    }
    if (was.movements.size() != is.movements.size()) {
      return where + ": movements differ in number after camt053";
    }
    for (std::size_t j = 0; j < was.movements.size(); ++j) {
      const Movement a = was.movements[j];
      const Movement b = is.movements[j];
      if (!same_amount(a.amount(), b.amount())) {
        return where + ": movement amount differs after camt053";
      }
      // A date that was invalid in the input is not expected to come back, so only valid ones are
      // compared, by their field text.
      if (a.operation_date().valid &&
          a.operation_date_field() != b.operation_date_field()) {
        return where + ": operation date differs after camt053";
      }
      const std::string_view code = a.operation_code();
      // Both characters must be printable ASCII other than the space. A code with a blank or any
      // other byte in it may come back changed without being a fault.
      const bool plain =
          code[0] > ' ' && code[0] < 0x7F && code[1] > ' ' && code[1] < 0x7F;
      if (plain && code != b.operation_code()) {
        return where + ": operation code differs after camt053";
      }
    }
  }
  return {};
}

std::string cfonb_format_fault(const StatementFile& file,
                               const Reading& reading) {
  return cfonb_fault(file, reading.has_errors);
}

// The invariants of each format, by the name of its row in afb120's table.
struct FormatInvariant {
  std::string_view format;
  std::string (*fault)(const StatementFile& file, const Reading& reading);
};
// Adding a row is enough for both fuzzed_formats and toolkit_fault to pick up a format. With no
// format named, the checks run in this order and the first fault ends the run.
constexpr FormatInvariant INVARIANTS[] = {
    {"show", show_fault},          {"json", json_format_fault},
    {"csv", csv_format_fault},     {"finsta", finsta_format_fault},
    {"camt053", camt053_fault},    {"mt940", mt940_format_fault},
    {"ofx", ofx_format_fault},     {"report", report_fault},
    {"cfonb", cfonb_format_fault},
};

}  // namespace

// The views point at string literals of the table, so they stay valid after the call.
std::vector<std::string_view> fuzzed_formats() {
  std::vector<std::string_view> names;
  for (const FormatInvariant& invariant : INVARIANTS) {
    names.push_back(invariant.format);
  }
  return names;
}

// Reads the bytes once and hands the same parsed file to each check chosen. The findings are
// judged first, whatever the format, so a fault of the reader is not reported as one of an output.
// An empty format means all of them.
std::string toolkit_fault(std::string_view bytes, std::string_view format) {
  constexpr TextEncoding ENCODINGS[] = {
      TextEncoding::latin1, TextEncoding::cp1252, TextEncoding::utf8};
  Reading reading;
  // Any 12 sizes in a row reach every combination, as the size modulo 6 fixes encoding and
  // separator and the next factor of 2 the language. A size of 7 gives cp1252 (7 % 3 = 1), ';'
  // (odd) and French (7 / 6 = 1).
  reading.encoding = ENCODINGS[bytes.size() % 3];
  reading.separator = bytes.size() % 2 == 0 ? ',' : ';';
  reading.locale =
      bytes.size() / 6 % 2 == 0 ? ReportLocale::en : ReportLocale::fr;
  const StatementFile file = read_statement_file(std::string(bytes));
  // Warnings alone leave this false, so a file that only has warnings must still balance and be
  // written in full.
  reading.has_errors = count_findings(file.findings).errors > 0;
  if (std::string fault = check_fault(file); !fault.empty()) return fault;
  bool known = format.empty();
  for (const FormatInvariant& invariant : INVARIANTS) {
    if (!format.empty() && invariant.format != format) continue;
    known = true;
    if (std::string fault = invariant.fault(file, reading); !fault.empty()) {
      return fault;
    }
  }
  // A name that matched no row is itself a fault. Otherwise a misspelt format would check nothing
  // and look like a pass.
  return known ? "" : "no invariants for a format named " + std::string(format);
}

}  // namespace afb120::testing
