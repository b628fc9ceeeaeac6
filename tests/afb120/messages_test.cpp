// SPDX-License-Identifier: MIT
// The one printer: every byte outside printable ASCII shown as \xNN, the
// compiler-style finding lines and the check summary.
#include "afb120/messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace afb120 {
namespace {

// What printing leaves on a descriptor, read back.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  ~Captured() {
    if (file_ != nullptr) std::fclose(file_);
  }
  [[nodiscard]] int fd() const { return fileno(file_); }
  std::string text() {
    std::rewind(file_);
    std::string out;
    char buffer[256];
    std::size_t size = 0;
    while ((size = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
      out.append(buffer, size);
    }
    return out;
  }

 private:
  std::FILE* file_;
};

TEST(Escaped, EveryByteOutsidePrintableAsciiBecomesHex) {
  struct Case {
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"plain text ~!", "plain text ~!"},
      {"\x1b[31mACCT\x07X", "\\x1B[31mACCT\\x07X"},
      {std::string("PAY\0MENT", 8), "PAY\\x00MENT"},
      {"\x7f\x80\xe9\xff", "\\x7F\\x80\\xE9\\xFF"},
      {"line\nfeed\r", "line\\x0Afeed\\x0D"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(c.bytes), c.shown) << c.shown;
}

TEST(Printer, FindingsReadLikeACompilersAndAreEscaped) {
  Captured out;
  Printer printer(out.fd());
  printer.finding("in.afb",
                  {3, Severity::Error, "unknown record code '0\x1b'"});
  printer.finding("in.afb", {0, Severity::Warning, "whole file"});
  printer.error("<stdin>", "cannot read: Is a directory");
  printer.lines("first\x01\nsecond\n");
  printer.summary(1, {1, 2});
  printer.summary(2, {0, 1});
  EXPECT_TRUE(printer.ok());
  EXPECT_EQ(out.text(),
            "in.afb:3: error: unknown record code '0\\x1B'\n"
            "in.afb: warning: whole file\n"
            "<stdin>: error: cannot read: Is a directory\n"
            "first\\x01\n"
            "second\n"
            "1 file checked: 1 error, 2 warnings\n"
            "2 files checked: 0 errors, 1 warning\n");
}

TEST(Printer, ALostWriteIsRemembered) {
  Printer printer(-1);
  printer.line("nowhere");
  EXPECT_FALSE(printer.ok());
}

TEST(DisplayName, StandardInputHasAName) {
  EXPECT_EQ(display_name("-"), "<stdin>");
  EXPECT_EQ(display_name("in.afb"), "in.afb");
}

}  // namespace
}  // namespace afb120
