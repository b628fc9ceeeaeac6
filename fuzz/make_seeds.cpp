// Writes the seed corpus of the fuzzing target: one file per seed statement
// into the folder given.
#include <cstdio>
#include <fstream>
#include <string>

#include "seed_statements.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: relvex_fuzz_seeds FOLDER\n", stderr);
    return 2;
  }
  for (const relvex::hostile::Seed& seed : relvex::hostile::seed_statements()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".afb";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(seed.bytes.data(),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "relvex_fuzz_seeds: cannot write %s\n",
                   path.c_str());
      return 1;
    }
  }
  return 0;
}
