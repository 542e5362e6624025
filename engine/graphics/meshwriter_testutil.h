// Writes ".mesh" files field by field, for the tests and the fuzzers' seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meshtest {

class MeshWriter {
 public:
  MeshWriter& Magic(const char* magic = "TRIS") {
    mBytes.append(magic, 4);
    return *this;
  }
  MeshWriter& U16(unsigned v) {
    mBytes.push_back(static_cast<char>(v & 255));
    mBytes.push_back(static_cast<char>(v >> 8 & 255));
    return *this;
  }
  MeshWriter& Vertex(std::vector<int> values) {
    for (int v : values) U16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    return *this;
  }
  std::string Bytes() const { return mBytes; }

 private:
  std::string mBytes;
};

// Two triangles over four vertices, a unit square facing the viewer.
inline std::string Square() {
  MeshWriter w;
  w.Magic().U16(4).U16(2);
  w.Vertex({-1000, -1000, 0, 0, 0, -1000, 0, 0});
  w.Vertex({1000, -1000, 0, 0, 0, -1000, 1000, 0});
  w.Vertex({1000, 1000, 0, 0, 0, -1000, 1000, 1000});
  w.Vertex({-1000, 1000, 0, 0, 0, -1000, 0, 1000});
  w.U16(0).U16(1).U16(2).U16(0).U16(2).U16(3);
  return w.Bytes();
}

}  // namespace meshtest
