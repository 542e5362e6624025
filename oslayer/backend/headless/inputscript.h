// Scripted input for a headless run of the program: one event a line, read
// from the file QX_INPUT names, played on the virtual clock as the program
// waits. The vocabulary:
//
//   # a comment            (blank lines are skipped too)
//   wait MS                the lines after it are due MS milliseconds later
//   move X Y               the mouse to client pixel X, Y
//   click X Y / rclick X Y a left or right press and release there
//   down X Y / up X Y      the left button pressed or released there
//   wheel N                N notches, positive away from the user
//   key NAME               a key press: Escape, Return, F4, A, PageDown...,
//                          with modifiers as in Alt+Return or Ctrl+Shift+S
//   text UTF-8 TEXT        typed characters
//   focus on|off           the program gains or loses the foreground
//   shot NAME.png          the frame shown now, as a PNG in the frames folder
//   close                  closes the main window as a player would
//   exit                   posts the quit message, whatever the game shows
//
// A script that ends without "exit" behaves as if one followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

class HeadlessBackend;

struct InputStep {
  enum class Kind { kWait, kMove, kClick, kRightClick, kDown, kUp, kWheel, kKey, kText, kFocus, kShot, kClose, kExit };
  Kind kind = Kind::kExit;
  int x = 0;  // X, or the wait's milliseconds, the wheel's notches, focus 1 or 0
  int y = 0;
  int key = 0;  // a virtual key
  bool extended = false;
  std::vector<int> modifiers;  // held around the key, in order
  std::u16string text;
  std::string file;  // the shot's file name
  int line = 0;      // where it was written
};

// Reads a script; false, with "line N: what is wrong" in *error, when a line
// is not of the vocabulary. An "exit" is added when the script has none at
// its end.
bool ParseInputScript(const std::string& text, std::vector<InputStep>* steps, std::string* error);

// The virtual key a name stands for (case does not matter), 0 for none;
// *extended is set for the keys of the cursor block.
int VirtualKeyFromName(const std::string& name, bool* extended);

// Plays the steps as virtual time passes: the first Advance starts the
// timeline; each call delivers every step that is due by then.
class InputScriptPlayer {
 public:
  InputScriptPlayer(std::vector<InputStep> steps, std::string framesFolder);

  void Advance(HeadlessBackend& backend, uint64_t nowMs);
  bool Finished() const { return mNext >= mSteps.size(); }
  // Shots that could not be written, one line each.
  const std::vector<std::string>& Problems() const { return mProblems; }

 private:
  void Deliver(HeadlessBackend& backend, const InputStep& step);

  std::vector<InputStep> mSteps;
  std::string mFramesFolder;
  size_t mNext = 0;
  bool mStarted = false;
  uint64_t mDue = 0;
  std::vector<std::string> mProblems;
};

}  // namespace backend
