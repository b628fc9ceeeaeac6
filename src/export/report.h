// SPDX-License-Identifier: MIT
// `afb120 report`: the statements of one or several files as one
// self-contained HTML5 page: a summary, a balance chart per account in inline
// SVG, and a table per statement with its findings in place.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "export/format.h"
#include "io/output_buffer.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"

namespace afb120 {

// The language of the page's own words and how amounts are written:
// en 1,234.56; fr 1 234,56 (a no-break space between thousands).
enum class ReportLocale { en, fr };

// "en" or "fr"; nullopt for any other name.
[[nodiscard]] std::optional<ReportLocale> parse_report_locale(
    std::string_view name);

struct ReportOptions {
  ReportLocale locale = ReportLocale::en;  // --locale
  // The most movement rows of one statement's table; past it the table ends
  // with one row that counts and totals the movements it leaves out. The
  // chart and the summary always count every movement.
  std::size_t max_movements = 200;  // --max-movements
  // The most movement rows of the whole page, shared between the statements
  // (those with fewer movements than their share give the rest to the
  // others), so that a file of many statements stays a page of a few MB.
  std::size_t max_movements_in_all = 5000;
};

// Writes the page of files to out as it goes: one HTML5 document in UTF-8
// that loads nothing and runs no script (its CSS and SVG are inline), with a
// dark scheme and A4 printing. Every statement of every file is shown, under
// the file's name; the text of the files is read in context.encoding,
// escaped for HTML, its control characters (C0, DEL, C1) and the Unicode
// direction controls shown as '?', and so are the names. Every finding of
// every file is shown at its record, and the summary links each one there.
// IBANs take context.country. Returns Status::ok, or Status::write_failed
// once out refused a write; the caller flushes out.
Status write_report(std::span<const ExportFile> files,
                    const ReportOptions& options, const ExportContext& context,
                    relvex::OutputBuffer& out);

// The same page as one text.
[[nodiscard]] std::string report_html(std::span<const ExportFile> files,
                                      const ReportOptions& options = {},
                                      const ExportContext& context = {});

// The format: one page of every file of the run; every statement written
// (it refuses none), the findings on the page and listed by the frame.
[[nodiscard]] FormatPtr make_report_format(const ReportOptions& options);

}  // namespace afb120
