/*
 * Keeps the files and problem notes of one generator run in memory, keyed by path, and gives each
 * named job its own random generator seeded from the run's seed and a hash of the job's name.
 */
#include "tools/mkcontent/output.h"

namespace mkcontent {

TRandom Output::RandomFor(const std::string& job) const {
  // FNV-1a of the job's name, mixed with the run's seed.
  uint32_t hash = 2166136261u;
  for (unsigned char c : job) hash = (hash ^ c) * 16777619u;
  const unsigned key[2] = {mSeed, hash};
  TRandom random;
  random.SeedByArray(key, 2);
  return random;
}

// Assigning into the map replaces any earlier file with the same path, so the last Add for a path
// wins.
void Output::Add(const std::string& path, std::string bytes) { mFiles[path] = std::move(bytes); }

void Output::AddPicture(const std::string& path, const Canvas& canvas) {
  std::string png = canvas.EncodePng();
  if (png.empty()) {
    Problem(path + ".png: the picture could not be encoded");
    return;
  }
  Add(path + ".png", std::move(png));
}

}  // namespace mkcontent
