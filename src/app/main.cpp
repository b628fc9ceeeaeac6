// SPDX-License-Identifier: MIT
// relvex: converts one AFB 120 statement file into one FINSTA interchange.
#include "app/relvex_main.h"

int main(int argc, char** argv) { return relvex::relvex_main(argc, argv); }
