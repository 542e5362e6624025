/*
 * Keeps one process-wide map from extension to builder and picks a builder for a sound name: first
 * by the name's own extension, then by probing, in the map's key order, for a file named with each
 * registered extension.
 */
#include "engine/sound/sounddatasource.h"

#include <map>

#include "engine/platform/files/filemap.h"

namespace {

std::map<TStr, TSoundDataSourceBuilder*>& Builders() {
  static std::map<TStr, TSoundDataSourceBuilder*> builders;
  return builders;
}

}  // namespace

void RegisterSoundDataSourceBuilder(TStr extension, TSoundDataSourceBuilder* builder) {
  Builders()[extension] = builder;
}

void UnregisterSoundDataSourceBuilder(TStr extension) { Builders().erase(extension); }

TSoundDataSourcePtr CreateSoundDataSource(TStr name, bool streamed) {
  // Only the text after the last dot is the key, so "a.b.ogg" looks up "ogg"; a name without a dot
  // goes straight to the probe.
  const int dot = name.FindChar('.', TStr::kBackwards);
  if (dot >= 0) {
    auto it = Builders().find(name.SubStr(dot + 1));
    if (it != Builders().end()) return it->second->Build(name, streamed);
  }
  // The builder gets the name as asked; it adds its own extension.
  for (const auto& [extension, builder] : Builders()) {
    if (FileExists(name + "." + extension)) return builder->Build(name, streamed);
  }
  return TSoundDataSourcePtr();
}
