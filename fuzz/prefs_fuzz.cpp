// The preferences file read at start-up, then every value looked up.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/platform/prefs/prefs.h"
#include "engine/platform/settings.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  SetConfig("encryptionkey", "FuzzKeyText");
  SetConfig("installkey", "/games/fuzz");
  fuzz::WriteFile("user/prefs.dat", data, size);
  // A damaged copy left by an earlier input is deleted, so each run starts without one.
  std::remove((fuzz::Root() + "/user/prefs.dat.damaged").c_str());
  TPrefs prefs(false);
  // Users run from -1 to GetUserCount(), one past each end, and the keys include the empty string.
  for (int user = -1; user <= prefs.GetUserCount(); ++user) {
    for (const char* key : {"curuser", "name", "k", "", "level"}) {
      prefs.GetString(key, "none", user);
      prefs.GetInt(key, 7, user);
      char buffer[16];
      prefs.GetData(key, buffer, sizeof(buffer), user);
      // The same lookup with a null buffer of size 0.
      prefs.GetData(key, nullptr, 0, user);
    }
  }
  return 0;
}
