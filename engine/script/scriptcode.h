// TScriptCode: a script file compiled once, kept as an asset in the asset
// cache under its file name, so that running it again loads the precompiled
// bytes instead of compiling the source.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>

#include "engine/platform/asset.h"
#include "engine/platform/str.h"
#include "engine/script/vm/lua.h"

class TScriptCode : public TAsset {
  QX_CLASS(TScriptCode, TAsset)

 public:
  // Copies `length` bytes of a precompiled chunk.
  TScriptCode(const char* bytes, int length);

  // The chunk's bytes (binary, zero bytes included); shares the body.
  TStr GetCode() const { return mCode; }
  int GetLength() const { return mLength; }

  // The chunk of a script file: the cached one while someone holds it, else
  // compiled in a scratch state and cached. Empty for an empty name and when
  // the file does not compile (the compiler's message goes to *errorText).
  static boost::shared_ptr<TScriptCode> Get(TStr fileName, TStr searchPath, TStr* errorText);

 private:
  TStr mCode;
  int mLength;
};

boost::shared_ptr<TScriptCode> CastToScriptCode(const TAssetPtr& asset);

// The growing block that a dump is written into.
struct TScriptDumpRecord {
  int length = 0;
  char* block = nullptr;
  bool failed = false;  // the block could not grow; the chunk is incomplete
};

// The chunk writer: appends `size` bytes to the record's block.
int ScriptDumpWriter(lua_State* state, const void* data, size_t size, void* record);

// Registers the "lua" kind with the asset maps' loader registry: asset maps
// load script files as compiled chunks. Called once when the script layer
// starts; repeating it is harmless.
void RegisterScriptCodeLoader();
