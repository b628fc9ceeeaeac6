// SPDX-License-Identifier: MIT
// AFB 120 (CFONB 120) records of every statement, from either input: from
// camt.053 the records its reader made of each Stmt, transliterated to
// ASCII; from AFB 120 the file's own records, unchanged, in one framing.
#pragma once

#include "export/format.h"
#include "toolkit/status.h"

namespace afb120 {

// How the records are separated: not at all (raw, as relvex reads them),
// by a line feed, or by CR LF.
enum class CfonbFraming { raw, lf, crlf };

struct CfonbFormatOptions {
  CfonbFraming framing = CfonbFraming::raw;  // --framing
};

// The format: for each statement accepted, its 01, each 04 with its 05
// complements, its 07. A statement read from camt.053 carries a note when
// its text was transliterated or what the records have no place for was
// dropped (the side table's kinds, named once per statement).
[[nodiscard]] FormatPtr make_cfonb_format(const CfonbFormatOptions& options);

// Latin-1 text as ASCII: accented letters lose their accents, other bytes
// past 0x7E become '?'. True when a byte changed.
bool transliterate_to_ascii(char* text, std::size_t size);

}  // namespace afb120
