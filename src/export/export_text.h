// SPDX-License-Identifier: MIT
// The text that the MT940 and OFX writers share: a movement's information
// (label, complements) gathered once, and its conversion to the SWIFT X
// character set or to OFX's charsets. Private to the export library.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/statement.h"
#include "toolkit/text_encoding.h"

namespace afb120::export_text {

// A buffer the writers compose into through a pointer: room() makes space
// without filling it, as std::string::resize would, and it only grows, so
// that a run allocates it a few times at most.
class Scratch {
 public:
  // The place after the bytes held, with at least more bytes free there.
  char* room(std::size_t more) {
    if (capacity_ - used_ < more) grow(more);
    return data_.get() + used_;
  }
  // Where the bytes written since room() end.
  void end_at(const char* end) {
    used_ = static_cast<std::size_t>(end - data_.get());
  }
  void append(std::string_view text);
  void clear() { used_ = 0; }
  [[nodiscard]] std::size_t size() const { return used_; }
  [[nodiscard]] std::string_view view() const { return {data_.get(), used_}; }

 private:
  void grow(std::size_t more);

  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

// The bytes of text without the spaces around them.
[[nodiscard]] std::string_view trimmed(std::string_view text);

// What a reader of the statement should see of a movement, in the file's
// own bytes: the label, its LIB lines, the parties' names and accounts, the
// remittance text, then the references (EREF end-to-end, MREF mandate, REF
// remittance and transaction), each trimmed and joined by one space.
// Replaces out; empty when the movement says nothing.
void movement_information(const Movement& movement, std::string& out);
// The same from the movement's complements, walked once by the caller.
void movement_information(const Movement& movement,
                          const ComplementList& complements, std::string& out);

// movement_information in the SWIFT X set, as append_swift_x converts it,
// trimmed; replaces out. Returns true when any character had to be changed.
// ASCII information is converted piece by piece as it is gathered. With
// known_kept, the caller knows every byte of the movement's text (label and
// complements) to be one the X set holds as it is (is_swift_x).
bool swift_x_information(const Movement& movement,
                         const ComplementList& complements,
                         TextEncoding encoding, bool known_kept, Scratch& out);

// The other party's name, trimmed: the payer (NPY) of a credit, the
// beneficiary (NBE) of a debit; empty when the complements give none.
[[nodiscard]] std::string_view counterparty_name(const Movement& movement,
                                                 bool credit);
[[nodiscard]] std::string_view counterparty_name(
    const ComplementList& complements, bool credit);

// Appends text in the SWIFT X set: letters, digits, space and
// / - ? : ( ) . , ' +. Accented letters lose their accents (e for é, oe
// for œ, EUR for €), brackets become parentheses, other signs '.', control
// bytes spaces; runs of spaces become one. With no_slash, '/' becomes '.'
// as well (a reference must hold no "//", and readers cut it at '/').
// Returns true when any character had to be changed.
bool append_swift_x(std::string& out, std::string_view text,
                    TextEncoding encoding, bool no_slash = false);

// What append_swift_x appends of ASCII text to out whose last byte is
// before (' ' for an empty out), written at at: the end of what it wrote.
// Room for text.size() + 8 bytes is needed. *changed becomes true when any
// byte had to be changed. With known_kept, the caller knows is_swift_x(text).
char* put_swift_x_ascii(char* at, std::string_view text, char before,
                        bool no_slash, bool known_kept, bool* changed);

// True when no byte of text is past 0x7F.
[[nodiscard]] bool is_ascii(std::string_view text);

// True when every byte of text is one the X set holds as it is.
[[nodiscard]] bool is_swift_x(std::string_view text);

enum class OfxCharset { utf8, cp1252 };

// Appends text converted to the charset, at most max_characters of it
// (characters, not bytes): control bytes become spaces, runs of spaces one,
// trailing spaces go; a character that Windows-1252 lacks becomes '?'.
// Nothing is escaped.
void append_ofx_text(std::string& out, std::string_view text,
                     TextEncoding encoding, OfxCharset charset,
                     std::size_t max_characters);
// The same into a Scratch, which it replaces.
void append_ofx_text(Scratch& out, std::string_view text, TextEncoding encoding,
                     OfxCharset charset, std::size_t max_characters);

// movement_information as append_ofx_text converts it; replaces out. ASCII
// information is converted piece by piece as it is gathered.
void ofx_information(const Movement& movement,
                     const ComplementList& complements, TextEncoding encoding,
                     OfxCharset charset, std::size_t max_characters,
                     Scratch& out);

// ofx_information of ASCII information, or append_ofx_text of ASCII text,
// written at at with '&', '<' and '>' as the entities of XML and SGML: the
// end of what it wrote, at itself when nothing remains. nullptr when the
// text is not ASCII: what it wrote is then of no use. The place needs room
// for 5 * max_characters + 8 bytes.
char* put_ofx_information_escaped(char* at, const Movement& movement,
                                  const ComplementList& complements,
                                  std::size_t max_characters);
char* put_ofx_text_escaped(char* at, std::string_view text,
                           std::size_t max_characters);

}  // namespace afb120::export_text
