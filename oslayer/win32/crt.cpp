/*
 * Windows C run-time calls built on POSIX ones. rand and srand form a per-thread linear
 * congruential generator. _access and _mkdir take Windows paths and modes. The time calls read the
 * shared clock, so virtual runs get virtual dates.
 */
#include "oslayer/win32/crt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/filestatus.h"

namespace win32 {
namespace {

thread_local uint32_t tRandState = 1;

}  // namespace

void srand(uint32_t seed) { tRandState = seed; }

int rand() {
  // From state 1: 1 * 214013 + 2531011 = 2745024, and shifting right by 16 gives 41, the first
  // value. The multiply wraps modulo 2^32 because the arithmetic is unsigned.
  tRandState = tRandState * 214013u + 2531011u;
  return static_cast<int>((tRandState >> 16) & 0x7FFF);
}

using filestatus::NativePath;

int _access(const char* path, int mode) {
  // Any bit other than 2 and 4 is refused, so mode 1 fails with EINVAL.
  if (path == nullptr || (mode & ~6) != 0) {
    errno = EINVAL;
    return -1;
  }
  const int wanted = mode == 0 ? F_OK : ((mode & 4) ? R_OK : 0) | ((mode & 2) ? W_OK : 0);
  return access(NativePath(path).c_str(), wanted) == 0 ? 0 : -1;
}

int _mkdir(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return mkdir(NativePath(path).c_str(), 0755) == 0 ? 0 : -1;
}

int _fileno(FILE* stream) { return stream != nullptr ? fileno(stream) : -1; }

int _commit(int descriptor) { return fsync(descriptor) == 0 ? 0 : -1; }

time_t _time64(time_t* out) {
  const time_t now = static_cast<time_t>(clock::CalendarSeconds());
  if (out != nullptr) *out = now;
  return now;
}

int ctime_s(char* buffer, size_t size, const time_t* time) {
  constexpr size_t kTextSize = 26;
  // 26 bytes hold asctime's 24 characters, the newline and the terminator.
  if (buffer == nullptr || time == nullptr || size < kTextSize) return EINVAL;
  struct tm local;
  const bool zoned = clock::IsVirtual() ? gmtime_r(time, &local) != nullptr : localtime_r(time, &local) != nullptr;
  if (!zoned || asctime_r(&local, buffer) == nullptr) {
    buffer[0] = '\0';
    return EINVAL;
  }
  return 0;
}

}  // namespace win32
