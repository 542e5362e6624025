// Loading into a texture for the decoder benchmark, apart from the bare
// libraries' headers (libjpeg's TRUE and FALSE would clash with the
// platform stand-in's).
#pragma once

#include <memory>

// A headless display to make textures on: the backend, a main window, the
// platform record and the renderer with an 800x600 window display.
class TextureDisplay {
 public:
  TextureDisplay();
  ~TextureDisplay();
  TextureDisplay(const TextureDisplay&) = delete;
  TextureDisplay& operator=(const TextureDisplay&) = delete;
  bool IsUsable() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> mParts;
};

// Loads the picture file into a new texture, as the game loads one (the
// cache holds no other, so it is decoded, its surface made and the pixels
// uploaded), and lets it go; true when the texture had the expected width.
bool LoadIntoTexture(const char* name, int expectedWidth);
