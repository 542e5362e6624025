// XML "sequence" animation descriptions.
#include "fuzz/animation_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::RunAnimation(true, data, size); }
