// The parts of the C run-time library whose exact behaviour the engine relies
// on, or that the standard C library lacks. rand/srand are the classic
// Windows run-time generator, so that seeds and shuffles come out the same on
// every machine. The state is per thread and starts at 1, as there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace win32 {

// RAND_MAX of that run-time library (the C library's own RAND_MAX is a macro
// with another value).
inline constexpr int CRT_RAND_MAX = 32767;

void srand(uint32_t seed);
// 0..CRT_RAND_MAX: state = state * 214013 + 2531011, result bits 16..30.
int rand();

// Access to a file or folder: `mode` 0 (it exists), 2 (writable), 4
// (readable) or 6 (both); 0 when allowed, -1 when not. "\" counts as "/".
int _access(const char* path, int mode);
// Makes one folder; 0, or -1 when it exists already or cannot be made.
int _mkdir(const char* path);

// The descriptor under a stream, and the flush of everything written to it
// down to the disk (FlushFileBuffers under it): a save is whole on the disk
// before it replaces the old file. 0, or -1 on failure.
int _fileno(FILE* stream);
int _commit(int descriptor);

// The calendar time in seconds since 1970 (what `time` answers on Windows),
// from the one clock (clock::CalendarSeconds): under the virtual clock it
// starts at a fixed date and moves with virtual time. Also stored in `*out`
// when `out` is not null.
time_t _time64(time_t* out);

// ctime's text for `time` in local time ("Wed Jun 30 21:49:08 1993\n") into
// `buffer` (26 bytes at least); 0, or an error number. Unlike ctime it keeps
// no shared buffer, so threads may log at once. Under the virtual clock the
// local time zone is UTC, so a virtual run's texts are the same everywhere.
int ctime_s(char* buffer, size_t size, const time_t* time);

}  // namespace win32
