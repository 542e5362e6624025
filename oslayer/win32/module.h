// Modules: shared libraries by path (dlopen), their symbols, and the module
// path of the running program (/proc/self/exe).
//
// LoadLibraryA loads by absolute path only: a bare name or a relative path is
// looked for in the program's own folder (never climbing out of it with
// ".."), never along a search path, so a library planted in the working
// folder or LD_LIBRARY_PATH cannot stand in. "\" in names is taken as "/".
#pragma once

#include <string>

#include "oslayer/win32/types.h"

namespace win32 {

using FARPROC = void (*)();

HMODULE LoadLibraryA(const char* name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, const char* name);
// Null names the program itself; a name answers an already loaded library.
HMODULE GetModuleHandleA(const char* name);
// The path of the program (null or its own handle) or of a loaded library.
// Answers the length copied; a path that does not fit is cut to size - 1
// characters and the answer is `size`.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// The program's folder with a closing "/" (the module path cut after its
// last "/").
std::string GetProgramFolder();

}  // namespace win32
