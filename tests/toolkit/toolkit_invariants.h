// SPDX-License-Identifier: MIT
// The invariants of afb120 over arbitrary bytes, as its fuzzing target
// asserts them and the ordinary tests replay them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace afb120::testing {

// Reads bytes as afb120 does and puts the result through every output:
// check's findings and summary, show, json, csv, finsta, camt.053 in
// versions 02 and 08, mt940, ofx and the report. Returns what broke, or an
// empty text: findings in line order and counted; json that parses back with
// one object per statement and per finding; csv that reads back as RFC 4180
// with a header and a row of the same fields per movement; a finsta
// interchange that is well-formed EDIFACT, with a message for every statement
// not left out, and no statement left out of a file without error; camt
// documents that are well-formed UTF-8 XML and, for a file without error, one
// Stmt per statement whose entries lead from the opening to the closing
// balance; report pages that report_page_fault passes, with a section per
// statement and a row per finding. Neither show's output, json's, nor any
// message as the printer writes it holds a character a terminal would act on
// or that reorders a line: C0 (show's line feed aside), DEL, C1, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069. The input's size picks the text
// encoding (Latin-1, Windows-1252, UTF-8), csv's separator and the report's
// language, so that one input costs one document of each format.
// With a format named (one of fuzzed_formats()), check and that format
// alone, so that a fuzzing run of one format spends its time there.
[[nodiscard]] std::string toolkit_fault(std::string_view bytes,
                                        std::string_view format = {});

// The formats whose invariants toolkit_fault asserts, by their names in
// afb120's table of formats; a test holds them to the table.
[[nodiscard]] std::vector<std::string_view> fuzzed_formats();

// The camt.053 part of it over a document's text: well-formed UTF-8 XML
// without a control character; with `must_balance`, `statements` Stmt
// elements, each with one OPBD and one CLBD balance, the CLBD equal to the
// OPBD plus the entries (CRDT adds, DBIT subtracts), all with the same
// number of decimals. Empty when nothing is wrong.
[[nodiscard]] std::string camt_document_fault(std::string_view xml,
                                              std::size_t statements,
                                              bool must_balance);

// The report part of it over a page: no C0 control but the line feed, no
// DEL, C1 or direction control, well-formed UTF-8, and tags that nest (the
// void meta and br, and SVG's self-closed elements, aside), with no bare '<'
// or '&' in text. Empty when nothing is wrong.
[[nodiscard]] std::string report_page_fault(std::string_view html);

}  // namespace afb120::testing
