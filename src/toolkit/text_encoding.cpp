// SPDX-License-Identifier: MIT
// Latin-1, Windows-1252 and UTF-8 input, UTF-8 output.
#include "toolkit/text_encoding.h"

#include <array>
#include <cstdint>

#include "toolkit/terminal_text.h"

namespace afb120 {
namespace {

// Windows-1252's characters for 0x80..0x9F; its unassigned bytes keep their
// Latin-1 value.
constexpr std::array<char32_t, 32> CP1252_HIGH{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Goes through uint8_t because a plain char may be signed: 0xE9 would then compare as a negative
// number and fail every range test below. The index is not checked, so at must be less than
// bytes.size().
std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

bool in_range(std::string_view bytes, std::size_t at, std::uint8_t low,
              std::uint8_t high) {
  // A position past the end counts as out of range, which is how a sequence cut short by the end
  // of the text is found malformed without reading beyond it.
  if (at >= bytes.size()) return false;
  const std::uint8_t byte = byte_at(bytes, at);
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at bytes[at], 0 when there
// is none. The ranges of the second byte rule out overlong forms,
// surrogates and values past U+10FFFF.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  const std::uint8_t lead = byte_at(bytes, at);
  if (lead < 0x80) return 1;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  std::size_t length = 0;
  // 0xC0 and 0xC1 are left out because they could only begin an overlong form of a character below
  // 0x80. They fall to the last branch with stray continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 80 would spell U+0000 in three bytes, so the second byte starts at A0, which gives
    // U+0800. After ED, a second byte of A0 would begin the surrogates at U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 90 80 80 is U+10000, the first character that needs four bytes; F4 8F BF BF is U+10FFFF,
    // the last there is.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!in_range(bytes, at + 1, low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!in_range(bytes, at + i, 0x80, 0xBF)) return 0;
  }
  return length;
}

// Needs a length that utf8_sequence_length returned for the same position, and not 0: nothing is
// checked again here. For E2 82 AC the lead leaves 0x2, the next byte makes it 0x82 and the last
// 0x20AC, the euro sign.
char32_t utf8_code_point(std::string_view bytes, std::size_t at,
                         std::size_t length) {
  constexpr std::array<std::uint8_t, 5> LEAD_MASK{0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = byte_at(bytes, at) & LEAD_MASK[length];
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (byte_at(bytes, at + i) & 0x3Fu);
  }
  return code;
}

// The character at bytes[at] and the bytes it takes.
char32_t next_character(std::string_view bytes, std::size_t at,
                        TextEncoding encoding, std::size_t& taken) {
  const std::uint8_t byte = byte_at(bytes, at);
  // Stands for every path but a well-formed UTF-8 sequence, so a malformed byte is consumed alone
  // and convert always moves forward.
  taken = 1;
  if (encoding == TextEncoding::cp1252 && byte >= 0x80 && byte <= 0x9F) {
    return CP1252_HIGH[byte - 0x80u];
  }
  if (encoding == TextEncoding::utf8 && byte >= 0x80) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length > 0) {
      taken = length;
      return utf8_code_point(bytes, at, length);
    }
  }
  return byte;
}

char32_t controlled(char32_t code, ControlBytes controls) {
  switch (controls) {
    case ControlBytes::keep: return code;
    case ControlBytes::space: return code < 0x20 ? U' ' : code;
    case ControlBytes::question_mark:
      // The test is on the decoded character, not the byte: 0x80 read as cp1252 is U+20AC and
      // stays, while read as latin1 it is U+0080 and becomes '?'.
      return code < 0x20 || (code >= 0x7F && code <= 0x9F) ? U'?' : code;
    // Left unchanged because an escape is several characters long; convert writes it once it sees
    // the original code.
    case ControlBytes::escape: return code;
  }
  return code;
}

// Writes the UTF-8 of code at out and returns its length (1 to 4).
std::size_t encode_utf8(char32_t code, char* out) {
  auto put = [&](std::size_t i, char32_t value) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(value));
  };
  if (code < 0x80) {
    put(0, code);
    return 1;
  }
  if (code < 0x800) {
    put(0, 0xC0 | (code >> 6));
    put(1, 0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    put(0, 0xE0 | (code >> 12));
    put(1, 0x80 | ((code >> 6) & 0x3F));
    put(2, 0x80 | (code & 0x3F));
    return 3;
  }
  // Relies on code being at most U+10FFFF, which next_character ensures; a larger value would
  // spill into the marker bits of the lead byte.
  put(0, 0xF0 | (code >> 18));
  put(1, 0x80 | ((code >> 12) & 0x3F));
  put(2, 0x80 | ((code >> 6) & 0x3F));
  put(3, 0x80 | (code & 0x3F));
  return 4;
}

