/*
 * Global memory blocks are handle-table objects holding a byte vector and a lock count, and a
 * single text clipboard sits on top of the backend's clipboard. OpenClipboard ties the clipboard
 * to the calling thread. Every other clipboard call except IsClipboardFormatAvailable checks that
 * the same thread holds it. Blocks passed to SetClipboardData or made by GetClipboardData go on
 * the `owned` list, and CloseClipboard removes them all from the handle table. The mutex guards
 * only the clipboard's own fields. Calls to the backend and text conversions run outside it.
 */
#include "oslayer/win32/clipboard.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/win32/codepage.h"
#include "oslayer/win32/handles.h"
#include "oslayer/win32/knobs.h"

namespace win32 {

namespace {

// `locks` only counts GlobalLock calls not yet matched by GlobalUnlock; nothing else reads it.
class GlobalBlock : public HandleObject {
 public:
  std::vector<uint8_t> bytes;
  int locks = 0;
};

// Callers treat an empty pointer as "no such block", which covers handles that were freed or are
// not global blocks.
std::shared_ptr<GlobalBlock> BlockOf(HGLOBAL memory) {
  return handles::GetAs<GlobalBlock>(reinterpret_cast<uintptr_t>(memory));
}

// heldElsewhere is set only through knobs::SetClipboardBusy and makes every OpenClipboard fail
// while it is true.
struct Clipboard {
  std::mutex lock;
  bool heldElsewhere = false;
  bool open = false;
  std::thread::id holder;
  std::vector<HGLOBAL> owned;  // blocks handed to or out by the clipboard
};

Clipboard& GetClipboard() {
  // Allocated once and never deleted, so it is not destroyed at exit and calls made late during
  // shutdown still find it.
  static Clipboard* clipboard = new Clipboard;
  return *clipboard;
}

// The caller must hold clipboard.lock.
bool HeldByCaller(Clipboard& clipboard) {
  return clipboard.open && clipboard.holder == std::this_thread::get_id();
}

// The caller holds clipboard.lock; after this every handle on the list is gone from the handle
// table.
void FreeOwnedLocked(Clipboard& clipboard) {
  for (HGLOBAL block : clipboard.owned) handles::Remove(reinterpret_cast<uintptr_t>(block));
  clipboard.owned.clear();
}

// GlobalAlloc zero-fills, so the copy fills the whole block; a zero size or failed allocation
// gives null and nothing is copied.
HGLOBAL BlockWith(const void* data, size_t bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block) std::memcpy(BlockOf(block)->bytes.data(), data, bytes);
  return block;
}

// The text in a block up to its terminator (or its end, never past it).
template <class Char>
std::basic_string<Char> TextIn(HGLOBAL data) {
  // The unit count rounds down, so a trailing odd byte is dropped. For example, 5 bytes read as
  // char16_t give 2 units, and "hi\0x" ends as "hi".
  auto block = BlockOf(data);
  if (!block) return {};
  const size_t units = block->bytes.size() / sizeof(Char);
  std::basic_string<Char> text(units, Char{});
  std::memcpy(text.data(), block->bytes.data(), units * sizeof(Char));
  size_t end = text.find(Char{});
  if (end != std::basic_string<Char>::npos) text.resize(end);
  return text;
}

}  // namespace

// The flags are ignored and every block is zero-filled; an allocation failure answers null instead
// of throwing.
HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  if (bytes == 0) return nullptr;
  auto block = std::make_shared<GlobalBlock>();
  try {
    block->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(handles::Add(block));
}

void* GlobalLock(HGLOBAL memory) {
  auto block = BlockOf(memory);
  if (!block) return nullptr;
  ++block->locks;
  return block->bytes.data();
}

// TRUE while other locks remain, FALSE on the last unlock or for an unknown or unlocked block. Two
// locks give TRUE, then FALSE.
BOOL GlobalUnlock(HGLOBAL memory) {
  auto block = BlockOf(memory);
  if (!block || block->locks == 0) return FALSE;
  return --block->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL memory) {
  auto block = BlockOf(memory);
  return block ? block->bytes.size() : 0;
}

// Null when the handle was found and removed, otherwise the handle itself.
HGLOBAL GlobalFree(HGLOBAL memory) {
  return handles::Remove(reinterpret_cast<uintptr_t>(memory)) ? nullptr : memory;
}

BOOL OpenClipboard(HWND) {
  Clipboard& clipboard = GetClipboard();
  std::lock_guard<std::mutex> guard(clipboard.lock);
  if (clipboard.heldElsewhere) return FALSE;
  // The holding thread may open again; any other thread fails until it closes.
  if (clipboard.open && clipboard.holder != std::this_thread::get_id()) return FALSE;
  clipboard.open = true;
  clipboard.holder = std::this_thread::get_id();
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& clipboard = GetClipboard();
  std::lock_guard<std::mutex> guard(clipboard.lock);
  if (!HeldByCaller(clipboard)) return FALSE;
  // Handles returned by GetClipboardData stop being valid here.
  FreeOwnedLocked(clipboard);
  clipboard.open = false;
  return TRUE;
}

// The ownership check drops the mutex before the backend call, and emptying means setting the
// backend text to an empty string.
BOOL EmptyClipboard() {
  {
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (!HeldByCaller(clipboard)) return FALSE;
  }
  backend::GetBackend().SetClipboardText(std::string());
  return TRUE;
}

// The text is read from the block before taking the mutex. An unknown format returns null without
// recording the block.
HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::string utf8;
  if (format == CF_TEXT || format == CF_OEMTEXT) {
    utf8 = TextIn<char>(data);
  } else if (format == CF_UNICODETEXT) {
    utf8 = codepage::Utf16To8(TextIn<char16_t>(data));
  } else {
    return nullptr;
  }
  {
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (!HeldByCaller(clipboard) || !BlockOf(data)) return nullptr;
    clipboard.owned.push_back(data);
  }
  // The block is already on `owned`, so it is removed at close whether or not the backend accepted
  // the text.
  return backend::GetBackend().SetClipboardText(utf8) ? data : nullptr;
}

// Each call makes a new block, terminator included. For "hé" (3 UTF-8 bytes) CF_TEXT gives 4 bytes
// and CF_UNICODETEXT gives 6. Any other format gives null.
HANDLE GetClipboardData(UINT format) {
  {
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (!HeldByCaller(clipboard)) return nullptr;
  }
  std::string utf8;
  if (!backend::GetBackend().GetClipboardText(&utf8)) return nullptr;
  HGLOBAL block = nullptr;
  if (format == CF_TEXT || format == CF_OEMTEXT) {
    block = BlockWith(utf8.c_str(), utf8.size() + 1);
  } else if (format == CF_UNICODETEXT) {
    std::u16string wide = codepage::Utf8To16(utf8.c_str());
    block = BlockWith(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  }
  if (block) {
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    clipboard.owned.push_back(block);
  }
  return block;
}

// Does not need the clipboard open; all three text formats answer alike, from whether the backend
// has text.
BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_TEXT && format != CF_OEMTEXT && format != CF_UNICODETEXT) return FALSE;
  std::string utf8;
  return backend::GetBackend().GetClipboardText(&utf8) ? TRUE : FALSE;
}

namespace knobs {

void SetClipboardBusy(bool busy) {
  Clipboard& clipboard = GetClipboard();
  std::lock_guard<std::mutex> guard(clipboard.lock);
  clipboard.heldElsewhere = busy;
}

}  // namespace knobs

}  // namespace win32
