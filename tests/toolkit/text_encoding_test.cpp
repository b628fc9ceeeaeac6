// SPDX-License-Identifier: MIT
// Latin-1, Windows-1252 and UTF-8 input, UTF-8 output, the control-byte
// choices and the --encoding names.
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace afb120 {
namespace {

// Returns what append_utf8 adds behind the "<" already in the string, so the table cases that call
// it also prove that earlier text stays. If the prefix is gone the result is "(prefix lost)",
// which matches no expected text and fails the case.
std::string utf8(std::string_view bytes, TextEncoding encoding,
                 ControlBytes controls = ControlBytes::keep) {
  // Appended after text already there, which stays.
  std::string out = "<";
  append_utf8(out, bytes, encoding, controls);
  if (out.substr(0, 1) != "<") return "(prefix lost)";
  return out.substr(1);
}

// The test's own reading of a one- or two-byte UTF-8 character.
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> codes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
      codes.push_back(lead);
    } else if (lead >= 0xC2 && lead <= 0xC3 && at + 1 < text.size()) {
      // Stepping here consumes the second byte, so the loop's own increment lands on the next
      // character.
      const auto next = static_cast<std::uint8_t>(text[++at]);
      // Five bits of the lead and six of the second byte: 0xC3 0x89 gives 3 << 6 | 9 = 0xC9.
      codes.push_back((lead & 0x1Fu) << 6 | (next & 0x3Fu));
    } else {
      // No byte value equals this marker, so an unexpected lead fails the comparison.
      codes.push_back(0xFFFFFFFF);
    }
  }
  return codes;
}

TEST(AppendUtf8, Latin1ReadsEachByteAsItsCharacter) {
  struct Case {
    std::string_view bytes, written;
  };
  constexpr Case cases[] = {
      {"VIREMENT \xC9T\xC9", "VIREMENT \xC3\x89T\xC3\x89"},
      {"caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me"},
      {"\xA0\xFF\x80\x9F", "\xC2\xA0\xC3\xBF\xC2\x80\xC2\x9F"},
      {"\x7F", "\x7F"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8(c.bytes, TextEncoding::latin1), c.written) << c.bytes;
  }
  std::string every_byte;
  // An int, because an 8-bit counter would wrap before reaching 256. Byte 0 is included: the
  // string carries its length, so a NUL does not end it.
  for (int byte = 0; byte < 256; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  std::string out;
  append_utf8(out, every_byte, TextEncoding::latin1, ControlBytes::keep);
  const std::vector<std::uint32_t> codes = code_points(out);
  // Asserted rather than expected, since the loop below indexes codes up to 255.
  ASSERT_EQ(codes.size(), 256u);
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(codes[byte], byte) << byte;
  }
}

// Bytes 0x80 to 0x9F are where this encoding parts from Latin-1: 0x80 becomes U+20AC, three bytes
// in UTF-8. The five bytes without a sign (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control
// character of the same number, so 0x81 is written C2 81.
TEST(AppendUtf8, Cp1252ReadsItsLettersAndSigns) {
  struct Case {
    std::string_view bytes, written;
  };
  constexpr Case cases[] = {
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"c\x9C", "c\xC5\x93"},            // oe
      {"l\x92", "l\xE2\x80\x99"},        // right single quote
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},  // S caron, Y diaeresis
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8(c.bytes, TextEncoding::cp1252), c.written) << c.bytes;
  }
}

// A malformed sequence is not dropped or replaced: its bytes are read one by one as Latin-1, so E2
// 82 at the end becomes C3 A2 C2 82. Reading resumes right after the stray byte, which is why C3
// A9 behind FF is still kept as one character.
TEST(AppendUtf8, Utf8KeepsWellFormedTextAndReadsStrayBytesAsLatin1) {
  struct Case {
    std::string_view name, bytes, written;
  };
  constexpr Case cases[] = {
      {"two bytes", "\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89"},
      {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"largest", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"Latin-1 letter", "\xC9T\xC9", "\xC3\x89T\xC3\x89"},
      {"stray continuation", "\x80", "\xC2\x80"},
      {"cut short at the end", "A\xE2\x82", "A\xC3\xA2\xC2\x82"},
      {"cut short before ASCII", "\xC3Z", "\xC3\x83Z"},
      {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"overlong three bytes", "\xE0\x80\x80", "\xC3\xA0\xC2\x80\xC2\x80"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"bad lead then good", "\xFF\xC3\xA9", "\xC3\xBF\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8(c.bytes, TextEncoding::utf8), c.written) << c.name;
  }
}

// The choice applies to the decoded character, not the raw byte: C2 9B gives a single "?", and
// 0x80 in cp1252 is the euro sign and stays. ControlBytes::space replaces what lies below 0x20 but
// leaves 0x7F and U+0085, while question_mark replaces those too.
TEST(AppendUtf8, ControlBytesAreTheCallersChoice) {
  struct Case {
    TextEncoding encoding;
    ControlBytes controls;
    std::string_view bytes, written;
  };
  constexpr Case cases[] = {
      {TextEncoding::latin1, ControlBytes::keep, "A\tB\n\x01\x7F",
       "A\tB\n\x01\x7F"},
      {TextEncoding::latin1, ControlBytes::space, "A\tB\n\x01\x7F",
       "A B  \x7F"},
      {TextEncoding::latin1, ControlBytes::question_mark, "A\tB\n\x01\x7F",
       "A?B???"},
      {TextEncoding::latin1, ControlBytes::space, "\x85", "\xC2\x85"},
      {TextEncoding::latin1, ControlBytes::question_mark, "\x85\xE9",
       "?\xC3\xA9"},
      {TextEncoding::utf8, ControlBytes::question_mark, "\xC2\x9B[2J", "?[2J"},
      {TextEncoding::cp1252, ControlBytes::question_mark, "\x80\x81",
       "\xE2\x82\xAC?"},
      {TextEncoding::utf8, ControlBytes::space, std::string_view("\0x", 2),
       " x"},
  };
  // Counted by index so that a failure can name its case; the inputs hold control bytes and would
  // print badly.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(utf8(c.bytes, c.encoding, c.controls), c.written) << "case " << i;
  }
}

