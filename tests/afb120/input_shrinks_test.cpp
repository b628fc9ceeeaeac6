// SPDX-License-Identifier: MIT
// A mapped input cut shorter while afb120 reads it: the reader's load is
// refused, and every writer ends with an error, a file OUT left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "afb120/commands.h"
#include "afb120/exit_status.h"
#include "afb120/frame.h"
#include "afb120/frame_run.h"
#include "afb120/input_file.h"
#include "input/recfile.h"
#include "support/files.h"
#include "support/records.h"

namespace afb120 {
namespace {

using relvex::testing::read_file;
using relvex::testing::TempDir;
using relvex::testing::write_file;

constexpr int MOVEMENTS = 200;  // 402 records, 48 240 bytes: 12 pages

std::string statement() {
  std::string bytes = testing::opening("0000000100000{");
  for (int i = 0; i < MOVEMENTS; ++i) {
    bytes += testing::movement("0000000000000{", "PAYMENT") +
             testing::complement("LIB", "INVOICE 12");
  }
  return bytes + testing::closing("0000000100000{");
}

// Where a file is cut: to nothing, to whole pages (the pages after vanish),
// inside its last page (which stays mapped, its end read as zeros).
const off_t CUTS[] = {0, 8192, 48000};

bool page_is_4_kib() { return ::sysconf(_SC_PAGESIZE) == 4096; }

TEST(InputShrinks, TheReaderSeesEveryCut) {
  if (!page_is_4_kib()) GTEST_SKIP() << "the cuts are laid out for 4 KiB";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("statement.afb").string();
  auto load = [&] {
    write_file(path, statement());
    relvex::RecordFilePtr file(relvex::recfile_create(0, 1));
    EXPECT_EQ(relvex::recfile_load(file.get(), path.c_str()),
              relvex::RECFILE_OK);
    EXPECT_NE(file->mapped_length, 0U) << "the file was read, not mapped";
    return file;
  };

  const StatementFile whole = read_statement_file(load());
  EXPECT_FALSE(input_shrank(whole));
  ASSERT_EQ(whole.statements.size(), 1U);
  EXPECT_EQ(whole.statements[0].movements.size(),
            static_cast<std::size_t>(MOVEMENTS));

  for (const off_t cut : CUTS) {
    relvex::RecordFilePtr file = load();
    ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    const StatementFile read = read_statement_file(std::move(file));
    EXPECT_TRUE(input_shrank(read)) << "cut to " << cut;
    if (cut == 0) {
      // Every page vanished: the reader faulted and went on over zeros.
      EXPECT_TRUE(relvex::recfile_vanished(read.records->loaded_file.get()));
    }
  }
}

std::string held_path;
off_t held_cut = 0;
void cut_held_file() { ASSERT_EQ(::truncate(held_path.c_str(), held_cut), 0); }

TEST(InputShrinks, AFileCutBeforeItsStatementsAreReadIsRefused) {
  if (!page_is_4_kib()) GTEST_SKIP() << "the cuts are laid out for 4 KiB";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  held_path = dir.file("statement.afb").string();
  for (const off_t cut : CUTS) {
    write_file(held_path, statement());
    held_cut = cut;
    before_reading_statements = cut_held_file;
    LoadedFile loaded;
    const testing::CommandRun run =
        testing::run_with_printer([&](Printer& printer) {
          return load_statement_file(held_path, DEFAULT_MAX_INPUT_BYTES,
                                     printer, &loaded)
                     ? EXIT_OK
                     : EXIT_FAILED;
        });
    before_reading_statements = nullptr;
    EXPECT_EQ(run.status, EXIT_FAILED) << "cut to " << cut;
    EXPECT_EQ(run.diagnostics, held_path +
                                   ": error: cannot read: the file shrank "
                                   "while it was read\n")
        << "cut to " << cut;
    EXPECT_TRUE(loaded.file.statements.empty()) << "cut to " << cut;
  }
}

TEST(InputShrinks, EveryWriterOverAFileCutSinceItsLoadEndsWithAnError) {
  if (!page_is_4_kib()) GTEST_SKIP() << "the cuts are laid out for 4 KiB";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("statement.afb").string();
  const std::string out = dir.file("out").string();
  const std::string printed = dir.file("printed").string();
  // Each writer over the file, its output into out (an existing file that
  // must stay) or printed (standard output's stand-in, kept as written).
  struct Writer {
    const char* name;
    std::function<int(const StatementFile&, Printer&)> write;
    const char* outcome;
  };
  auto print_into = [&](auto print) {
    return [&, print](const StatementFile& file, Printer& printer) {
      relvex::UniqueFd fd(::open(
          printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      return print(path, file, fd.get(), printer, TextEncoding::latin1);
    };
  };
  const Writer writers[] = {
      {"finsta",
       [&](const StatementFile& file, Printer& printer) {
         return convert_finsta({path, out, false, DEFAULT_MAX_INPUT_BYTES},
                               file, printer);
       },
       "; nothing written"},
      {"camt053",
       [&](const StatementFile& file, Printer& printer) {
         Camt053CommandOptions options;
         options.input_path = path;
         options.output_path = out;
         return convert_camt053(options, file, printer);
       },
       "; nothing written"},
      {"show", print_into(print_show), "; what was written may be wrong"},
      {"json", print_into(print_json), "; what was written may be wrong"},
  };
  for (const Writer& writer : writers) {
    for (const off_t cut : {off_t{-1}, CUTS[0], CUTS[1], CUTS[2]}) {
      const std::string name =
          std::string(writer.name) + ", cut to " + std::to_string(cut);
      write_file(path, statement());
      write_file(out, "kept");
      LoadedFile loaded;
      Printer quiet(STDERR_FILENO);
      ASSERT_TRUE(
          load_statement_file(path, DEFAULT_MAX_INPUT_BYTES, quiet, &loaded));
      if (cut >= 0) {
        ASSERT_EQ(::truncate(path.c_str(), cut), 0);
      }
      const testing::CommandRun run = testing::run_with_printer(
          [&](Printer& printer) { return writer.write(loaded.file, printer); });
      if (cut < 0) {
        // The file as it was: written, and no word of it.
        EXPECT_EQ(run.status, EXIT_OK) << name << ": " << run.diagnostics;
        EXPECT_EQ(run.diagnostics, "") << name;
        continue;
      }
      EXPECT_EQ(run.status, EXIT_FAILED) << name;
      EXPECT_EQ(run.diagnostics,
                path +
                    ": error: cannot read: the file shrank while it was "
                    "read" +
                    writer.outcome + "\n")
          << name;
      if (std::string(writer.outcome) == "; nothing written") {
        EXPECT_EQ(read_file(out), "kept") << name;
      }
    }
  }
}

// A file cut after every check passed, while OUT is written: OUT is
// abandoned, whatever the write made of it.
TEST(InputShrinks, AFileOutIsAbandonedWhenTheInputShrankWhileItWasWritten) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("statement.afb").string();
  const std::string out = dir.file("out").string();
  write_file(path, statement());
  write_file(out, "kept");
  LoadedFile loaded;
  Printer quiet(STDERR_FILENO);
  ASSERT_TRUE(
      load_statement_file(path, DEFAULT_MAX_INPUT_BYTES, quiet, &loaded));
  const testing::CommandRun run =
      testing::run_with_printer([&](Printer& printer) {
        const ExportFile inputs[] = {{"in.afb", &loaded.file}};
        const bool written = write_output(
            out, inputs,
            [&](int fd) {
              if (::write(fd, "partial", 7) != 7) return EIO;
              return ::truncate(path.c_str(), 100) == 0 ? 0 : EIO;
            },
            printer);
        return written ? EXIT_OK : EXIT_FAILED;
      });
  EXPECT_EQ(run.status, EXIT_FAILED);
  EXPECT_EQ(run.diagnostics,
            "in.afb: error: cannot read: the file shrank while it was read; "
            "nothing written\n");
  EXPECT_EQ(read_file(out), "kept");
  // No temporary file is left beside OUT.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2U);
}

}  // namespace
}  // namespace afb120
