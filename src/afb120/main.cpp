// SPDX-License-Identifier: MIT
// afb120: checks, shows and converts AFB 120 statement files.
#include "afb120/afb120_main.h"

int main(int argc, char** argv) { return afb120::afb120_main(argc, argv); }
