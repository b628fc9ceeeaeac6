// relvex_make_statement N OUTPUT [lf|crlf]: writes a statement of N
// movements, each followed by one complement, for the benchmarks: raw
// records, or lines ended by LF or CR LF.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "statement_generator.h"

int main(int argc, char** argv) {
  const std::string_view ending = argc == 4 ? argv[3] : "";
  if ((argc != 3 && argc != 4) ||
      (argc == 4 && ending != "lf" && ending != "crlf")) {
    std::fputs("usage: relvex_make_statement MOVEMENTS OUTPUT [lf|crlf]\n",
               stderr);
    return 2;
  }
  const std::string_view line_end = ending == "lf"     ? "\n"
                                    : ending == "crlf" ? "\r\n"
                                                       : "";
  char* end = nullptr;
  errno = 0;
  const unsigned long long movements = std::strtoull(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "relvex_make_statement: bad count '%s'\n", argv[1]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "relvex_make_statement: %s: %s\n", argv[2],
                 std::strerror(errno));
    return 1;
  }
  relvex::bench::StatementGenerator generator;
  relvex::bench::RecordBytes record{};
  bool ok = true;
  auto emit = [&] {
    ok = ok &&
         std::fwrite(record.data(), 1, record.size(), out) == record.size() &&
         std::fwrite(line_end.data(), 1, line_end.size(), out) ==
             line_end.size();
  };
  generator.opening(record);
  emit();
  for (unsigned long long i = 0; i < movements; ++i) {
    generator.movement(i, record);
    emit();
    generator.complement(i, record);
    emit();
  }
  generator.closing(record);
  emit();
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "relvex_make_statement: %s: write failed\n", argv[2]);
    return 1;
  }
  return 0;
}
