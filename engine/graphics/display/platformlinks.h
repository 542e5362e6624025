// Internal to the display code: the platform's parts it reaches for, or null
// while no platform exists (tests run the display code without one). The
// window manager, a higher layer, is reached through its registered link
// (engine/platform/windowmanagerlink.h).
#pragma once

#include "engine/platform/platform.h"

inline TPlatformRecord* PlatformRecord() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetRecord() : nullptr;
}

inline TAssetManager* PlatformAssetManager() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetAssetManager() : nullptr;
}
