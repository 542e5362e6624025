// qximage: decodes a picture with the engine's decoders, chosen and merged
// with a mask as the texture loader does, and writes what the engine reads as
// an 8-bit RGBA PNG, so content makers can see it.
#include <cstdio>

#include "tools/qximage/qximagerun.h"

int main(int argc, char** argv) { return RunQximage(argc - 1, argv + 1, stdout, stderr); }
