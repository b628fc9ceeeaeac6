// SPDX-License-Identifier: MIT
// A movement's information and its conversion to the formats' characters.
#include "export/export_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <variant>

#include "toolkit/complements.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace afb120::export_text {
namespace {

// What each ASCII character becomes in the X set. The bytes past ASCII
// have an entry so that a loop may look any byte up before it tells that
// the text is not ASCII.
constexpr std::array<char, 256> SWIFT_ASCII = [] {
  std::array<char, 256> map{};
  for (std::size_t c = 128; c < 256; ++c) map[c] = '.';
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

// The same with '/' as '.', for references.
constexpr std::array<char, 256> SWIFT_ASCII_NO_SLASH = [] {
  std::array<char, 256> map = SWIFT_ASCII;
  map['/'] = '.';
  return map;
}();

// What each ASCII byte becomes in OFX's text: control bytes are spaces.
constexpr std::array<char, 256> OFX_ASCII = [] {
  std::array<char, 256> map{};
  for (std::size_t c = 0; c < 256; ++c) {
    map[c] = c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  }
  return map;
}();

// The bytes that the X set holds as they are.
constexpr std::array<bool, 256> SWIFT_KEPT = [] {
  std::array<bool, 256> kept{};
  for (std::size_t c = 0; c < 128; ++c) {
    kept[c] = SWIFT_ASCII[c] == static_cast<char>(c);
  }
  return kept;
}();

// SWIFT_KEPT as runs of bytes, for a test of sixteen bytes at a time.
struct ByteRun {
  unsigned first;
  unsigned last;
};
constexpr std::size_t SWIFT_KEPT_RUN_COUNT = [] {
  std::size_t count = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    count += static_cast<std::size_t>(SWIFT_KEPT[c] &&
                                      (c == 0 || !SWIFT_KEPT[c - 1]));
  }
  return count;
}();
constexpr std::array<ByteRun, SWIFT_KEPT_RUN_COUNT> SWIFT_KEPT_RUNS = [] {
  std::array<ByteRun, SWIFT_KEPT_RUN_COUNT> runs{};
  std::size_t n = 0;
  for (unsigned c = 0; c < 256; ++c) {
    if (!SWIFT_KEPT[c]) continue;
    if (c > 0 && SWIFT_KEPT[c - 1]) {
      runs[n - 1].last = c;
    } else {
      runs[n++] = {c, c};
    }
  }
  return runs;
}();
// A compare a run: few of them, none of all 256 bytes.
static_assert(SWIFT_KEPT_RUN_COUNT <= 8);
static_assert(!SWIFT_KEPT[255]);

#if defined(__SSE2__)
// outside, less the bytes of block in the run. A run of one byte is one
// comparison; a longer one has no unsigned compare, so the byte is moved
// by 0x80 - first and, as a signed byte, compared with the run's length
// less 0x81.
template <std::size_t RUN>
[[gnu::always_inline]] inline __m128i outside_swift_run(__m128i block,
                                                        __m128i outside) {
  constexpr ByteRun run = SWIFT_KEPT_RUNS[RUN];
  if constexpr (run.first == run.last) {
    return _mm_andnot_si128(
        _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(run.first))),
        outside);
  } else {
    const __m128i moved = _mm_add_epi8(
        block, _mm_set1_epi8(static_cast<char>(0x80U - run.first)));
    return _mm_and_si128(
        outside, _mm_cmpgt_epi8(moved, _mm_set1_epi8(static_cast<char>(
                                           run.last - run.first - 0x80U))));
  }
}

template <std::size_t... RUN>
[[gnu::always_inline]] inline unsigned swift_changed_bits(
    __m128i block, std::index_sequence<RUN...>) {
  __m128i outside = _mm_set1_epi8(-1);
  ((outside = outside_swift_run<RUN>(block, outside)), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(outside));
}

// One bit for each of the 16 bytes of block that the X set does not hold
// as it is.
[[gnu::always_inline]] inline unsigned swift_changed_bits(__m128i block) {
  return swift_changed_bits(block,
                            std::make_index_sequence<SWIFT_KEPT_RUN_COUNT>());
}

[[gnu::always_inline]] inline __m128i load_block(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}
#endif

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

// The qualifiers movement_information reads, told apart by their three
// bytes at once.
constexpr std::uint32_t code_of(std::string_view q) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(q[0])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(q[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(q[2]));
}

