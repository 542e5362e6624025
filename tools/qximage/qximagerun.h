// qximage's work, apart from its entry point so that tests run it in-process.
#pragma once

#include <cstdio>

// Runs the tool with its arguments (without the program name): 0 on success,
// 1 when the picture cannot be read or written (one line on `err`), 2 on a
// usage error (usage on `err`); --help prints usage on `out`.
int RunQximage(int argc, const char* const* argv, FILE* out, FILE* err);
