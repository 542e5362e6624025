// Tween path files: the points read, then a move along them run to its end,
// with and without the heading following the path.
#include <cstdint>

#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::MapInput("fuzz/path.txt", data, size);
  for (bool orient : {false, true}) {
    TDrawSpec spec;
    TM_Transform target;
    target.drawing = &spec;
    TM_MovePath move("fuzz/path.txt", TVec2(10.0f, 20.0f), orient, 0.25f, 1000, 0, orient ? 1.0f : 3.0f);
    move.Begin(&target);
    for (uint32_t elapsed = 0; elapsed <= 1100; elapsed += 100) {
      if (!move.Update(elapsed)) break;
    }
  }
  return 0;
}
