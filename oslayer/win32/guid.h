// GUID creation. CoCreateGuid makes random (version 4) GUIDs from the
// system's random source, as Windows does, or from a seeded generator when
// the knob of that name says so (oslayer/win32/knobs.h).
#pragma once

#include "oslayer/win32/types.h"

namespace win32 {

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

// S_OK, or E_POINTER for a null pointer, or E_FAIL when the system has no
// random bytes to give.
HRESULT CoCreateGuid(GUID* guid);

}  // namespace win32
