// SPDX-License-Identifier: MIT
// The program entry of relvex, callable from a main() of any build.
#pragma once

namespace relvex {

// Prints the banner, checks the arguments, runs the conversion and prints the
// result line. Returns the exit status.
[[nodiscard]] int relvex_main(int argc, char** argv);

}  // namespace relvex
