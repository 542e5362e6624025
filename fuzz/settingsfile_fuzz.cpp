// The settings file: its "settings" children become settings.
#include <cstdint>

#include "engine/platform/settings.h"
#include "engine/platform/settingsfile.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::MapInput("fuzz/settings.xml", data, size);
  LoadSettingsFile("fuzz/settings.xml");
  // Every loaded key is passed to IsEnabled, whose result is unused; ClearSettings runs before the
  // next input.
  for (const auto& [key, value] : GetSettings()) IsEnabled(key);
  ClearSettings();
  return 0;
}