std::uint32_t qualifier_code(const Complement& complement) {
  const std::string_view q = complement.qualifier();
  return q.size() == 3 ? code_of(q) : 0;
}

// The first half of a complement's text, trimmed.
std::string_view first_half(std::string_view text) {
  return trimmed(text.substr(0, std::min(text.size(), COMPLEMENT_HALF_LENGTH)));
}
std::string_view second_half(std::string_view text) {
  if (text.size() <= COMPLEMENT_HALF_LENGTH) return {};
  return trimmed(text.substr(COMPLEMENT_HALF_LENGTH, COMPLEMENT_HALF_LENGTH));
}

// The movement's complements in passes: held in place for the few that
// nearly every movement has, walked again from the bytes for more.
class ComplementPasses {
 public:
  explicit ComplementPasses(const ComplementList& list) : list_(list) {
    if (list.size() <= held_.size()) {
      for (std::size_t i = 0; i < list.size(); ++i) held_[i] = list[i];
    }
  }
  template <typename Take>
  void each(Take take) const {
    if (list_.size() <= held_.size()) {
      for (std::size_t i = 0; i < list_.size(); ++i) take(held_[i]);
      return;
    }
    for (const Complement complement : list_) take(complement);
  }

 private:
  const ComplementList& list_;
  std::array<Complement, 8> held_{};
};

// 0x80 in each byte of word that is a space, 0 in the others: exact, no
// borrow reaches a neighbour.
std::uint64_t space_bytes(std::uint64_t word) {
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t t = word ^ 0x2020202020202020ULL;
  return ~(((t & LOW7) + LOW7) | t | LOW7);
}

// True when text holds two spaces in a row, or starts with one where a
// space comes before it: what the X conversion would cut. Eight pairs of
// neighbours at a time.
bool has_space_run(std::string_view text, bool after_space) {
  if (text.empty()) return false;
  if (after_space && text[0] == ' ') return true;
  std::size_t i = 0;
  for (; i + 9 <= text.size(); i += 8) {
    std::uint64_t here = 0;
    std::uint64_t next = 0;
    std::memcpy(&here, text.data() + i, 8);
    std::memcpy(&next, text.data() + i + 1, 8);
    if ((space_bytes(here) & space_bytes(next)) != 0) return true;
  }
  for (; i + 1 < text.size(); ++i) {
    if (text[i] == ' ' && text[i + 1] == ' ') return true;
  }
  return false;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  // Fields end in long runs of spaces: eight of them are one comparison.
  constexpr std::uint64_t SPACES = 0x2020202020202020ULL;
  const char* first = text.data();
  const char* last = first + text.size();
  while (last - first >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, last - 8, 8);
    if (word != SPACES) break;
    last -= 8;
  }
  while (last > first && last[-1] == ' ') --last;
  while (first < last && *first == ' ') ++first;
  return {first, static_cast<std::size_t>(last - first)};
}

bool is_ascii(std::string_view text) {
  // Eight bytes at a time: the labels and complements are long runs.
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    bits |= word;
  }
  for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
  return (bits & 0x8080808080808080ULL) == 0;
}

