// Buffered input streams over a reader callback.
#include "engine/script/vm/lzio.h"

#include <cstring>

#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lstate.h"

// Answers the next byte and leaves n counting the bytes after it. A remainder held back by
// luaZ_lookahead16 is taken first; otherwise the reader supplies a new block, and a null or empty
// block ends the stream with n = 0.
int luaZ_fill(ZIO* z) {
  if (z->pendp != NULL) {  // continue with the rest of a held block
    z->p = z->pendp;
    z->n = z->pendn;
    z->pendp = NULL;
    z->pendn = 0;
    if (z->n > 0) {
      z->n--;
      return char2int(*(z->p++));
    }
  }
  size_t size;
  const char* buff = z->reader(NULL, z->data, &size);
  if (buff == NULL || size == 0) {
    z->n = 0;
    return EOZ;
  }
  // One byte is taken here, so a block of 5 bytes leaves n = 4.
  z->n = size - 1;
  z->p = buff;
  return char2int(*(z->p++));
}

// When the block is used up, luaZ_fill takes a byte, and n++ with p-- puts it back unread.
int luaZ_lookahead(ZIO* z) {
  if (z->n == 0) {
    int c = luaZ_fill(z);
    if (c == EOZ) return c;
    z->n++;
    z->p--;
  }
  return char2int(*z->p);
}

int luaZ_lookahead16(ZIO* z) {
  int b0 = luaZ_lookahead(z);
  if (b0 == EOZ) return EOZ;
  if (z->n >= 2) return b0 | (char2int(z->p[1]) << 8);
  // The pair straddles two blocks: keep both bytes in the hold buffer and
  // continue with the rest of the next block after them.
  size_t size;
  const char* buff = z->reader(NULL, z->data, &size);
  // If the second byte is missing, this answers EOZ, and the first byte stays unread in the block.
  if (buff == NULL || size == 0) return EOZ;
  z->hold[0] = *z->p;
  z->hold[1] = buff[0];
  z->p = z->hold;
  z->n = 2;
  z->pendp = buff + 1;
  z->pendn = size - 1;
  return b0 | (char2int(buff[0]) << 8);
}

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name) {
  z->reader = reader;
  z->data = data;
  z->name = name;
  z->n = 0;
  z->p = NULL;
  z->wide = 0;
  z->pendp = NULL;
  z->pendn = 0;
}

// Answers 0 when all n bytes arrive: asking for 10 bytes from blocks of 4 and 3 followed by the
// end answers 3.
size_t luaZ_read(ZIO* z, void* b, size_t n) {
  while (n) {
    if (luaZ_lookahead(z) == EOZ) return n;
    size_t m = (n <= z->n) ? n : z->n;
    memcpy(b, z->p, m);
    z->n -= m;
    z->p += m;
    b = cast(char*, b) + m;
    n -= m;
  }
  return 0;
}

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n) {
  if (n > buff->size) {
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    int oldtag = L->allocTag;
    // Growth runs under tag 1, so an allocator hook can tell scratch-buffer requests apart. The
    // old tag comes back on success, and also before any error is rethrown.
    L->allocTag = 1;
    try {
      luaZ_resizebuffer(L, buff, n);
    } catch (...) {
      L->allocTag = oldtag;
      throw;
    }
    L->allocTag = oldtag;
  }
  return buff->buffer;
}
