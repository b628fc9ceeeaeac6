// SPDX-License-Identifier: MIT
// A record's bytes read a machine word at a time: digits told and fields
// compared in one operation, where a loop would test each byte.
#pragma once

#include <cstring>

namespace relvex {

// The bytes at bytes as one Word, in the machine's order.
template <typename Word>
Word load_word(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// A Word with byte in each of its bytes.
template <typename Word>
constexpr Word every_byte(unsigned char byte) {
  return static_cast<Word>(~Word{0} / 0xFF * byte);
}

// True when every byte of the word is an ASCII digit: its high nibble is 3,
// and its low nibble stays below 16 when 6 is added (no carry can cross into
// the next byte once every high nibble is 3).
template <typename Word>
bool all_digits(Word word) {
  constexpr Word HIGH = every_byte<Word>(0xF0);
  constexpr Word THREES = every_byte<Word>(0x30);
  return (word & HIGH) == THREES &&
         ((word + every_byte<Word>(0x06)) & HIGH) == THREES;
}

}  // namespace relvex
