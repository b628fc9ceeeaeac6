// SPDX-License-Identifier: MIT
// relvex_make_statement [--realistic | --realistic-line-feeds]
//                       [--statements=K] N OUTPUT [lf|crlf]
// writes N movements, each followed by one complement, for the benchmarks:
// raw records, or lines ended by LF or CR LF. The easy shape by default;
// --realistic the shape of generated and banks' files (see
// statement_generator.h), --realistic-line-feeds the same with a line feed
// in every label (raw records only). The movements are shared out over K
// statements of one account (1 by default), the first ones taking one more
// when N does not divide.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "statement_generator.h"

namespace {

int usage() {
  std::fputs(
      "usage: relvex_make_statement [--realistic | --realistic-line-feeds] "
      "[--statements=K] MOVEMENTS OUTPUT [lf|crlf]\n",
      stderr);
  return 2;
}

bool parse_count(const char* text, unsigned long long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  relvex::bench::StatementShape shape;
  unsigned long long statements = 1;
  int at = 1;
  for (; at < argc && std::string_view(argv[at]).starts_with("--"); ++at) {
    const std::string_view option = argv[at];
    if (option == "--realistic") {
      shape.realistic = true;
    } else if (option == "--realistic-line-feeds") {
      shape.realistic = true;
      shape.label_line_feeds = true;
    } else if (option.starts_with("--statements=")) {
      if (!parse_count(argv[at] + 13, &statements) || statements == 0 ||
          statements > 300) {
        std::fprintf(stderr,
                     "relvex_make_statement: statements must be 1 to 300\n");
        return 2;
      }
    } else {
      return usage();
    }
  }
  const int left = argc - at;
  const std::string_view ending = left == 3 ? argv[at + 2] : "";
  if ((left != 2 && left != 3) ||
      (left == 3 && ending != "lf" && ending != "crlf")) {
    return usage();
  }
  if (shape.label_line_feeds && !ending.empty()) {
    std::fputs(
        "relvex_make_statement: labels with line feeds need raw records\n",
        stderr);
    return 2;
  }
  const std::string_view line_end = ending == "lf"     ? "\n"
                                    : ending == "crlf" ? "\r\n"
                                                       : "";
  unsigned long long movements = 0;
  if (!parse_count(argv[at], &movements)) {
    std::fprintf(stderr, "relvex_make_statement: bad count '%s'\n", argv[at]);
    return 2;
  }
  const char* path = argv[at + 1];
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "relvex_make_statement: %s: %s\n", path,
                 std::strerror(errno));
    return 1;
  }
  relvex::bench::StatementGenerator generator(shape);
  relvex::bench::RecordBytes record{};
  bool ok = true;
  auto emit = [&] {
    ok = ok &&
         std::fwrite(record.data(), 1, record.size(), out) == record.size() &&
         std::fwrite(line_end.data(), 1, line_end.size(), out) ==
             line_end.size();
  };
  unsigned long long index = 0;
  for (unsigned long long s = 0; s < statements; ++s) {
    const unsigned long long count =
        movements / statements + (s < movements % statements ? 1 : 0);
    generator.opening(record, s);
    emit();
    for (unsigned long long i = 0; i < count; ++i, ++index) {
      generator.movement(index, record);
      emit();
      generator.complement(index, record);
      emit();
    }
    generator.closing(record);
    emit();
  }
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "relvex_make_statement: %s: write failed\n", path);
    return 1;
  }
  return 0;
}
