/*
 * Resolves a map name to a shared asset: backslashes become forward slashes, the part from '?' on
 * is kept as parameters, the file is probed with standard extensions, and its extension picks a
 * registered loader. The loader's key is looked up in the platform cache first, and a cached asset
 * of the loader's kind is reused; otherwise the loader loads the file. The result is entered in
 * the cache, which holds it weakly, and in the map, which holds it strongly.
 */
#include "engine/platform/assetmap.h"

#include <cstdlib>

#include "engine/platform/assetmanager.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"

namespace {

std::map<TStr, TAssetLoader>& Loaders() {
  // Built on first use rather than at static initialisation, and shared by every map.
  static std::map<TStr, TAssetLoader> loaders;
  return loaders;
}

TStr ForwardSlashes(TStr name) {
  name.Replace("\\", "/", TStr::kReplaceAll);
  return name;
}

// The file as named, else with the first standard extension that exists.
bool FindAssetFile(TStr* file) {
  if (FileExists(*file)) return true;
  // Probe order settles ties: with images/a.png and images/a.xml both present, "images/a" becomes
  // "images/a.xml".
  for (const char* extension : {".xml", ".anm", ".jpg", ".png", ".spx", ".ogg", ".mesh", ".lua"}) {
    TStr candidate = *file + extension;
    if (FileExists(candidate)) {
      *file = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

void RegisterAssetLoader(TStr extension, const TAssetLoader& loader) { Loaders()[extension] = loader; }

void UnregisterAssetLoader(TStr extension) { Loaders().erase(extension); }

TStr MakeAssetKey(TStr name, TStr parameters) {
  int group = 0;
  int at = parameters.Find("group=");
  // 6 is the length of "group=", so atoi reads the digits after it and stops at the first
  // non-digit; "?group=2" gives 2.
  if (at >= 0) group = std::atoi(parameters.CStr() + at + 6);
  return TStr::Format("%s;%d;%d", name.CStr(), 0, group);
}

void TAssetMap::AddAsset(TStr name, const TAssetPtr& given, bool quiet) {
  TStr mapName = ForwardSlashes(name);
  if (given) {
    mAssets[mapName] = given;
    return;
  }
  int question = mapName.FindChar('?');
  TStr file = question >= 0 ? mapName.SubStr(0, question) : mapName;
  TStr parameters = question >= 0 ? mapName.SubStr(question) : TStr();
  if (!FindAssetFile(&file)) {
    if (!quiet)
      LogPrintf("TAssetMap::AddAsset: Failed to find asset %s with any standard extension (jpg/png/anm/xml/ogg/mesh)",
                mapName.CStr());
    return;
  }
  // The extension follows the last dot of the file found, so "sounds/ding.ogg" gives "ogg". The
  // lookup matches case exactly, so "PNG" finds no loader and the load fails.
  int dot = file.FindChar('.', TStr::kBackwards);
  TStr extension = dot >= 0 ? file.SubStr(dot + 1) : TStr();
  TStr fileName = file + parameters;
  TAssetPtr asset;
  TStr key;
  auto loader = Loaders().find(extension);
  if (loader != Loaders().end()) {
    // Without makeKey the map name, parameters included, is the cache key.
    key = loader->second.makeKey ? loader->second.makeKey(mapName, parameters) : mapName;
    TAssetManager* cache = GetAssetManager();
    TAssetPtr cached = cache ? cache->Find(key) : TAssetPtr();
    // An asset of another kind under this key is ignored and reloaded. Add below then overwrites
    // its cache entry.
    if (cached && cached->IsKindOf(loader->second.kind)) asset = cached;
    else if (loader->second.load) asset = loader->second.load(fileName);
  }
  if (!asset) {
    if (!quiet) LogPrintf("TAssetMap::AddAsset: Error loading %s", fileName.CStr());
    return;
  }
  if (TAssetManager* cache = GetAssetManager()) cache->Add(key, asset);
  mAssets[mapName] = asset;
}

// operator[] enters an absent name with an empty pointer, so asking grows the map while still
// answering false.
bool TAssetMap::HasAsset(TStr name) { return static_cast<bool>(mAssets[ForwardSlashes(name)]); }

TAssetPtr TAssetMap::GetAsset(TStr name) const {
  auto it = mAssets.find(ForwardSlashes(name));
  return it == mAssets.end() ? TAssetPtr() : it->second;
}

TAssetPtr TAssetMap::GetTextureAsset(TStr name) {
  TStr mapName = ForwardSlashes(name);
  if (TAssetPtr held = GetAsset(mapName)) return held;
  // A name entered empty by HasAsset is treated like an absent one, so it loads here too.
  if (autoLoad) {
    AddAsset(mapName, TAssetPtr(), false);
    if (TAssetPtr held = GetAsset(mapName)) return held;
  }
  LogPrintf("Texture asset not found: %s (auto load set to %s)", mapName.CStr(), autoLoad ? "true" : "false");
  return TAssetPtr();
}
