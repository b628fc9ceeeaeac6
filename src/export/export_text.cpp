// A movement's information and its conversion to the formats' characters.
#include "export/export_text.h"

#include <array>
#include <cstdint>
#include <variant>

#include "toolkit/complements.h"

namespace afb120::export_text {
namespace {

// What each ASCII character becomes in the X set.
constexpr std::array<char, 128> SWIFT_ASCII = [] {
  std::array<char, 128> map{};
  for (std::size_t c = 0; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
        (ch >= '0' && ch <= '9') || ch == ' ') {
      map[c] = ch;
    } else if (c < 0x20 || c == 0x7F) {
      map[c] = ' ';
    } else {
      map[c] = '.';
    }
  }
  for (char ch : std::string_view("/-?:().,'+")) {
    map[static_cast<std::size_t>(ch)] = ch;
  }
  map['{'] = map['['] = map['<'] = '(';
  map['}'] = map[']'] = map['>'] = ')';
  map['"'] = '\'';
  map[';'] = ',';
  map['_'] = '-';
  map['&'] = '+';
  return map;
}();

// The letters of U+00A0..U+00FF without their accents.
constexpr std::array<std::string_view, 96> LATIN1_FOLDED{
    " ", ".", ".", ".",   ".", ".", ".",  ".", ".",  "(c)", "a",
    "'", ".", "-", "(r)", ".", ".", "+",  "2", "3",  "'",   "u",
    ".", ".", ".", "1",   "o", "'", ".",  ".", ".",  ".",  // U+00A0..U+00BF
    "A", "A", "A", "A",   "A", "A", "AE", "C", "E",  "E",   "E",
    "E", "I", "I", "I",   "I", "D", "N",  "O", "O",  "O",   "O",
    "O", "x", "O", "U",   "U", "U", "U",  "Y", "TH", "ss",  // U+00C0..U+00DF
    "a", "a", "a", "a",   "a", "a", "ae", "c", "e",  "e",   "e",
    "e", "i", "i", "i",   "i", "d", "n",  "o", "o",  "o",   "o",
    "o", "/", "o", "u",   "u", "u", "u",  "y", "th", "y"};  // U+00E0..U+00FF

std::string_view swift_fold(char32_t code) {
  if (code >= 0xA0 && code <= 0xFF) return LATIN1_FOLDED[code - 0xA0];
  if (code >= 0x80 && code < 0xA0) return " ";  // C1 controls
  switch (code) {
    case 0x152: return "OE";
    case 0x153: return "oe";
    case 0x160: return "S";
    case 0x161: return "s";
    case 0x17D: return "Z";
    case 0x17E: return "z";
    case 0x178: return "Y";
    case 0x20AC: return "EUR";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2039:
    case 0x203A: return "'";
    case 0x2013:
    case 0x2014: return "-";
    case 0x2026: return "...";
    default: return ".";
  }
}

// Windows-1252's bytes 0x80..0x9F for the characters it places there.
struct Cp1252High {
  char32_t code;
  char byte;
};
constexpr std::array<Cp1252High, 27> CP1252_HIGH{{
    {0x20AC, '\x80'}, {0x201A, '\x82'}, {0x0192, '\x83'}, {0x201E, '\x84'},
    {0x2026, '\x85'}, {0x2020, '\x86'}, {0x2021, '\x87'}, {0x02C6, '\x88'},
    {0x2030, '\x89'}, {0x0160, '\x8A'}, {0x2039, '\x8B'}, {0x0152, '\x8C'},
    {0x017D, '\x8E'}, {0x2018, '\x91'}, {0x2019, '\x92'}, {0x201C, '\x93'},
    {0x201D, '\x94'}, {0x2022, '\x95'}, {0x2013, '\x96'}, {0x2014, '\x97'},
    {0x02DC, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9A'}, {0x203A, '\x9B'},
    {0x0153, '\x9C'}, {0x017E, '\x9E'}, {0x0178, '\x9F'},
}};

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Calls take(code) for each character of text read in encoding.
template <typename Take>
void for_each_character(std::string_view text, TextEncoding encoding,
                        Take take) {
  if (is_ascii(text)) {
    for (const char c : text) take(static_cast<char32_t>(c));
    return;
  }
  // The toolkit's one decoding makes well-formed UTF-8 of any input, whose
  // characters are then simple to take apart.
  std::string utf8;
  append_utf8(utf8, text, encoding, ControlBytes::keep);
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    }
    for (std::size_t i = 1; i < length; ++i) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
    }
    take(code);
    at += length;
  }
}

