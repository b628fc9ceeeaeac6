// SPDX-License-Identifier: MIT
// Writes the records of each statement, one after another, in the framing
// asked; camt.053 input is written in the AFB character set.
#include "export/cfonb.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "export/text_out.h"
#include "toolkit/camt_reader.h"

namespace afb120 {
namespace {

// Latin-1 0xC0..0xFF without accents.
constexpr std::string_view FOLDED =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty";

// The side table's kinds that a record holds in part or not at all, as the
// note names them.
std::string dropped_kinds(const CamtSide& side, const Statement& statement) {
  // The views borrow the side table's keys, so they hold only while side does; the names are
  // copied into text before the return.
  std::vector<std::string_view> kinds;
  // A record with no entry in the side table adds nothing.
  auto take = [&](const Record& record) {
    if (const std::vector<CamtValue>* values = side.find(record)) {
      for (const CamtValue& value : *values) {
        // Kept for json: the records hold these in full.
        if (value.key == "statement_id") continue;
        // The account is said apart, when it is not French.
        if (value.key == "account" || value.key == "account_not_french") {
          continue;
        }
        // A linear search keeps the kinds in order of first appearance: keys a, b, a come out as
        // "a, b".
        if (std::find(kinds.begin(), kinds.end(), value.key) == kinds.end()) {
          kinds.push_back(value.key);
        }
      }
    }
  };
  take(statement.opening);
  for (const Movement movement : statement.movements) take(movement);
  std::string text;
  for (const std::string_view kind : kinds) {
    if (!text.empty()) text += ", ";
    text += kind;
  }
  return text;
}

// The cast matters where char is signed: 0xE9 would compare as a negative number and pass for
// ASCII. The bound must stay the one transliterate_to_ascii uses, or the note and the bytes
// written would disagree.
bool needs_transliteration(const Record& record) {
  const std::string_view text = record.record();
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x7E;
  });
}

class CfonbFormat final : public Format {
 public:
  explicit CfonbFormat(const CfonbFormatOptions& options) : options_(options) {}

  FormatTraits traits() const override { return {"cfonb", true, false, false}; }

  // Adds nothing but warnings to a default Verdict, and changes no record: write makes the
  // transliteration itself, on its own copy.
  Verdict check(const ExportStatement& entry, std::span<const ExportFile> files,
                const ExportContext& context) override {
    (void)context;
    const StatementFile& file = *files[entry.file].file;
    Verdict verdict;
    // Without a side table the records are the file's own and go out unchanged, so there is
    // nothing to warn about.
    if (file.camt == nullptr) return verdict;
    const Statement& statement = *entry.statement;
    std::string what;
    const std::string dropped = dropped_kinds(*file.camt, statement);
    if (const std::vector<CamtValue>* values =
            file.camt->find(statement.opening)) {
      for (const CamtValue& value : *values) {
        if (value.key == "account_not_french") {
          what = "the account is not French: written with the parts of " +
                 std::string(account_of(*values)) + " the zones hold";
        }
      }
    }
    // One hit is enough for the note. The break leaves only the outer loop; within a movement's
    // complements the short-circuit spares the remaining scans.
    bool transliterated = false;
    for (const Movement movement : statement.movements) {
      transliterated = transliterated || needs_transliteration(movement);
      for (const Complement complement : movement.complements()) {
        transliterated = transliterated || needs_transliteration(complement);
      }
      if (transliterated) break;
    }
    // One warning for each kind of change a statement goes through.
    auto note = [&](const std::string& why) {
      // Each note points at the line of the statement's opening record, whichever record caused
      // it.
      verdict.notes.push_back(
          Finding{statement.opening.line(), Severity::Warning,
                  "statement " + std::to_string(entry.number) + ": " + why});
    };
    if (!what.empty()) note(what);
    if (!dropped.empty()) {
      note("camt values with no whole place in AFB 120 cut or dropped: " +
           dropped);
    }
    if (transliterated) note("text transliterated to ASCII");
    return verdict;
  }

  Status write(const ExportInput& input, const ExportContext& context,
               relvex::OutputBuffer& out) override {
    (void)context;
    TextOut text(out);
    // Raw framing has an empty end, so the same copy code below serves all three framings.
    const std::string_view end = options_.framing == CfonbFraming::lf ? "\n"
                                 : options_.framing == CfonbFraming::crlf
                                     ? "\r\n"
                                     : "";
    for (const ExportStatement& entry : input.statements) {
      // Decided per statement, since the statements of one run may come from different files.
      const bool ascii = input.files[entry.file].file->camt != nullptr;
      auto put = [&](const Record& record) {
        // An empty record leaves no trace, not even a line end.
        if (record.record().empty()) return;
        // Room is asked for the record and its end together, so both are copied before advance_to
        // moves past them.
        char* at = text.room(record.record().size() + end.size());
        std::copy(record.record().begin(), record.record().end(), at);
        // Works on the copy in the buffer, leaving the statement's bytes intact. The length stays
        // the same, so the positions of the fields do too.
        if (ascii) (void)transliterate_to_ascii(at, record.record().size());
        at += record.record().size();
        std::copy(end.begin(), end.end(), at);
        text.advance_to(at + end.size());
      };
      const Statement& statement = *entry.statement;
      put(statement.opening);
      for (const Movement movement : statement.movements) {
        put(movement);
        for (const Complement complement : movement.complements()) {
          put(complement);
        }
      }
      // A statement that is not closed ends after its last movement or complement.
      if (statement.closed) put(statement.closing);
    }
    return text.finish();
  }

 private:
  // The result is a view of the table's own value, empty when no account is listed.
  static std::string_view account_of(const std::vector<CamtValue>& values) {
    for (const CamtValue& value : values) {
      if (value.key == "account") return value.value;
    }
    return {};
  }

  CfonbFormatOptions options_;
};

}  // namespace

// Replaces byte for byte in place, so size never changes; a second pass would change nothing.
bool transliterate_to_ascii(char* text, std::size_t size) {
  bool changed = false;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x7E) continue;
    changed = true;
    // FOLDED needs all its 64 entries, as the index runs from 0 to 63: 0xE9 gives 0xE9 - 0xC0 =
    // 41, an 'e'. A letter that would spell as two gets one, 0xDF becoming 's'. Below 0xC0, the
    // no-break space 0xA0 becomes a plain space and the rest, 0x7F included, '?'.
    text[i] = byte >= 0xC0 ? FOLDED[byte - 0xC0] : byte == 0xA0 ? ' ' : '?';
  }
  return changed;
}

// The format keeps its own copy of the options, so the caller's need not outlive it.
FormatPtr make_cfonb_format(const CfonbFormatOptions& options) {
  return std::make_unique<CfonbFormat>(options);
}

}  // namespace afb120
