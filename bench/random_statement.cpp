// SPDX-License-Identifier: MIT
// relvex_random_statement SEED OUTPUT: writes one random statement for the
// differential run (bench/differential.sh). Most are well formed with odd
// corners (complements, decimals, service characters, line feeds and zero
// bytes in labels, amounts of every size); some fail in one of the ways a
// run can fail, part-way or at once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr std::size_t RECORD = 120;

// Builds the fields and 120-byte records of one statement from a single random engine: each field
// method returns text that put() lays over a blank record, and statement() joins the records.
// Adding, removing or reordering a draw shifts the ones after it, so the same seed then gives
// another statement.
class Maker {
 public:
  explicit Maker(std::uint64_t seed) : random_(seed) {}

  // The result runs from 0 to n - 1; n must not be 0.
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  bool one_in(std::uint64_t n) { return below(n) == 0; }
  // Whether this statement may hold malformed values (a third of them).
  bool faults = false;
  // With faults off this returns without drawing. Oddities chosen by one_in() alone can turn up in
  // any statement.
  bool fault_in(std::uint64_t n) { return faults && one_in(n); }

  std::string digits(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += char('0' + below(10));
    return text;
  }

  std::string date() {
    if (fault_in(60)) return one_in(2) ? "31 299" : "0A0324";
    return digits(6);
  }

  // 13 digits and a sign character, mostly with leading zeros.
  std::string amount() {
    static const std::string SIGNS = "{ABCDEFGHI}JKLMNOPQR";
    std::string text;
    switch (below(5)) {
      case 0: text = std::string(13, '0'); break;
      case 1: text = digits(13); break;
      default: {
        // Three picks in five land here: significant = 3 gives ten zeros, then three random
        // digits.
        const std::size_t significant = 1 + below(8);
        text = std::string(13 - significant, '0') + digits(significant);
      }
    }
    text += SIGNS[below(SIGNS.size())];
    if (fault_in(80)) text[13] = "5a }"[below(4)];  // malformed sign
    // below(13) stops at index 12, so the sign at index 13 is left alone.
    if (fault_in(80)) text[below(13)] = " x\n"[below(3)];
    return text;
  }

  std::string label() {
    static const std::string PLAIN =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghij0123456789./-";
    static const std::string ODD = "?'+:\n\r\t\"\\\x7f\xe9\xff";
    const std::size_t length = below(4) == 0 ? 31 : below(32);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      if (one_in(12)) {
        text += ODD[below(ODD.size())];
      } else if (one_in(200)) {
        text += '\0';
      } else {
        text += PLAIN[below(PLAIN.size())];
      }
    }
    if (one_in(10)) text = std::string(31, ' ');
    // The two spaces can bring the text to 33 bytes; the resize cuts it back to 31, or pads a
    // shorter one.
    if (one_in(10)) text = "  " + text;
    text.resize(31, ' ');
    return text;
  }

  std::string code2() {
    static const char* CODES[] = {"01", "05", "41", "45", "49", "68", "69",
                                  "40", "50", "67", "70", "AB", "  ", "4 ",
                                  " 4", "-4", "+9", "99", "00", "\n1"};
    return CODES[below(sizeof CODES / sizeof *CODES)];
  }

  std::string decimals() {
    return one_in(15) ? std::string(1, "0135 "[below(5)]) : "2";
  }

  std::string currency() {
    // Offsets 0 to 2 all leave three characters, such as ":R?" at offset 1, so the field keeps its
    // width.
    if (one_in(30)) return std::string("E:R?\n+").substr(below(3), 3);
    return one_in(5) ? "USD" : "EUR";
  }

  // Fills what all record kinds share; callers may write over it, as movement() does with the
  // currency at column 17.
  std::string base(const std::string& code) {
    std::string r(RECORD, ' ');
    put(r, 1, code);
    put(r, 3, "12345");
    put(r, 12, "00011");
    put(r, 17, one_in(40) ? "E'R" : "EUR");
    put(r, 20, decimals());
    put(r, 22, one_in(40) ? "000+2345678" : "00012345678");
    return r;
  }

  std::string balance(const std::string& code) {
    std::string r = base(code);
    put(r, 35, one_in(40) ? date() : "150324");
    put(r, 91, amount());
    return r;
  }

  std::string movement() {
    std::string r = base(one_in(30) ? "14" : "04");
    put(r, 17, currency());
    put(r, 33, code2());
    put(r, 35, date());
    put(r, 43, date());
    put(r, 49, label());
    put(r, 82, digits(7));
    put(r, 91, amount());
    if (one_in(3)) put(r, 105, digits(16));
    return r;
  }

  std::string complement() {
    std::string r = base(one_in(20) ? "15" : "05");
    put(r, 46, "LIB");
    put(r, 49, label() + label());
    return r;
  }

  // Columns count from 1 and must lie within the record, or the subtraction wraps. Text running
  // past the end is cut, so the record keeps its size.
  static void put(std::string& r, std::size_t column, const std::string& text) {
    // A copy rather than replace(), on which GCC 12 warns falsely at -O3.
    std::memcpy(r.data() + column - 1, text.data(),
                std::min(text.size(), r.size() - (column - 1)));
  }

 private:
  std::mt19937_64 random_;
};

std::string statement(Maker& m) {
  // Drawn before any record is built, because fault_in() depends on it throughout.
  m.faults = m.one_in(3);
  if (m.one_in(100)) return "";
  std::string bytes = m.fault_in(20) ? m.balance("02") : m.balance("01");
  // One in ten has no movements, nine in a hundred have 200 to 3199, the rest 0 to 39.
  const std::uint64_t movements =
      m.one_in(10) ? 0 : (m.one_in(10) ? 200 + m.below(3000) : m.below(40));
  for (std::uint64_t i = 0; i < movements; ++i) {
    if (m.one_in(8)) bytes += m.complement();  // before or between
    bytes += m.movement();
    const std::uint64_t complements = m.below(4) == 0 ? m.below(5) : 1;
    for (std::uint64_t k = 0; k < complements; ++k) bytes += m.complement();
    if (m.fault_in(100)) bytes += m.base(m.one_in(2) ? "03" : "17");
  }
  if (!m.fault_in(20)) bytes += m.balance("07");
  if (m.one_in(10)) bytes += m.movement() + m.balance("07");  // after it
  // Cuts 1 to 119 bytes, less than a record, so the last one is left partial: 240 bytes become 121
  // to 239. The opening record is already there, so the size cannot underflow.
  if (m.fault_in(20)) bytes.resize(bytes.size() - 1 - m.below(119));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: relvex_random_statement SEED OUTPUT\n", stderr);
    return 2;
  }
  Maker maker(std::strtoull(argv[1], nullptr, 10));
  const std::string bytes = statement(maker);
  std::FILE* out = std::fopen(argv[2], "wb");
  // fclose is checked too, since buffered bytes may fail to reach the file only then. An empty
  // statement writes 0 of 0 bytes and succeeds.
  if (out == nullptr ||
      std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
