#include "oslayer/win32/msgbox.h"

#include <string>

#include "oslayer/backend/backend.h"

namespace win32 {

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  // Windows' default caption is "Error".
  return backend::GetBackend().ShowMessageBox(text ? text : "", caption ? caption : "Error", type);
}

}  // namespace win32
