// Scripted input for a program run, shared by the drivers: one event a line, read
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
//   kill                   ends the process at once (SIGKILL), as a crash or a
//                          power cut would: nothing is saved or closed
//
// A script that ends without "exit" behaves as if one followed.
//
// The headless backend plays a script on the virtual clock; the SDL backend
// plays one in real time against its window, so the same file drives a run
// on a real display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oslayer/win32/input.h"

namespace backend {

struct InputStep {
  enum class Kind {
    kWait, kMove, kClick, kRightClick, kDown, kUp, kWheel, kKey, kText, kFocus, kShot, kClose, kExit, kKill
  };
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

// What a script acts on: a backend's way of feeding input to the windowing
// layer and of saving the frame it shows.
class InputTarget {
 public:
  using MouseButton = win32::input::MouseButton;
  virtual ~InputTarget() = default;
  virtual void MoveMouse(int x, int y) = 0;
  virtual void PressButton(MouseButton button) = 0;
  virtual void ReleaseButton(MouseButton button) = 0;
  virtual void Wheel(int notches) = 0;
  virtual void KeyDown(int virtualKey, bool extended) = 0;
  virtual void KeyUp(int virtualKey, bool extended) = 0;
  virtual void Type(const std::u16string& text) = 0;
  virtual void SetForeground(bool foreground) = 0;
  virtual void Close() = 0;
  // Ends the process without a word; a target may stand in for that.
  virtual void Kill();
  virtual bool SaveFramePng(const std::string& path) const = 0;
};

// Plays the steps as time passes: the first Advance starts the timeline;
// each call delivers every step that is due by then.
class InputScriptPlayer {
 public:
  InputScriptPlayer(std::vector<InputStep> steps, std::string framesFolder);

  void Advance(InputTarget& target, uint64_t nowMs);
  bool Finished() const { return mNext >= mSteps.size(); }
  // Shots that could not be written, one line each.
  const std::vector<std::string>& Problems() const { return mProblems; }

 private:
  void Deliver(InputTarget& target, const InputStep& step);

  std::vector<InputStep> mSteps;
  std::string mFramesFolder;
  size_t mNext = 0;
  bool mStarted = false;
  uint64_t mDue = 0;
  std::vector<std::string> mProblems;
};

}  // namespace backend
