// SPDX-License-Identifier: MIT
// `afb120 show`: a statement file as readable tables, one per statement.
#pragma once

#include <string>
#include <string_view>

#include "export/format.h"
#include "io/output_buffer.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

// Writes the tables of every statement of file, read from file_name, to out
// as it goes: account, period, balances, each movement with its complements,
// and whether the statement reconciles; a closing line counts the findings.
// The statement's text is read in encoding and written as UTF-8, the
// controls of toolkit/terminal_text.h as their escapes ("\x1B", "\u202E");
// columns count characters, not bytes. file_name is written as it is.
// Returns Status::ok, or Status::write_failed once a write to out failed.
// The caller flushes out.
Status write_show(std::string_view file_name, const StatementFile& file,
                  relvex::OutputBuffer& out,
                  TextEncoding encoding = TextEncoding::latin1);

// The same tables as one text.
[[nodiscard]] std::string show_text(
    std::string_view file_name, const StatementFile& file,
    TextEncoding encoding = TextEncoding::latin1);

// The format: each file's tables in turn, under its name (escaped); every
// statement written, the findings told by each file's closing line.
[[nodiscard]] FormatPtr make_show_format();

}  // namespace afb120
