// SPDX-License-Identifier: MIT
// The X set's test of sixteen bytes at a time against its table of one byte.
#include "export/export_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace afb120::export_text {
namespace {

constexpr std::size_t LONGEST = 40;

bool in_x_set(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') ||
         std::string_view(" /-?:().,'+").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

// A text of exactly its size on the heap, so that a read past its end is
// one that the memory checkers see.
struct Text {
  explicit Text(std::size_t length)
      : bytes(std::make_unique<char[]>(length)), size(length) {}
  std::string_view view() const { return {bytes.get(), size}; }
  std::unique_ptr<char[]> bytes;
  std::size_t size;
};

TEST(SwiftXBytes, OneByteIsTheXSet) {
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(is_swift_x(std::string_view(&c, 1)),
              in_x_set(static_cast<unsigned char>(b)))
        << "byte " << b;
  }
}

// Every byte at every place of texts of 1 to 40 bytes, among letters and
// among spaces: whole blocks, the block that ends the text and the words
// and bytes after them must all tell what one byte alone tells.
TEST(SwiftXBytes, EveryByteAtEveryPlaceAsAlone) {
  for (const char filler : {'A', ' '}) {
    for (std::size_t size = 1; size <= LONGEST; ++size) {
      Text text(size);
      for (std::size_t place = 0; place < size; ++place) {
        for (unsigned b = 0; b < 256; ++b) {
          const char c = static_cast<char>(b);
          for (std::size_t i = 0; i < size; ++i) text.bytes[i] = filler;
          text.bytes[place] = c;
          ASSERT_EQ(is_swift_x(text.view()),
                    is_swift_x(std::string_view(&c, 1)))
              << "byte " << b << " at " << place << " of " << size << " among '"
              << filler << "'";
        }
      }
    }
  }
}

// The conversion's copy of whole words tests its bytes as well: among
// letters, a byte anywhere is written as it is written alone, and tells
// that it was changed as it does alone.
TEST(SwiftXBytes, ConversionOfEveryByteAtEveryPlaceAsAlone) {
  for (const bool no_slash : {false, true}) {
    for (std::size_t size = 1; size <= LONGEST; ++size) {
      Text text(size);
      for (std::size_t place = 0; place < size; ++place) {
        for (unsigned b = 0; b < 256; ++b) {
          const char c = static_cast<char>(b);
          char alone[16];
          bool alone_changed = false;
          char* alone_end =
              put_swift_x_ascii(alone, std::string_view(&c, 1), 'A', no_slash,
                                false, &alone_changed);
          std::string expected(place, 'A');
          expected.append(alone, static_cast<std::size_t>(alone_end - alone));
          expected.append(size - place - 1, 'A');

          for (std::size_t i = 0; i < size; ++i) text.bytes[i] = 'A';
          text.bytes[place] = c;
          std::string out(size + 8, '\0');
          bool changed = false;
          const char* end = put_swift_x_ascii(out.data(), text.view(), 'A',
                                              no_slash, false, &changed);
          out.resize(static_cast<std::size_t>(end - out.data()));
          ASSERT_EQ(out, expected)
              << "byte " << b << " at " << place << " of " << size;
          ASSERT_EQ(changed, alone_changed)
              << "byte " << b << " at " << place << " of " << size;
        }
      }
    }
  }
}

// The conversion a byte at a time, each byte after what was written.
std::string one_by_one(std::string_view text, char before, bool no_slash,
                       bool& changed) {
  std::string out;
  char last = before;
  for (const char c : text) {
    char written[16];
    char* end = put_swift_x_ascii(written, std::string_view(&c, 1), last,
                                  no_slash, false, &changed);
    out.append(written, static_cast<std::size_t>(end - written));
    if (end != written) last = end[-1];
  }
  return out;
}

// Spaces, slashes and a byte changed at every place around a block's and a
// word's edges, after a space or a letter: runs of spaces are cut and the
// rest written as a byte at a time writes it.
TEST(SwiftXBytes, ConversionOfSpacesAndSlashesAsOneByOne) {
  const std::string_view pieces[] = {"  ", " ", "/", "&", "AB"};
  for (const bool no_slash : {false, true}) {
    for (const char before : {'A', ' '}) {
      for (std::size_t size = 1; size <= LONGEST; ++size) {
        for (std::size_t place = 0; place < size; ++place) {
          for (const std::string_view piece : pieces) {
            std::string bytes(size, 'A');
            bytes.replace(place, std::min(piece.size(), size - place),
                          piece.substr(0, size - place));
            bytes[0] = place % 3 == 0 ? ' ' : bytes[0];
            Text text(size);
            for (std::size_t i = 0; i < size; ++i) text.bytes[i] = bytes[i];
            bool expected_changed = false;
            const std::string expected =
                one_by_one(bytes, before, no_slash, expected_changed);
            std::string out(size + 8, '\0');
            bool changed = false;
            const char* end = put_swift_x_ascii(out.data(), text.view(), before,
                                                no_slash, false, &changed);
            out.resize(static_cast<std::size_t>(end - out.data()));
            ASSERT_EQ(out, expected) << '"' << bytes << '"';
            ASSERT_EQ(changed, expected_changed) << '"' << bytes << '"';
            if (!expected_changed) {
              bool known = false;
              out.assign(size + 8, '\0');
              end = put_swift_x_ascii(out.data(), text.view(), before, no_slash,
                                      true, &known);
              ASSERT_EQ(std::string_view(out.data(), static_cast<std::size_t>(
                                                         end - out.data())),
                        expected)
                  << '"' << bytes << '"';
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace afb120::export_text