namespace {

// What the complements decode to, read straight from their qualifiers and
// halves (as decode_complement reads them): the label's LIB lines; the
// names (NPY, NBE, NPO, NBU) and accounts (CPY, CBE) in record order; the
// remittance text of LCC, LC2 and LCS joined as RemittanceTextJoiner joins
// it; then the references. Calls take(piece, separate) for each piece, never
// empty, in order: separate says that one space comes before it unless it
// is the first.
template <typename Take>
void each_information_piece(const Movement& movement,
                            const ComplementList& complements, Take take) {
  auto add = [&](std::string_view piece) {
    piece = trimmed(piece);
    if (!piece.empty()) take(piece, true);
  };
  auto add_tagged = [&](std::string_view tag, std::string_view value) {
    if (value.empty()) return;
    take(tag, true);
    take(value, true);
  };
  add(movement.label());
  if (complements.empty()) return;
  const ComplementPasses passes(complements);
  passes.each([&](const Complement& complement) {
    if (qualifier_code(complement) == code_of("LIB")) {
      add(complement.text());
    }
  });
  passes.each([&](const Complement& complement) {
    switch (qualifier_code(complement)) {
      case code_of("NPY"):
      case code_of("NBE"):
      case code_of("NPO"):
      case code_of("NBU"): add(complement.text()); break;
      case code_of("CPY"):
      case code_of("CBE"): add(first_half(complement.text())); break;
      default: break;
    }
  });
  bool remittance_empty = true;
  bool glued = true;  // the last piece filled its length
  passes.each([&](const Complement& complement) {
    std::size_t length = 0;
    switch (qualifier_code(complement)) {
      case code_of("LCC"):
      case code_of("LC2"): length = COMPLEMENT_TEXT_LENGTH; break;
      case code_of("LCS"): length = COMPLEMENT_HALF_LENGTH; break;
      default: return;
    }
    const std::string_view text = complement.text();
    const std::string_view piece =
        text.substr(0, std::min(text.size(), length));
    const std::size_t last = piece.find_last_not_of(' ');
    if (last == std::string_view::npos) return;  // blank: nothing to join
    const bool full = piece.size() == length && last + 1 == length;
    std::string_view taken = piece.substr(0, last + 1);
    const bool separate = !glued || remittance_empty;
    if (separate) taken = trimmed(taken);
    take(taken, separate);
    remittance_empty = false;
    glued = full;
  });
  passes.each([&](const Complement& complement) {
    switch (qualifier_code(complement)) {
      case code_of("RCN"):
        add_tagged("EREF", first_half(complement.text()));
        break;
      case code_of("RUM"):
        add_tagged("MREF", first_half(complement.text()));
        break;
      case code_of("REF"):
        add_tagged("REF", first_half(complement.text()));
        add_tagged("REF", second_half(complement.text()));
        break;
      default: break;
    }
  });
}

// The X set's conversion of ASCII text, a byte at a time without a branch:
// a space after a space is written and then written over; previous is what
// was last written. The bits of every byte are gathered in *bits, which
// tell afterwards whether the text was ASCII at all.
// 0x80 in each byte of word equal to c, 0 in the others: exact.
std::uint64_t equal_bytes(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t t = word ^ (c * 0x0101010101010101ULL);
  return ~(((t & LOW7) + LOW7) | t | LOW7);
}

// The X set's conversion of ASCII text at at, a byte at a time without a
// branch: a space after a space is written and then written over; previous
// is what was last written. The bits of every byte are gathered in *bits,
// which tell afterwards whether the text was ASCII at all. With known_kept
// the caller knows every byte to be one the X set holds. The place needs
// room for the text and eight bytes more: a last run of fewer than eight
// bytes is converted as a word.
char* swift_x_bytes(char* at, std::string_view text, char& previous,
                    const std::array<char, 256>& map, bool& kept,
                    unsigned& bits, bool known_kept) {
  const char* from = text.data();
  const char* const end = from + text.size();
  const bool no_slash = map['/'] != '/';
  auto one = [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    const char x = map[byte];
    kept &= SWIFT_KEPT[byte];
    bits |= byte;
    *at = x;
    at += static_cast<std::size_t>(!(x == ' ' && previous == ' '));
    previous = x;
  };
  // Eight bytes that the X set holds as they are, no space after a space
  // among them, go in one copy.
  // With same, the caller knows the bytes to be ones the X set holds.
  auto copied_as = [&](bool same, std::uint64_t word, const char* bytes) {
    const std::uint64_t spaces = space_bytes(word);
    return same && (spaces & (spaces >> 8)) == 0 &&
           !(previous == ' ' && bytes[0] == ' ') &&
           !(no_slash && equal_bytes(word, '/') != 0);
  };
  auto copied = [&](std::uint64_t word, const char* bytes, std::size_t size) {
    bool same = true;
    if (!known_kept) {
      for (std::size_t i = 0; i < size; ++i) {
        same &= SWIFT_KEPT[static_cast<unsigned char>(bytes[i])];
      }
    }
    return copied_as(same, word, bytes);
  };
  auto word_of = [&](bool same) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, 8);
    if (copied_as(same, word, from)) {
      std::memcpy(at, from, 8);
      at += 8;
      previous = from[7];
    } else {
      for (int i = 0; i < 8; ++i) one(from[i]);
    }
    from += 8;
  };
#if defined(__SSE2__)
  // Sixteen bytes' membership in one test, where they lie in the text.
  // Sixteen bytes at a time where they lie in the text: copied whole when
  // the X set holds them and no space follows a space among them (what
  // copying both halves as words would do), else as two words.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i slash = _mm_set1_epi8('/');
  while (end - from >= 16) {
    const __m128i block = load_block(from);
    const unsigned changed = known_kept ? 0 : swift_changed_bits(block);
    const auto spaces =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, space)));
    const unsigned slashes = no_slash ? static_cast<unsigned>(_mm_movemask_epi8(
                                            _mm_cmpeq_epi8(block, slash)))
                                      : 0;
    const unsigned after_space =
        (spaces << 1) | static_cast<unsigned>(previous == ' ');
    if ((changed | slashes | (spaces & after_space)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), block);
      at += 16;
      previous = from[15];
      from += 16;
      continue;
    }
    word_of((changed & 0xFFU) == 0);
    word_of((changed >> 8) == 0);
  }
