/*
 * Cursor handles and the shape shown on screen. Standard cursors are handle objects holding their
 * IDC number; each id is loaded once and cached under a lock. Custom cursors are icon handles read
 * through GetIconImage. SetCursor records the handle in the shared user state and turns it into a
 * backend cursor image only when it differs from the one already set.
 */
#include "oslayer/win32/cursor.h"

#include <map>

#include "oslayer/backend/backend.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/handles.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

namespace {

// A standard cursor: the backend draws its own shape for the id.
class StandardCursor : public HandleObject {
 public:
  explicit StandardCursor(int id) : mId(id) {}
  int mId;
};

bool IsStandardId(uintptr_t id) {
  // Together the two ranges hold every IDC_* value that cursor.h names, plus a few numbers it does
  // not name.
  return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

backend::CursorImage ShapeOf(HCURSOR cursor) {
  backend::CursorImage image;
  if (cursor == nullptr) {
    image.kind = backend::CursorImage::Kind::kNone;
    return image;
  }
  if (auto standard = handles::GetAs<StandardCursor>(cursor)) {
    image.standardId = standard->mId;
    return image;
  }
  IconImage icon;
  if (GetIconImage(cursor, &icon) && icon.width > 0 && icon.height > 0) {
    image.kind = backend::CursorImage::Kind::kCustom;
    image.width = icon.width;
    image.height = icon.height;
    image.hotX = icon.hotX;
    image.hotY = icon.hotY;
    image.argb = std::move(icon.argb);
    return image;
  }
  // Reached by handles that are neither standard cursors nor readable icons, and by icons with no
  // area.
  image.kind = backend::CursorImage::Kind::kNone;  // a dead handle shows nothing
  return image;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  if (instance != nullptr || !IS_INTRESOURCE(name)) return nullptr;
  const uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (!IsStandardId(id)) return nullptr;
  static std::mutex lock;
  static std::map<uintptr_t, HCURSOR> loaded;
  std::lock_guard<std::mutex> guard(lock);
  HCURSOR& cursor = loaded[id];
  // A cached handle is replaced once the handle table no longer holds it, so the id still maps to
  // a live object.
  if (cursor == nullptr || !handles::Get(HandleValue(cursor))) {
    cursor = HandleFromValue<HCURSOR>(handles::Add(std::make_shared<StandardCursor>(static_cast<int>(id))));
  }
  return cursor;
}

HICON LoadIconA(HINSTANCE, const char*) { return nullptr; }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    previous = state.currentCursor;
    state.currentCursor = cursor;
  }
  // The backend is called after the lock is released, and not at all when the same handle is set
  // again.
  if (previous != cursor) backend::GetBackend().SetCursor(ShapeOf(cursor));
  return previous;
}

HCURSOR GetCursor() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.currentCursor;
}

}  // namespace win32
