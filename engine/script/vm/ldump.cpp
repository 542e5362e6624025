// The precompiled chunk writer: the header, then the function tree, every
// value in this host's (little-endian) order.
#include <cstring>

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lundump.h"

namespace {

// Carries the writer and its data through the recursive dump. `failed` is only ever set, never
// cleared, and luaU_dump reports it once at the end.
struct DumpState {
  lua_State* L;
  lua_Chunkwriter writer;
  void* data;
  bool strip;
  bool failed;  // a string too long for the format
};

// The writer's answer is not used: writers of this system answer 1 on success
// and 0 alike, as the chunk writers have always done.
void DumpBlock(DumpState* D, const void* b, size_t size) {
  // Zero-size blocks are never passed to the writer.
  if (size > 0) D->writer(D->L, b, size, D->data);
}

void DumpByte(DumpState* D, int x) {
  unsigned char c = static_cast<unsigned char>(x);
  DumpBlock(D, &c, 1);
}

void DumpInt(DumpState* D, int x) {
  // Always four bytes, whatever the host's int size, to match the header's int byte.
  int32_t v = x;
  DumpBlock(D, &v, 4);
}

void DumpSize(DumpState* D, size_t x) {
  // Narrows to 32 bits; the string writers check lengths first so that a size is not silently cut.
  uint32_t v = static_cast<uint32_t>(x);
  DumpBlock(D, &v, 4);
}

void DumpNumber(DumpState* D, lua_Number x) {
  double v = x;
  DumpBlock(D, &v, 8);
}

void DumpString(DumpState* D, const TString* s) {
  if (s == NULL) {
    DumpSize(D, 0);
    return;
  }
  // The empty string is written as size 1 and a NULL string as size 0, which keeps the two apart
  // for the reader.
  size_t size = s->tsv.len + 1;  // with the terminating zero
  // An oversized string marks the dump failed and is written as if absent, so the rest of the
  // stream keeps its layout.
  if (size > 0xFFFFFFFFu) {
    D->failed = true;
    DumpSize(D, 0);
    return;
  }
  DumpSize(D, size);
  DumpBlock(D, getstr(s), size);
}

void DumpWideString(DumpState* D, const TString* s) {
  size_t size = s->tsv.len + 1;
  if (size > 0xFFFFFFFFu) {
    D->failed = true;
    DumpSize(D, 0);
    return;
  }
  DumpSize(D, size);
  // The size counts characters with the terminator, but the body has that many lua_WChar units;
  // for example, len 3 writes size 4, then 4 * sizeof(lua_WChar) bytes.
  DumpBlock(D, getwstr(s), size * sizeof(lua_WChar));
}

void DumpFunction(DumpState* D, const Proto* f, const TString* parentSource);

void DumpConstants(DumpState* D, const Proto* f) {
  DumpInt(D, f->sizek);
  for (int i = 0; i < f->sizek; i++) {
    const TObject* o = &f->k[i];
    DumpByte(D, ttype(o));
    switch (ttype(o)) {
      case LUA_TNUMBER: DumpNumber(D, nvalue(o)); break;
      case LUA_TSTRING: DumpString(D, tsvalue(o)); break;
      case LUA_TWSTRING: DumpWideString(D, tsvalue(o)); break;
      default: break;  // nil has no value
    }
  }
  DumpInt(D, f->sizep);
  // Nested prototypes follow the constants and receive this function's source, so they can omit it
  // when it is shared.
  for (int i = 0; i < f->sizep; i++) DumpFunction(D, f->p[i], f->source);
}

void DumpDebug(DumpState* D, const Proto* f) {
  // Stripping keeps the layout: one zero count each for line info, locals and upvalue names.
  if (D->strip) {
    DumpInt(D, 0);
    DumpInt(D, 0);
    DumpInt(D, 0);
    return;
  }
  DumpInt(D, f->sizelineinfo);
  for (int i = 0; i < f->sizelineinfo; i++) DumpInt(D, f->lineinfo[i]);
  DumpInt(D, f->sizelocvars);
  for (int i = 0; i < f->sizelocvars; i++) {
    DumpString(D, f->locvars[i].varname);
    DumpInt(D, f->locvars[i].startpc);
    DumpInt(D, f->locvars[i].endpc);
  }
  DumpInt(D, f->sizeupvalues);
  for (int i = 0; i < f->sizeupvalues; i++) DumpString(D, f->upvalues[i]);
}

void DumpFunction(DumpState* D, const Proto* f, const TString* parentSource) {
  // A child whose source equals its parent's writes size 0. The top function gets NULL as
  // parentSource, so its own source is written unless it is itself NULL.
  DumpString(D, (f->source == parentSource) ? NULL : f->source);
  DumpInt(D, f->lineDefined);
  DumpByte(D, f->nups);
  DumpByte(D, f->numparams);
  DumpByte(D, f->is_vararg);
  DumpByte(D, f->maxstacksize);
  // The reader must follow this order: fixed fields, debug data, constants with nested functions,
  // then code.
  DumpDebug(D, f);
  DumpConstants(D, f);
  DumpInt(D, f->sizecode);
  // Each instruction is written as four raw bytes in host order.
  for (int i = 0; i < f->sizecode; i++) DumpBlock(D, &f->code[i], 4);
}

void DumpHeader(DumpState* D) {
  DumpBlock(D, LUA_SIGNATURE, strlen(LUA_SIGNATURE));
  DumpByte(D, VERSION);
  DumpByte(D, 1);  // little-endian
  DumpByte(D, 4);  // int
  DumpByte(D, 4);  // size
  DumpByte(D, 4);  // instruction
  DumpByte(D, SIZE_OP);
  DumpByte(D, SIZE_A);
  DumpByte(D, SIZE_B);
  DumpByte(D, SIZE_C);
  DumpByte(D, 8);  // number
  DumpNumber(D, TEST_NUMBER);
}

}  // namespace

int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data, int strip) {
  DumpState D{L, w, data, strip != 0, false};
  DumpHeader(&D);
  DumpFunction(&D, f, NULL);
  // Answers 1 when a string was too long for the format, else 0; the writer's results play no
  // part.
  return D.failed ? 1 : 0;
}
