// Buffered input streams and the scratch character buffer.
#pragma once

#include "engine/script/vm/llimits.h"

#define EOZ (-1)  // end of stream

struct Zio {
  size_t n;          // bytes still unread in the current block
  const char* p;     // current position in the block
  lua_Chunkreader reader;
  void* data;        // handed to the reader
  const char* name;
  int wide;          // 1 when the source text is UTF-16LE
  // A byte pair looked at across a block boundary is held here, and the
  // rest of the next block continues after it.
  char hold[2];
  const char* pendp;
  size_t pendn;
};
typedef struct Zio ZIO;

#define char2int(c) cast(int, cast(unsigned char, (c)))
#define zgetc(z) (((z)->n--) > 0 ? char2int(*(z)->p++) : luaZ_fill(z))
#define zname(z) ((z)->name)

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name);
size_t luaZ_read(ZIO* z, void* b, size_t n);  // read next n bytes; answers the count missing
int luaZ_lookahead(ZIO* z);
int luaZ_lookahead16(ZIO* z);
int luaZ_fill(ZIO* z);

struct Mbuffer {
  char* buffer;
  size_t size;
};

#define luaZ_initbuffer(L, buff) ((buff)->buffer = NULL, (buff)->size = 0)
#define luaZ_sizebuffer(buff) ((buff)->size)
#define luaZ_buffer(buff) ((buff)->buffer)
#define luaZ_resizebuffer(L, buff, sz) \
  (luaM_reallocvector(L, (buff)->buffer, (buff)->size, sz, char), (buff)->size = sz)
#define luaZ_freebuffer(L, buff) luaZ_resizebuffer(L, buff, 0)

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n);
