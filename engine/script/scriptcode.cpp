/*
 * Compiles script files to binary chunks and shares them through the asset cache. On a cache miss,
 * Get opens a temporary state, sets its LUA_PATH, loads the file and dumps the main function.
 * ScriptDumpWriter appends each piece of the dump to a growing block, which is wrapped in a
 * TScriptCode. RegisterScriptCodeLoader makes Get the loader for "lua" assets, keyed by file name.
 */
#include "engine/script/scriptcode.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/platform/assetmanager.h"
#include "engine/platform/assetmap.h"
#include "engine/script/luautil.h"
#include "engine/script/vm/lauxlib.h"

namespace {

// The scratch state's search path when none is given.
constexpr const char* kDefaultScratchPath = "assets/?;../?;?";

// Compiles a file in the scratch state and dumps the main function.
boost::shared_ptr<TScriptCode> Compile(lua_State* state, TStr fileName, TStr* errorText) {
  // The message is turned into text now because the scratch state is closed right after.
  if (luaL_loadfile(state, fileName.CStr()) != 0) {
    if (errorText) *errorText = LuaDescribe(state, -1);
    return boost::shared_ptr<TScriptCode>();
  }
  TScriptDumpRecord record;
  int dumped = lua_dump(state, ScriptDumpWriter, &record);
  boost::shared_ptr<TScriptCode> code;
  // A dump that failed, overflowed or wrote nothing gives no code.
  if (dumped && !record.failed && record.length > 0) {
    code.reset(new TScriptCode(record.block, record.length));
  } else if (errorText) {
    *errorText = TStr::Format("cannot write the compiled chunk of %s", fileName.CStr());
  }
  // The record's block is freed on every path.
  std::free(record.block);
  return code;
}

}  // namespace

// The length is kept beside the bytes because a compiled chunk can hold zero bytes before its end.
TScriptCode::TScriptCode(const char* bytes, int length)
    : mCode(bytes, static_cast<unsigned>(length)), mLength(length) {}

boost::shared_ptr<TScriptCode> CastToScriptCode(const TAssetPtr& asset) {
  return AssetCast<TScriptCode>(asset.get());
}

boost::shared_ptr<TScriptCode> TScriptCode::Get(TStr fileName, TStr searchPath, TStr* errorText) {
  // An empty name gives null and leaves errorText untouched.
  if (fileName.IsEmpty()) return boost::shared_ptr<TScriptCode>();
  TAssetManager* cache = GetAssetManager();
  if (cache) {
    if (boost::shared_ptr<TScriptCode> cached = CastToScriptCode(cache->Find(fileName))) return cached;
  }
  lua_State* state = lua_open();
  if (state == nullptr) {
    if (errorText) *errorText = "not enough memory";
    return boost::shared_ptr<TScriptCode>();
  }
  if (searchPath.IsEmpty()) searchPath = kDefaultScratchPath;
  // Set as a value: a path is never spliced into source text.
  lua_pushstring(state, "LUA_PATH");
  LuaPushString(state, searchPath);
  lua_rawset(state, LUA_GLOBALSINDEX);
  boost::shared_ptr<TScriptCode> code = Compile(state, fileName, errorText);
  lua_close(state);
  // Only successful compiles are cached; a failing file is compiled again on each request.
  if (code && cache) cache->Add(fileName, code);
  return code;
}

int ScriptDumpWriter(lua_State*, const void* data, size_t size, void* recordPointer) {
  TScriptDumpRecord* record = static_cast<TScriptDumpRecord*>(recordPointer);
  if (record->failed || size == 0) return 1;
  // Keeps the total length within int: with length INT_MAX - 10, a piece of 11 bytes marks the
  // record failed.
  if (size > static_cast<size_t>(INT_MAX - record->length)) {
    record->failed = true;
    return 1;
  }
  size_t newLength = static_cast<size_t>(record->length) + size;
  // On failure realloc keeps the old block in the record, so Compile still frees it.
  char* block = static_cast<char*>(std::realloc(record->block, newLength));
  if (block == nullptr) {
    record->failed = true;
    return 1;
  }
  std::memcpy(block + record->length, data, size);
  record->block = block;
  record->length = static_cast<int>(newLength);
  return 1;
}

void RegisterScriptCodeLoader() {
  TAssetLoader loader;
  loader.kind = TScriptCode::ClassId();
  // The key is the file name itself; the second argument is ignored.
  loader.makeKey = [](TStr mapName, TStr) { return mapName; };
  // An empty search path makes Get use the default scratch path.
  loader.load = [](TStr fileName) -> TAssetPtr { return TScriptCode::Get(fileName, TStr(), nullptr); };
  RegisterAssetLoader("lua", loader);
}
