// The Windows mouse cursor: the standard cursors by IDC_* number, and custom
// cursors built with CreateIconIndirect (oslayer/win32/gdi.h). SetCursor hands
// the shape to the backend.
#pragma once

#include "oslayer/win32/types.h"

namespace win32 {

// MAKEINTRESOURCE: a small number carried in a name pointer.
inline const char* MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const void* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

inline constexpr WORD IDC_ARROW_ID = 32512;
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCEA(32515);
inline const char* const IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline const char* const IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline const char* const IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline const char* const IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline const char* const IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline const char* const IDC_NO = MAKEINTRESOURCEA(32648);
inline const char* const IDC_HAND = MAKEINTRESOURCEA(32649);
inline const char* const IDC_APPSTARTING = MAKEINTRESOURCEA(32650);
inline const char* const IDC_HELP = MAKEINTRESOURCEA(32651);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);

// A standard cursor (instance null, an IDC_* name); null for anything else,
// since programs here carry no cursor resources. The same id always gives the
// same handle, and standard cursors are never destroyed.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Icons: programs carry no icon resources here; always null.
HICON LoadIconA(HINSTANCE instance, const char* name);
// Sets the shape shown over the windows (null hides it); answers the previous.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace win32
