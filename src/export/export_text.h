// SPDX-License-Identifier: MIT
// The text that the MT940 and OFX writers share: a movement's information
// (label, complements) gathered once, and its conversion to the SWIFT X
// character set or to OFX's charsets. Private to the export library.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/statement.h"
#include "toolkit/text_encoding.h"

namespace afb120::export_text {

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

}  // namespace afb120::export_text
