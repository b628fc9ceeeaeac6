// SPDX-License-Identifier: MIT
// The interchange check: a small tokenizer of our own over the default
// separators, then the envelope, counts and movement groups.
#include "interchange_check.h"

#include <string>
#include <vector>

namespace relvex::hostile {
namespace {

bool is_service(char c) {
  return c == '?' || c == '\'' || c == '+' || c == ':';
}

struct Tokens {
  // When fault is set, this holds only the segments completed before it, so callers look at fault
  // first.
  std::vector<std::string> segments;  // raw text, terminator cut, releases kept
  std::string fault;
  bool ends_open = false;  // text after the last terminator
};

// Cuts the text at unreleased apostrophes in one pass and stops at the first bad release. The
// question marks stay in the segments because split still needs them to tell data from separators.
Tokens tokenize(std::string_view text) {
  Tokens tokens;
  std::string segment;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '?') {
      // The length is tested first, so a question mark at the very end of the text is a fault and
      // not a read past the end.
      if (i + 1 >= text.size() || !is_service(text[i + 1])) {
        tokens.fault = "release character at offset " + std::to_string(i) +
                       " is not followed by ? ' + or :";
        return tokens;
      }
      segment += c;
      segment += text[++i];
      continue;
    }
    if (c == '\'') {
      // An empty segment is kept too: two apostrophes in a row leave one with an empty tag, which
      // is_tag later refuses.
      tokens.segments.push_back(segment);
      segment.clear();
      continue;
    }
    segment += c;
  }
  // Even a line break after the last apostrophe counts as open text. Empty input gives no segments
  // and is not open.
  tokens.ends_open = !segment.empty();
  return tokens;
}

// Splits raw segment text on an unreleased separator; releases stay.
std::vector<std::string> split(std::string_view text, char separator) {
  // Starting with one part means the result is never empty, which tag_of relies on when it takes
  // the first. Neighbouring separators give an empty part: "SEQ++1" becomes "SEQ", "" and "1".
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '?' && i + 1 < text.size()) {
      parts.back() += text.substr(i, 2);
      ++i;
    } else if (text[i] == separator) {
      parts.emplace_back();
    } else {
      parts.back() += text[i];
    }
  }
  return parts;
}

std::string tag_of(std::string_view segment) { return split(segment, '+')[0]; }

// Index 0 is the tag, so data elements count from 1. A missing element reads as empty text, which
// lets callers compare without a length check but makes missing and empty look alike.
std::string element(std::string_view segment, std::size_t index) {
  const std::vector<std::string> elements = split(segment, '+');
  return index < elements.size() ? elements[index] : std::string();
}

bool is_tag(std::string_view tag) {
  if (tag.size() != 3) return false;
  for (const char c : tag) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

// Returns the first fault found, and the order matters: each step indexes segments that the steps
// before it have shown to exist.
std::string interchange_fault(std::string_view text, std::uint64_t movements) {
  const Tokens tokens = tokenize(text);
  if (!tokens.fault.empty()) return tokens.fault;
  if (tokens.ends_open) return "the text does not end with a terminator";
  const std::vector<std::string>& s = tokens.segments;
  // With four segments the positions 0, 1, last - 1 and last are all distinct. It also keeps the
  // subtraction for last from wrapping on empty text.
  if (s.size() < 4) return "fewer than four segments";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_tag(tag_of(s[i]))) {
      return "segment " + std::to_string(i + 1) + " has no tag of 3 letters";
    }
  }
  const std::size_t last = s.size() - 1;
  if (tag_of(s[0]) != "UNB" || tag_of(s[1]) != "UNH" ||
      tag_of(s[last - 1]) != "UNT" || tag_of(s[last]) != "UNZ") {
    return "the envelope is not UNB, UNH ... UNT, UNZ";
  }
  // Runs from the opening UNH up to the segment before the closing UNT; the test on i exempts that
  // first UNH.
  for (std::size_t i = 1; i + 1 < last; ++i) {
    const std::string tag = tag_of(s[i]);
    if (i > 1 &&
        (tag == "UNB" || tag == "UNH" || tag == "UNT" || tag == "UNZ")) {
      return "service segment " + tag + " inside the message";
    }
  }
  // UNB at 0 and UNZ at last are left out: 25 segments give last = 24 and a count of 23. The
  // comparison is on text, so a count with leading zeros is refused.
  const std::string counted = std::to_string(last - 1);  // UNH to UNT
  if (element(s[last - 1], 1) != counted) {
    return "UNT counts " + element(s[last - 1], 1) + " segments, not " +
           counted;
  }
  if (element(s[last - 1], 2) != element(s[1], 1)) {
    return "UNT and UNH references differ";
  }
  if (element(s[last], 1) != "1") return "UNZ does not count 1 message";
  // Two missing references would compare equal, hence the separate test for an empty one.
  if (element(s[last], 2) != element(s[0], 5) || element(s[0], 5).empty()) {
    return "UNB and UNZ references differ";
  }
  static constexpr const char* GROUP[] = {"SEQ", "RFF", "DTM",
                                          "DTM", "BUS", "MOA"};
  std::uint64_t groups = 0;
  for (std::size_t i = 2; i + 1 < last; ++i) {
    // Only SEQ opens a group. The other segments of a checked group are passed over here one by
    // one.
    if (tag_of(s[i]) != "SEQ") continue;
    ++groups;
    // The whole segment is compared, so a filled first element or an extra one after the number is
    // refused as well.
    if (s[i] != "SEQ++" + std::to_string(groups)) {
      return "movement group " + std::to_string(groups) + " is numbered " +
             s[i];
    }
    for (std::size_t k = 1; k < 6; ++k) {
      // The bound stops a group short of the UNT at last - 1 and is tested before the segment is
      // read.
      if (i + k + 1 >= last || tag_of(s[i + k]) != GROUP[k]) {
        return "movement group " + std::to_string(groups) + " is incomplete";
      }
    }
  }
  if (groups != movements) {
    return std::to_string(groups) + " movement groups for " +
           std::to_string(movements) + " movement records";
  }
  return {};
}

