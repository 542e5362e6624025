// The clipboard (text only) over the backend's clipboard, and the movable
// global memory blocks that carry its data. CF_TEXT is UTF-8 here; CF_TEXT and
// CF_UNICODETEXT are two views of the same text, as Windows synthesises one
// from the other.
#pragma once

#include <cstddef>

#include "oslayer/win32/types.h"

namespace win32 {

using HGLOBAL = HANDLE;

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_UNICODETEXT = 13;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = 0x0042;

// Global memory blocks (handle-table objects). A zero size or a failed
// allocation answers null.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);

// One window at a time holds the clipboard open. SetClipboardData takes
// ownership of the block (freed when the clipboard is emptied or closed);
// GetClipboardData's block stays the clipboard's until it is closed.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

}  // namespace win32
