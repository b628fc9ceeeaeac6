// SPDX-License-Identifier: MIT
// The table of afb120's output formats: one row per converting subcommand,
// each naming its format, its words in --help, and the options of its own
// that build the format (export/format.h) once the command line is parsed.
// A new format is one file pair in src/export and one row here.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "afb120/frame.h"
#include "export/format.h"

namespace CLI {
class App;
}

namespace afb120 {

// Builds the format from the options parsed into the row's own storage.
using FormatMaker = std::function<FormatPtr()>;

struct FormatRow {
  std::string_view name;         // the subcommand's, the format's traits()
  std::string_view summary;      // its line in afb120 --help
  std::string_view output_help;  // what -o writes
  // Adds the row's own options to its subcommand, those of the frame it
  // takes (--encoding, --country, --force) into options, and returns the
  // maker of the format.
  FormatMaker (*add_options)(CLI::App& command, FrameOptions& options);
};

// Every format, in the order afb120 --help lists them.
[[nodiscard]] std::span<const FormatRow> format_table();

// The options every subcommand shares.
void add_max_input_bytes(CLI::App& command, std::uint64_t* bytes);
void add_read_options(CLI::App& command, ReadOptions* read);

}  // namespace afb120