#endif
  while (end - from >= 8) {
    bool same = true;
    if (!known_kept) {
      for (std::size_t i = 0; i < 8; ++i) {
        same &= SWIFT_KEPT[static_cast<unsigned char>(from[i])];
      }
    }
    word_of(same);
  }
  const auto rest = static_cast<std::size_t>(end - from);
  if (rest > 0) {
    // Padded with letters, which need nothing.
    std::uint64_t word = 0x4141414141414141ULL;
    std::memcpy(&word, from, rest);
    if (copied(word, from, rest)) {
      std::memcpy(at, &word, 8);
      previous = from[rest - 1];
      return at + rest;
    }
  }
  while (from < end) one(*from++);
  return at;
}

// OFX's conversion of ASCII text, as append_ofx_text does it, into a place
// that starts at first: control bytes become spaces, a space after a space
// or at the start goes, at most max characters in all. With Escape, '&',
// '<' and '>' are written as the leaf's entities (each one character).
// The place needs room for max characters (five bytes each with Escape)
// and eight bytes more: a last run of fewer than eight bytes is converted
// as a word.
template <bool Escape>
struct OfxAscii {
  char* first;
  char* at;
  std::size_t characters;
  std::size_t max;
  char previous;  // ' ' at the start: a leading space goes
  unsigned bits;  // of every byte taken: past ASCII when 0x80 is set

  // True when the eight bytes of word (the first of them first) are copied
  // as they are.
  [[nodiscard]] bool copied(std::uint64_t word, char first_byte) const {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    // A control byte, DEL or a byte past ASCII: 0x80 in the byte of
    // (x & 0x7F) + 1 for DEL, of x past ASCII, of ~((x & 0x7F) + 0x60)
    // below 0x20; no sum carries into the next byte.
    const std::uint64_t low = word & LOW7;
    const std::uint64_t spaces = space_bytes(word);
    std::uint64_t special =
        (((low + ONES) | word | ~(low + 0x60 * ONES)) & ~LOW7) |
        (spaces & (spaces >> 8));
    if constexpr (Escape) {
      // '<' and '>' are the two bytes that are 0x3E with bit 1 set.
      special |= equal_bytes(word, '&') | equal_bytes(word | 0x02 * ONES, 0x3E);
    }
    return special == 0 && !(previous == ' ' && first_byte == ' ');
  }

  void one(char raw) {
    const auto byte = static_cast<unsigned char>(raw);
    const char c = OFX_ASCII[byte];
    bits |= byte;
    if constexpr (Escape) {
      const std::string_view entity = c == '&'   ? std::string_view("&amp;")
                                      : c == '<' ? std::string_view("&lt;")
                                      : c == '>' ? std::string_view("&gt;")
                                                 : std::string_view();
      if (!entity.empty()) {
        std::memcpy(at, entity.data(), entity.size());
        at += entity.size();
        ++characters;
        previous = c;
        return;
      }
    }
    const bool skip = c == ' ' && previous == ' ';
    *at = c;
    at += static_cast<std::size_t>(!skip);
    characters += static_cast<std::size_t>(!skip);
    previous = c;
  }

  // What take(" ") does.
  void space() {
    if (previous != ' ' && characters < max) {
      *at++ = ' ';
      ++characters;
    }
    previous = ' ';
  }

  void take(std::string_view text) {
    const char* from = text.data();
    const char* const end = from + text.size();
    // Eight bytes that need nothing go in one copy while they fit under max.
    while (end - from >= 8 && max - characters >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, from, 8);
      if (copied(word, from[0])) {
        std::memcpy(at, from, 8);
        at += 8;
        characters += 8;
        previous = from[7];
      } else {
        for (int i = 0; i < 8; ++i) one(from[i]);
      }
      from += 8;
    }
    const auto rest = static_cast<std::size_t>(end - from);
    if (rest > 0 && rest < 8 && max - characters >= rest) {
      // The last bytes as a word padded with letters, which need nothing.
      std::uint64_t word = 0x4141414141414141ULL;
      std::memcpy(&word, from, rest);
      if (copied(word, from[0])) {
        std::memcpy(at, &word, 8);
        at += rest;
        characters += rest;
        previous = from[rest - 1];
        return;
      }
    }
    for (; from < end && characters < max; ++from) one(*from);
  }
  char* end() const {
    char* last = at;
    while (last > first && last[-1] == ' ') --last;
    return last;
  }
};

}  // namespace