// Decodes bytes into a buffer of fixed size and hands each full buffer to
// emit, so neither output needs more than its own storage.
template <typename Emit>
int convert(std::string_view bytes, TextEncoding encoding,
            ControlBytes controls, Emit emit) {
  std::array<char, 256> buffer{};
  std::size_t used = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t taken = 1;
    const char32_t code =
        controlled(next_character(bytes, at, encoding, taken), controls);
    at += taken;
    // Checked before each character with room for the longest escape, so the write below cannot
    // overrun the buffer and no character or escape is split between two pieces.
    if (used + TERMINAL_ESCAPE_MAX > buffer.size()) {
      if (const int status = emit(std::string_view(buffer.data(), used))) {
        return status;
      }
      used = 0;
    }
    if (controls == ControlBytes::escape && is_terminal_control(code)) {
      // put_terminal_escape returns the end of what it wrote, so the difference from the buffer's
      // start is the new total and is assigned, whereas encode_utf8 returns a length to add.
      used = static_cast<std::size_t>(
          put_terminal_escape(code, buffer.data() + used) - buffer.data());
    } else {
      used += encode_utf8(code, buffer.data() + used);
    }
  }
  // Empty input never calls emit, so a sink gets no empty piece.
  if (used == 0) return 0;
  return emit(std::string_view(buffer.data(), used));
}

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only name is folded to lower case, so expected must already be in lower case, as the entries of
// NAMES are.
bool same_name(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lower_ascii(name[i]) != expected[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<TextEncoding> parse_text_encoding(std::string_view name) {
  struct Name {
    std::string_view text;
    TextEncoding encoding;
  };
  constexpr std::array<Name, 6> NAMES{{
      {"latin1", TextEncoding::latin1},
      {"iso-8859-1", TextEncoding::latin1},
      {"cp1252", TextEncoding::cp1252},
      {"windows-1252", TextEncoding::cp1252},
      {"utf8", TextEncoding::utf8},
      {"utf-8", TextEncoding::utf8},
  }};
  for (const Name& known : NAMES) {
    if (same_name(name, known.text)) return known.encoding;
  }
  return std::nullopt;
}

std::string_view text_encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::latin1: return "latin1";
    case TextEncoding::cp1252: return "cp1252";
    case TextEncoding::utf8: return "utf8";
  }
  return "latin1";
}

void append_utf8(std::string& out, std::string_view bytes,
                 TextEncoding encoding, ControlBytes controls) {
  // Appending to a string cannot fail short of bad_alloc.
  static_cast<void>(
      convert(bytes, encoding, controls, [&out](std::string_view piece) {
        out.append(piece);
        return 0;
      }));
}

int write_utf8(Utf8Sink& sink, std::string_view bytes, TextEncoding encoding,
               ControlBytes controls) {
  // Each piece views convert's local buffer, which the next piece overwrites: a sink must copy
  // whatever it keeps before write returns.
  return convert(bytes, encoding, controls,
                 [&sink](std::string_view piece) { return sink.write(piece); });
}

// Reads bytes[at] unchecked, so at must lie inside the text. When 0 is returned, *code is left as
// it was.
std::size_t utf8_character_at(std::string_view bytes, std::size_t at,
                              char32_t* code) {
  const std::size_t length = utf8_sequence_length(bytes, at);
  if (length > 0) *code = utf8_code_point(bytes, at, length);
  return length;
}

std::size_t utf8_character_count(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    // Counts the bytes that are not continuation bytes (10xxxxxx), one for each character: C3 A9
    // E2 82 AC is five bytes but counts 2.
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string escaped(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // Unsigned so that the shift gives an index from 0 to 15 into HEX: 0xE9 gives 14 and 9,
    // written \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7e) {
      text += c;
    } else {
      text += "\\x";
      text += HEX[byte >> 4];
      text += HEX[byte & 0xf];
    }
  }
  return text;
}

}  // namespace afb120
