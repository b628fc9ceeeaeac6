// SPDX-License-Identifier: MIT
// The one policy for text that reaches a terminal: which characters are
// escaped, how, and the filter that escapes a stream cut anywhere.
#include "toolkit/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace afb120 {
namespace {

TEST(TerminalControl, C0DelC1AndTheBidiAndFormatControls) {
  for (char32_t code = 0; code < 0x20; ++code) {
    EXPECT_TRUE(is_terminal_control(code)) << static_cast<std::uint32_t>(code);
  }
  for (char32_t code = 0x7F; code <= 0x9F; ++code) {
    EXPECT_TRUE(is_terminal_control(code)) << static_cast<std::uint32_t>(code);
  }
  for (const char32_t code :
       {U'\x200E', U'\x200F', U'\x202A', U'\x202B', U'\x202C', U'\x202D',
        U'\x202E', U'\x2066', U'\x2067', U'\x2068', U'\x2069'}) {
    EXPECT_TRUE(is_terminal_control(code)) << static_cast<std::uint32_t>(code);
  }
  // Their neighbours are text: space, tilde, NBSP, the dashes, the
  // quotation marks, the euro sign.
  for (const char32_t code :
       {U'\x20', U'\x7E', U'\xA0', U'\xE9', U'\x200D', U'\x2010', U'\x2029',
        U'\x202F', U'\x2065', U'\x206A', U'\x20AC'}) {
    EXPECT_FALSE(is_terminal_control(code)) << static_cast<std::uint32_t>(code);
  }
}

// Collects what the filter hands on.
class Collected final : public Utf8Sink {
 public:
  int write(std::string_view utf8) override {
    text += utf8;
    return 0;
  }
  std::string text;
};

std::string filtered(std::string_view bytes, std::size_t cut,
                     std::uint64_t* escaped = nullptr) {
  TerminalFilter filter;
  Collected sink;
  EXPECT_EQ(filter.write(bytes.substr(0, cut), sink), 0);
  EXPECT_EQ(filter.write(bytes.substr(cut), sink), 0);
  EXPECT_EQ(filter.finish(sink), 0);
  if (escaped != nullptr) *escaped = filter.escaped();
  return sink.text;
}

// Whatever the cut between two pieces, the stream comes out the same: a
// character or a CR LF split across them is told as a whole.
TEST(TerminalFilter, EscapesControlsWhereverThePiecesAreCut) {
  struct Case {
    std::string_view bytes, shown;
    std::uint64_t escaped;
  };
  const Case cases[] = {
      {"plain\ttext\n", "plain\ttext\n", 0},
      {"a\x1B[31mb\x07\n", "a\\x1B[31mb\\x07\n", 2},
      {"row\r\nnext\rover\r", "row\r\nnext\\x0Dover\\x0D", 2},
      {"del\x7F", "del\\x7F", 1},
      {"c1 \xC2\x85\xC2\x9B end", "c1 \\u0085\\u009B end", 2},
      {"\xE2\x80\xAE"
       "05.09 \xE2\x81\xA9",
       "\\u202E05.09 \\u2069", 2},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 0},
      // Bytes of no UTF-8 (an interchange's Latin-1): each one escaped.
      {"\xE9t\xE9 \x9B", "\\xE9t\\xE9 \\x9B", 3},
      {"cut \xE2\x80", "cut \\xE2\\x80", 2},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      std::uint64_t escaped = 0;
      EXPECT_EQ(filtered(c.bytes, cut, &escaped), c.shown)
          << c.shown << " cut at " << cut;
      EXPECT_EQ(escaped, c.escaped) << c.shown;
    }
  }
}

// A sink that refuses stops the filter, which returns its status.
TEST(TerminalFilter, ReturnsTheSinksRefusal) {
  class Refusing final : public Utf8Sink {
   public:
    int write(std::string_view) override { return 5; }
  };
  TerminalFilter filter;
  Refusing sink;
  EXPECT_EQ(filter.write("text", sink), 5);
}

}  // namespace
}  // namespace afb120