void Scratch::append(std::string_view text) {
  char* at = room(text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  used_ += text.size();
}

void Scratch::grow(std::size_t more) {
  std::size_t capacity = std::max<std::size_t>(capacity_, 512);
  while (capacity - used_ < more) capacity *= 2;
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (used_ > 0) std::memcpy(data.get(), data_.get(), used_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void movement_information(const Movement& movement, std::string& out) {
  movement_information(movement, movement.complements(), out);
}

void movement_information(const Movement& movement,
                          const ComplementList& complements, std::string& out) {
  out.clear();
  each_information_piece(movement, complements,
                         [&out](std::string_view piece, bool separate) {
                           if (separate && !out.empty()) out += ' ';
                           out.append(piece);
                         });
}

bool swift_x_information(const Movement& movement,
                         const ComplementList& complements,
                         TextEncoding encoding, bool known_kept, Scratch& out) {
  out.clear();
  char previous = ' ';  // a leading space goes
  bool kept = true;
  unsigned bits = 0;
  bool any = false;
  each_information_piece(
      movement, complements, [&](std::string_view piece, bool separate) {
        char* at = out.room(piece.size() + 9);
        if (separate && any) {
          *at = ' ';
          at += static_cast<std::size_t>(previous != ' ');
          previous = ' ';
        }
        out.end_at(swift_x_bytes(at, piece, previous, SWIFT_ASCII, kept, bits,
                                 known_kept));
        any = true;
      });
  if ((bits & 0x80u) != 0) {
    // Text past ASCII: gathered in the file's bytes and converted whole, as
    // a character may take several bytes.
    std::string information;
    movement_information(movement, complements, information);
    std::string x_text;
    const bool changed = append_swift_x(x_text, information, encoding);
    out.clear();
    out.append(trimmed(x_text));
    return changed;
  }
  // The pieces are trimmed and leading spaces go: only one space can end it.
  if (out.size() > 0 && out.view().back() == ' ') {
    out.end_at(out.view().data() + out.size() - 1);
  }
  return !kept;
}

void ofx_information(const Movement& movement,
                     const ComplementList& complements, TextEncoding encoding,
                     OfxCharset charset, std::size_t max_characters,
                     Scratch& out) {
  out.clear();
  // Room for every piece taken whole would grow with the complements; the
  // conversion stops at max_characters, each ASCII byte one character of
  // one byte, so that is all the room it needs.
  char* const first = out.room(max_characters + 8);
  OfxAscii<false> ascii{first, first, 0, max_characters, ' ', 0};
  bool any = false;
  each_information_piece(movement, complements,
                         [&](std::string_view piece, bool separate) {
                           if (separate && any) ascii.space();
                           ascii.take(piece);
                           any = true;
                         });
  if ((ascii.bits & 0x80u) == 0) {
    out.end_at(ascii.end());
    return;
  }
  std::string information;
  movement_information(movement, complements, information);
  append_ofx_text(out, trimmed(information), encoding, charset, max_characters);
}

char* put_ofx_information_escaped(char* at, const Movement& movement,
                                  const ComplementList& complements,
                                  std::size_t max_characters) {
  OfxAscii<true> ascii{at, at, 0, max_characters, ' ', 0};
  bool any = false;
  each_information_piece(movement, complements,
                         [&](std::string_view piece, bool separate) {
                           if (separate && any) ascii.space();
                           ascii.take(piece);
                           any = true;
                         });
  return (ascii.bits & 0x80u) == 0 ? ascii.end() : nullptr;
}

char* put_ofx_text_escaped(char* at, std::string_view text,
                           std::size_t max_characters) {
  OfxAscii<true> ascii{at, at, 0, max_characters, ' ', 0};
  ascii.take(text);
  return (ascii.bits & 0x80u) == 0 ? ascii.end() : nullptr;
}

std::string_view counterparty_name(const Movement& movement, bool credit) {
  return counterparty_name(movement.complements(), credit);
}

std::string_view counterparty_name(const ComplementList& complements,
                                   bool credit) {
  const std::string_view wanted = credit ? "NPY" : "NBE";
  for (const Complement complement : complements) {
    if (complement.qualifier() != wanted) continue;
    const std::string_view name = trimmed(complement.text());
    if (!name.empty()) return name;
  }
  return {};
}

bool is_swift_x(std::string_view text) {
#if defined(__SSE2__)
  // Sixteen bytes a test, the last block the one that ends the text: it
  // lies inside the text, and a byte tested twice changes nothing. Sixteen
  // spaces, as fill the ends of most fields, are one comparison.
  if (text.size() >= 16) {
    const __m128i spaces = _mm_set1_epi8(' ');
    unsigned changed = 0;
    auto test = [&](const char* bytes) {
      const __m128i block = load_block(bytes);
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, spaces)) != 0xFFFF) {
        changed |= swift_changed_bits(block);
      }
    };
    for (std::size_t at = 0; at + 16 < text.size(); at += 16) {
      test(text.data() + at);
    }
    test(text.data() + text.size() - 16);
    return changed == 0;
  }
#endif
  // No early exit: the answer is nearly always yes, and a loop without a
  // branch per byte is several times faster. Eight spaces, as fill the ends
  // of most fields, are one comparison.
  constexpr std::uint64_t SPACES = 0x2020202020202020ULL;
  bool all = true;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    if (word == SPACES) continue;
    for (std::size_t j = i; j < i + 8; ++j) {
      all &= SWIFT_KEPT[static_cast<unsigned char>(text[j])];
    }
  }
  for (; i < text.size(); ++i) {
    all &= SWIFT_KEPT[static_cast<unsigned char>(text[i])];
  }
  return all;
}

