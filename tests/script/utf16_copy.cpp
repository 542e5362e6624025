// utf16_copy IN OUT: writes the UTF-8 text of IN to OUT as UTF-16LE with a
// byte-order mark, so that the corpus also runs from 16-bit sources.
#include <cstdio>
#include <string>

namespace {

bool Decode(const std::string& in, size_t* i, unsigned long* cp) {
  unsigned char c = static_cast<unsigned char>(in[*i]);
  // The lead byte's high bits give the continuation count: 0xxxxxxx gives 0, 110 gives 1, 1110
  // gives 2, 11110 gives 3; any other lead byte fails.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // Fails when the sequence would run past the end; *i is left unchanged on every failure.
  if (extra < 0 || *i + extra >= in.size()) return false;
  // The mask keeps the lead byte's payload bits: for "é" (C3 A9), 0xC3 & 0x1F is 3, then (3 << 6)
  // | 0x29 gives 0xE9.
  unsigned long v = extra == 0 ? c : (c & (0x3F >> extra));
  for (int k = 1; k <= extra; k++) {
    unsigned char n = static_cast<unsigned char>(in[*i + k]);
    if ((n & 0xC0) != 0x80) return false;
    v = (v << 6) | (n & 0x3F);
  }
  *i += extra + 1;
  *cp = v;
  return true;
}

void PutUnit(std::string* out, unsigned long u) {
  // Low byte first, giving little-endian output.
  out->push_back(static_cast<char>(u & 0xFF));
  out->push_back(static_cast<char>((u >> 8) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: utf16_copy IN OUT\n");
    return 1;
  }
  FILE* f = fopen(argv[1], "rb");
  if (f == nullptr) return 1;
  std::string in;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), f)) > 0) in.append(block, n);
  fclose(f);
  std::string out;
  // The byte-order mark comes out as FF FE.
  PutUnit(&out, 0xFEFF);
  for (size_t i = 0; i < in.size();) {
    unsigned long cp;
    if (!Decode(in, &i, &cp)) {
      // Decode leaves i at the start of the bad sequence, so the reported offset points there.
      fprintf(stderr, "%s: not UTF-8 at byte %zu\n", argv[1], i);
      return 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // Splits into a surrogate pair: 0x1F600 becomes 0xF600, giving 0xD83D and 0xDE00.
      PutUnit(&out, 0xD800 + (cp >> 10));
      PutUnit(&out, 0xDC00 + (cp & 0x3FF));
    } else {
      PutUnit(&out, cp);
    }
  }
  FILE* o = fopen(argv[2], "wb");
  if (o == nullptr) return 1;
  bool ok = fwrite(out.data(), 1, out.size(), o) == out.size();
  // fclose runs even when the write fell short, and both must succeed.
  ok = fclose(o) == 0 && ok;
  return ok ? 0 : 1;
}
