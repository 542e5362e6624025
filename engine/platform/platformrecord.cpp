/*
 * Captures the system time at construction as the record's time base, from which GetTimer counts.
 * Texture data is made through a maker that another layer registers, and the answer is null when
 * none is set.
 */
#include "engine/platform/platformrecord.h"

#include "oslayer/win32/clock.h"

namespace {

std::function<TTextureData*()> gTextureDataMaker;

}  // namespace

TPlatformRecord::TPlatformRecord() : timeBase(static_cast<int>(win32::timeGetTime())) {}

TTextureData* TPlatformRecord::CreateTextureData() const { return gTextureDataMaker ? gTextureDataMaker() : nullptr; }

void TPlatformRecord::SetTextureDataMaker(std::function<TTextureData*()> maker) { gTextureDataMaker = std::move(maker); }
