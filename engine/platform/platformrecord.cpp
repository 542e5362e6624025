#include "engine/platform/platformrecord.h"

#include "oslayer/win32/clock.h"

TPlatformRecord::TPlatformRecord() : timeBase(static_cast<int>(win32::timeGetTime())) {}