std::string interchange_messages_fault(std::string_view text,
                                       std::uint64_t messages,
                                       std::uint64_t movements) {
  const Tokens tokens = tokenize(text);
  if (!tokens.fault.empty()) return tokens.fault;
  if (tokens.ends_open) return "the text does not end with a terminator";
  const std::vector<std::string>& s = tokens.segments;
  // UNB directly followed by UNZ is enough here: last is then 1, the message loop does not run,
  // and both totals stay 0.
  if (s.size() < 2) return "fewer than two segments";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_tag(tag_of(s[i]))) {
      return "segment " + std::to_string(i + 1) + " has no tag of 3 letters";
    }
  }
  const std::size_t last = s.size() - 1;
  if (tag_of(s[0]) != "UNB" || tag_of(s[last]) != "UNZ") {
    return "the envelope is not UNB ... UNZ";
  }
  static constexpr const char* GROUP[] = {"SEQ", "RFF", "DTM",
                                          "DTM", "BUS", "MOA"};
  std::uint64_t message = 0;
  std::uint64_t groups = 0;
  std::size_t i = 1;
  while (i < last) {
    ++message;
    const std::string at = "message " + std::to_string(message) + ": ";
    if (tag_of(s[i]) != "UNH") return at + "does not begin with UNH";
    if (element(s[i], 1) != std::to_string(message)) {
      return at + "UNH reference is " + element(s[i], 1);
    }
    const std::size_t start = i;
    std::uint64_t sequence = 0;
    std::uint64_t in_line_group = 0;
    // Stops on this message's UNT or at last. A UNT missing between two messages shows up as a UNH
    // inside the first; one missing from the final message leaves i at last.
    for (++i; i < last && tag_of(s[i]) != "UNT"; ++i) {
      const std::string tag = tag_of(s[i]);
      if (tag == "UNB" || tag == "UNH" || tag == "UNZ") {
        return at + "service segment " + tag + " inside the message";
      }
      // Only the limit restarts at a LIN; sequence keeps counting through the whole message.
      if (tag == "LIN") in_line_group = 0;
      if (tag != "SEQ") continue;
      ++sequence;
      // Counted before comparing, so group 9999 passes and the next one is refused.
      if (++in_line_group > 9999) return at + "a LIN holds over 9 999 groups";
      if (s[i] != "SEQ++" + std::to_string(sequence)) {
        return at + "movement group " + std::to_string(sequence) +
               " is numbered " + s[i];
      }
      for (std::size_t k = 1; k < 6; ++k) {
        // A UNT that comes too early needs no bound of its own, since its tag matches no entry of
        // GROUP.
        if (i + k >= last || tag_of(s[i + k]) != GROUP[k]) {
          return at + "movement group " + std::to_string(sequence) +
                 " is incomplete";
        }
      }
    }
    if (i >= last) return at + "no UNT";
    // Both ends are included: UNH at 1 and UNT at 23 give 23.
    const std::string counted = std::to_string(i - start + 1);
    if (element(s[i], 1) != counted) {
      return at + "UNT counts " + element(s[i], 1) + " segments, not " +
             counted;
    }
    if (element(s[i], 2) != element(s[start], 1)) {
      return at + "UNT and UNH references differ";
    }
    groups += sequence;
    // Steps past the UNT, onto the next message's UNH or the closing UNZ.
    ++i;
  }
  if (message != messages) {
    return std::to_string(message) + " messages, not " +
           std::to_string(messages);
  }
  if (element(s[last], 1) != std::to_string(message)) {
    return "UNZ counts " + element(s[last], 1) + " messages, not " +
           std::to_string(message);
  }
  if (element(s[last], 2) != element(s[0], 5) || element(s[0], 5).empty()) {
    return "UNB and UNZ references differ";
  }
  if (groups != movements) {
    return std::to_string(groups) + " movement groups, not " +
           std::to_string(movements);
  }
  return {};
}

// Looks only at how the output ends and which tags it holds; the envelope, counts and tag spelling
// go unchecked, as a run may stop after any segment.
std::string partial_output_fault(std::string_view text) {
  const Tokens tokens = tokenize(text);
  if (!tokens.fault.empty()) return tokens.fault;
  if (tokens.ends_open) return "the output ends inside a segment";
  for (const std::string& segment : tokens.segments) {
    const std::string tag = tag_of(segment);
    if (tag == "UNT" || tag == "UNZ") return "a failed run wrote " + tag;
  }
  return {};
}

std::uint64_t movement_records_in(std::string_view statement) {
  // Records lie end to end with no line breaks between them. The division drops a short tail, and
  // with fewer than two whole records the loop never runs.
  const std::size_t count = statement.size() / 120;
  std::uint64_t movements = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const char second = statement[i * 120 + 1];
    if (second == '7') break;
    if (second == '4') ++movements;
  }
  return movements;
}

}  // namespace relvex::hostile
