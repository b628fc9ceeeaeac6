// SPDX-License-Identifier: MIT
// The one decoding of a statement's text for every output: the file's bytes
// read as Latin-1 (the default), Windows-1252 or UTF-8 and written as UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace afb120 {

enum class TextEncoding { latin1, cp1252, utf8 };

// What becomes of a control character; the choice is the output's.
enum class ControlBytes {
  keep,   // written as they are: JSON escapes them itself
  space,  // U+0000..U+001F become a space, as XML 1.0 cannot hold them
  // U+0000..U+001F, U+007F and U+0080..U+009F become '?', so that nothing
  // reaches a terminal that it would act on
  question_mark,
  // The controls of toolkit/terminal_text.h written as their escapes
  // ("\x1B", "\u202E"): what show writes.
  escape,
};

// The encoding that --encoding names: "latin1" (or "iso-8859-1"), "cp1252"
// (or "windows-1252"), "utf8" (or "utf-8"), in any case. nullopt for any
// other name.
[[nodiscard]] std::optional<TextEncoding> parse_text_encoding(
    std::string_view name);

// "latin1", "cp1252" or "utf8": the name --encoding takes.
[[nodiscard]] std::string_view text_encoding_name(TextEncoding encoding);

// How the bytes are read:
// - latin1: each byte is the character of that number (U+0000..U+00FF), so
//   the UTF-8 is byte for byte what the camt053 writer has always written.
// - cp1252: as latin1, except 0x80..0x9F, which are Windows-1252's letters
//   and signs (0x80 the euro sign, 0x9C oe); its five unassigned bytes
//   (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay U+0081 etc., as in latin1.
// - utf8: well-formed UTF-8 sequences are kept. A byte that does not begin
//   a well-formed sequence (a stray continuation byte, a sequence cut short,
//   an overlong form, a surrogate, a value past U+10FFFF) is read as Latin-1
//   by itself and the reading goes on at the next byte. No byte is lost or
//   replaced by U+FFFD: a UTF-8 file with a few Latin-1 letters keeps them.
// The output is always well-formed UTF-8.

// Appends the UTF-8 of bytes to out.
void append_utf8(std::string& out, std::string_view bytes,
                 TextEncoding encoding, ControlBytes controls);

// The same UTF-8 handed to a sink in pieces, without allocating.
class Utf8Sink {
 public:
  // Takes the next piece of the text; 0 goes on, any other value stops the
  // writing and is returned by write_utf8.
  [[nodiscard]] virtual int write(std::string_view utf8) = 0;

 protected:
  ~Utf8Sink() = default;
};

// Writes the UTF-8 of bytes to sink in pieces of at most a few hundred
// bytes; returns 0, or the first nonzero status of the sink (nothing more is
// written after it).
[[nodiscard]] int write_utf8(Utf8Sink& sink, std::string_view bytes,
                             TextEncoding encoding, ControlBytes controls);

// The length of the well-formed UTF-8 sequence at bytes[at], its character
// in *code; 0 when none begins there (malformed or cut short).
[[nodiscard]] std::size_t utf8_character_at(std::string_view bytes,
                                            std::size_t at, char32_t* code);

// The number of characters of well-formed UTF-8 text (what a column of a
// terminal table must count instead of bytes).
[[nodiscard]] std::size_t utf8_character_count(std::string_view utf8);

// The bytes with each one outside 0x20-0x7E written as \xNN (capitals): a
// name or a message as it may reach a terminal.
[[nodiscard]] std::string escaped(std::string_view bytes);

}  // namespace afb120