char* put_swift_x_ascii(char* at, std::string_view text, char before,
                        bool no_slash, bool known_kept, bool* changed) {
  bool kept = true;
  unsigned bits = 0;
  char previous = before;
  at = swift_x_bytes(at, text, previous,
                     no_slash ? SWIFT_ASCII_NO_SLASH : SWIFT_ASCII, kept, bits,
                     known_kept);
  if (!kept) *changed = true;
  return at;
}

bool append_swift_x(std::string& out, std::string_view text,
                    TextEncoding encoding, bool no_slash) {
  // Most text is of the X set already, its spaces single: it goes in as it
  // is, in one copy.
  const bool after_space = out.empty() || out.back() == ' ';
  if (is_swift_x(text) && !has_space_run(text, after_space) &&
      (!no_slash || text.find('/') == std::string_view::npos)) {
    out.append(text);
    return false;
  }
  if (is_ascii(text)) {
    // Each byte one character of at most one: written in place, the
    // string cut to what was written.
    // Without a branch a byte: a space after a space is written and then
    // written over. What was last written is always the byte before.
    const std::size_t start = out.size();
    char previous = start == 0 ? ' ' : out[start - 1];
    out.resize(start + text.size());
    char* at = out.data() + start;
    const std::array<char, 256>& map =
        no_slash ? SWIFT_ASCII_NO_SLASH : SWIFT_ASCII;
    bool kept = true;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      const char x = map[byte];
      kept &= SWIFT_KEPT[byte];
      *at = x;
      at += static_cast<std::size_t>(!(x == ' ' && previous == ' '));
      previous = x;
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return !kept;
  }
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
  if (is_ascii(text)) {
    // Every byte is a character that both charsets write as it is.
    const std::size_t most = std::min(text.size(), max_characters);
    out.resize(start + most);
    char* const first = out.data() + start;
    char* at = first;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < most; ++i) {
      const char c = OFX_ASCII[static_cast<unsigned char>(text[i])];
      if (c == ' ' && (at == first || at[-1] == ' ')) continue;
      *at++ = c;
      ++characters;
    }
    while (at > first && at[-1] == ' ') --at;
    out.resize(static_cast<std::size_t>(at - out.data()));
    return;
  }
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

void append_ofx_text(Scratch& out, std::string_view text, TextEncoding encoding,
                     OfxCharset charset, std::size_t max_characters) {
  out.clear();
  if (is_ascii(text)) {
    char* const first = out.room(std::min(text.size(), max_characters) + 8);
    OfxAscii<false> ascii{first, first, 0, max_characters, ' ', 0};
    ascii.take(text);
    out.end_at(ascii.end());
    return;
  }
  std::string converted;
  append_ofx_text(converted, text, encoding, charset, max_characters);
  out.append(converted);
}

}  // namespace afb120::export_text
