// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzzing targets: one file per seed
// statement, relvex's into the first folder given and afb120's into the
// second.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "seed_statements.h"
#include "toolkit_seeds.h"

namespace {

bool write_seeds(const std::string& folder,
                 const std::vector<relvex::hostile::Seed>& seeds) {
  for (const relvex::hostile::Seed& seed : seeds) {
    const std::string path = folder + "/" + seed.name + ".afb";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(seed.bytes.data(),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "relvex_fuzz_seeds: cannot write %s\n",
                   path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: relvex_fuzz_seeds RELVEX_FOLDER AFB120_FOLDER\n",
               stderr);
    return 2;
  }
  const bool written =
      write_seeds(argv[1], relvex::hostile::seed_statements()) &&
      write_seeds(argv[2], afb120::testing::toolkit_seeds());
  return written ? 0 : 1;
}
