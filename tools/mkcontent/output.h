// What one run of the generator makes: files by their path below the output
// folder, in the order they were made. Nothing touches the disk until the
// whole set is made, so a failure leaves no half-written catalogue.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/platform/random.h"
#include "tools/mkcontent/canvas.h"

namespace mkcontent {

class Output {
 public:
  explicit Output(unsigned seed) : mSeed(seed) {}
  unsigned Seed() const { return mSeed; }
  // A generator of its own for each named job, so adding one job leaves the
  // others' results alone.
  TRandom RandomFor(const std::string& job) const;

  void Add(const std::string& path, std::string bytes);
  // The picture as "path.png"; false (and a problem noted) when it cannot be encoded.
  void AddPicture(const std::string& path, const Canvas& canvas);
  void Problem(const std::string& text) { mProblems.push_back(text); }

  const std::map<std::string, std::string>& Files() const { return mFiles; }
  const std::vector<std::string>& Problems() const { return mProblems; }

 private:
  unsigned mSeed;
  std::map<std::string, std::string> mFiles;
  std::vector<std::string> mProblems;
};

// The jobs, one file each.
void MakeInterface(Output* out);   // cursors, buttons, panels, HUD, digits, price tags
void MakeScenes(Output* out);      // rooms and their items, the item atlases
void MakeSceneInterface(Output* out);  // the scene's hint magnifier, minigame highlights, menu board
void MakeWorld(Output* out);       // the map, title screens, characters, storyboard
void MakeSounds(Output* out);      // effects, voices, music, ambience
void MakeFonts(Output* out);       // the vector fonts the screens name

}  // namespace mkcontent