void append_utf8_of(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

char cp1252_byte(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
    return static_cast<char>(code);
  }
  for (const Cp1252High& high : CP1252_HIGH) {
    if (high.code == code) return high.byte;
  }
  return '?';
}

// Appends piece trimmed, after one space when out holds text already.
void add(std::string& out, std::string_view piece) {
  piece = trimmed(piece);
  if (piece.empty()) return;
  if (!out.empty()) out += ' ';
  out.append(piece);
}

void add_tagged(std::string& out, std::string_view tag,
                std::string_view value) {
  if (value.empty()) return;
  if (!out.empty()) out += ' ';
  out.append(tag);
  out += ' ';
  out.append(value);
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void movement_information(const Movement& movement, std::string& out) {
  out.clear();
  add(out, movement.label());
  const ComplementList complements = movement.complements();
  if (complements.empty()) return;
  for (const Complement complement : complements) {
    if (complement.qualifier() == "LIB") add(out, complement.text());
  }
  RemittanceTextJoiner remittance;
  for (const Complement complement : complements) {
    const DecodedComplement decoded =
        decode_complement(complement.qualifier(), complement.text());
    if (const auto* name = std::get_if<PartyName>(&decoded.value)) {
      add(out, name->name);
    } else if (const auto* account =
                   std::get_if<PartyAccount>(&decoded.value)) {
      add(out, account->account);
    } else {
      (void)remittance.add(complement.qualifier(), complement.text());
    }
  }
  add(out, remittance.text());
  for (const Complement complement : complements) {
    const DecodedComplement decoded =
        decode_complement(complement.qualifier(), complement.text());
    if (const auto* end_to_end = std::get_if<EndToEnd>(&decoded.value)) {
      add_tagged(out, "EREF", end_to_end->reference);
    } else if (const auto* mandate = std::get_if<Mandate>(&decoded.value)) {
      add_tagged(out, "MREF", mandate->reference);
    } else if (const auto* refs = std::get_if<References>(&decoded.value)) {
      add_tagged(out, "REF", refs->remittance);
      add_tagged(out, "REF", refs->transaction);
    }
  }
}

std::string_view counterparty_name(const Movement& movement, bool credit) {
  const std::string_view wanted = credit ? "NPY" : "NBE";
  for (const Complement complement : movement.complements()) {
    if (complement.qualifier() != wanted) continue;
    const std::string_view name = trimmed(complement.text());
    if (!name.empty()) return name;
  }
  return {};
}

bool is_swift_x(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || SWIFT_ASCII[byte] != c) return false;
  }
  return true;
}

bool append_swift_x(std::string& out, std::string_view text,
                    TextEncoding encoding, bool no_slash) {
  bool changed = false;
  auto put = [&out](char c) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) return;
    out += c;
  };
  for_each_character(text, encoding, [&](char32_t code) {
    if (code < 0x80) {
      const char c = static_cast<char>(code);
      const char x = SWIFT_ASCII[code];
      if (x != c) changed = true;
      put(no_slash && x == '/' ? '.' : x);
      return;
    }
    changed = true;
    for (const char c : swift_fold(code)) put(c);
  });
  return changed;
}

void append_ofx_text(std::string& out, std::string_view text,
                     TextEncoding encoding, OfxCharset charset,
                     std::size_t max_characters) {
  const std::size_t start = out.size();
  std::size_t characters = 0;
  for_each_character(text, encoding, [&](char32_t code) {
    if (characters == max_characters) return;
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      code = ' ';
    }
    if (code == ' ' && (out.size() == start || out.back() == ' ')) return;
    ++characters;
    if (charset == OfxCharset::cp1252) {
      out += cp1252_byte(code);
    } else {
      append_utf8_of(out, code);
    }
  });
  while (out.size() > start && out.back() == ' ') out.pop_back();
}

}  // namespace afb120::export_text