// Keeps the accepted text and refuses call number fail_at, counted from 1, with status 7. The
// refused piece is not stored. With fail_at 0 no call is refused, as calls is already 1 at the
// first comparison.
class RecordingSink : public Utf8Sink {
 public:
  explicit RecordingSink(int fail_at) : fail_at_(fail_at) {}
  int write(std::string_view utf8) override {
    if (++calls == fail_at_) return 7;
    text.append(utf8);
    return 0;
  }
  int calls = 0;
  std::string text;

 private:
  int fail_at_;
};

TEST(WriteUtf8, SinkGetsTheSameTextInPiecesAndItsFailureStopsIt) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "\xC9t\xE9 ";
  std::string whole;
  append_utf8(whole, bytes, TextEncoding::latin1, ControlBytes::keep);
  // Each round of four Latin-1 bytes grows to six, because the two accented letters take two bytes
  // each: 1800 in all.
  ASSERT_EQ(whole.size(), 300u * 6);

  RecordingSink sink(0);
  EXPECT_EQ(write_utf8(sink, bytes, TextEncoding::latin1, ControlBytes::keep),
            0);
  EXPECT_EQ(sink.text, whole);
  // The text must be long enough to be split, or the sink below would never see the second call it
  // is to refuse.
  EXPECT_GT(sink.calls, 1);

  RecordingSink failing(2);
  EXPECT_EQ(
      write_utf8(failing, bytes, TextEncoding::latin1, ControlBytes::keep), 7);
  // No call follows the refused one, and the text received so far is a proper prefix of the whole.
  EXPECT_EQ(failing.calls, 2);
  EXPECT_EQ(failing.text, whole.substr(0, failing.text.size()));
  EXPECT_LT(failing.text.size(), whole.size());

  RecordingSink empty(0);
  EXPECT_EQ(write_utf8(empty, "", TextEncoding::utf8, ControlBytes::keep), 0);
  // Empty input succeeds without touching the sink.
  EXPECT_EQ(empty.calls, 0);
}

// Letter case does not matter in the names, but the match is otherwise exact: a trailing space or
// an empty name gives nullopt.
TEST(ParseTextEncoding, KnowsTheThreeNamesAndTheirAliases) {
  struct Case {
    std::string_view name;
    std::optional<TextEncoding> encoding;
  };
  const Case cases[] = {
      {"latin1", TextEncoding::latin1},
      {"LATIN1", TextEncoding::latin1},
      {"ISO-8859-1", TextEncoding::latin1},
      {"cp1252", TextEncoding::cp1252},
      {"Windows-1252", TextEncoding::cp1252},
      {"utf8", TextEncoding::utf8},
      {"UTF-8", TextEncoding::utf8},
      {"", std::nullopt},
      {"latin9", std::nullopt},
      {"utf16", std::nullopt},
      {"utf8 ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_text_encoding(c.name), c.encoding) << c.name;
  }
  // Each encoding's own name must parse back to it.
  for (TextEncoding encoding :
       {TextEncoding::latin1, TextEncoding::cp1252, TextEncoding::utf8}) {
    EXPECT_EQ(parse_text_encoding(text_encoding_name(encoding)), encoding);
  }
  EXPECT_EQ(text_encoding_name(TextEncoding::cp1252), "cp1252");
}

TEST(Utf8CharacterCount, CountsCharactersNotBytes) {
  EXPECT_EQ(utf8_character_count(""), 0u);
  EXPECT_EQ(utf8_character_count("ABC"), 3u);
  EXPECT_EQ(utf8_character_count("\xC3\x89T\xC3\x89"), 3u);
  // Seven bytes, but two characters: one of three bytes and one of four.
  EXPECT_EQ(utf8_character_count("\xE2\x82\xAC\xF0\x9F\x98\x80"), 2u);
}

}  // namespace
}  // namespace afb120
