/*
 * Turns the text of an input script into InputSteps and plays them against the backend on virtual
 * time. ParseInputScript reads line by line, skips blanks and comments, hands each line to
 * ParseLine to pick the verb and check its words, and stops at the first bad line with a numbered
 * complaint; an exit step is appended when the last step is not one. InputScriptPlayer then walks
 * the steps in order: wait steps push its due time forward, and every other step due by the time
 * Advance is given goes to Deliver, which turns it into backend calls. Key names go through
 * VirtualKeyFromName, shared by key steps and callers outside.
 */
#include "oslayer/backend/inputscript.h"

#include <csignal>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "oslayer/win32/clipboard.h"
#include "oslayer/win32/codepage.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"

namespace backend {
namespace {

using Kind = InputStep::Kind;
using namespace win32;

// Lowers ASCII letters byte by byte; the cast keeps bytes above 127 out of tolower's undefined
// range.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal integer, within the range a coordinate or a wait needs.
bool ParseNumber(const std::string& word, int* out) {
  // At most 9 characters, so atoi cannot overflow an int: the largest is 999999999. A lone "-" or
  // a leading "+" is refused.
  if (word.empty() || word.size() > 9) return false;
  size_t start = word[0] == '-' ? 1 : 0;
  if (start == word.size()) return false;
  for (size_t i = start; i < word.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  }
  *out = std::atoi(word.c_str());
  return true;
}

// A shot lands in the frames folder under a plain file name of its own.
bool IsPlainPngName(const std::string& name) {
  // Needs at least one character before ".png" (case does not matter), no leading dot and no path
  // separators, so the shot stays a file directly in the frames folder.
  if (name.size() <= 4 || Lower(name.substr(name.size() - 4)) != ".png") return false;
  if (name[0] == '.') return false;
  for (char c : name) {
    if (c == '/' || c == '\\') return false;
  }
  return true;
}

// Splits on '+' from the left: every part before the last must be a modifier, so "Ctrl+Shift+S"
// gives modifiers control then shift and the key S. A '+' at the start or end stops the split and
// the whole rest goes to VirtualKeyFromName, so "Alt+" finds no key and fails.
bool ParseKey(const std::string& spec, InputStep* step) {
  std::string rest = spec;
  for (;;) {
    size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    std::string modifier = Lower(rest.substr(0, plus));
    if (modifier == "alt") {
      step->modifiers.push_back(VK_MENU);
    } else if (modifier == "ctrl" || modifier == "control") {
      step->modifiers.push_back(VK_CONTROL);
    } else if (modifier == "shift") {
      step->modifiers.push_back(VK_SHIFT);
    } else {
      return false;
    }
    rest = rest.substr(plus + 1);
  }
  step->key = VirtualKeyFromName(rest, &step->extended);
  return step->key != 0;
}

// What one line asks for; an empty answer is a step, else the complaint.
std::string ParseLine(const std::string& line, InputStep* step) {
  // The verb is the first word, lowered; the other words are split on whitespace for the verbs
  // that take numbers or names.
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  verb = Lower(verb);
  std::vector<std::string> args;
  for (std::string word; words >> word;) args.push_back(word);
  // Wants exactly count words and parses them into x then y; extra or missing words fail.
  auto numbers = [&](size_t count) {
    if (args.size() != count) return false;
    if (count > 0 && !ParseNumber(args[0], &step->x)) return false;
    if (count > 1 && !ParseNumber(args[1], &step->y)) return false;
    return true;
  };
  struct Point {
    const char* verb;
    Kind kind;
  };
  // The five point verbs share one form: two whole numbers, X and Y.
  for (const Point& p : {Point{"move", Kind::kMove}, Point{"click", Kind::kClick}, Point{"rclick", Kind::kRightClick},
                         Point{"down", Kind::kDown}, Point{"up", Kind::kUp}}) {
    if (verb != p.verb) continue;
    step->kind = p.kind;
    return numbers(2) ? "" : verb + " wants two whole numbers, X and Y";
  }
  if (verb == "wait") {
    step->kind = Kind::kWait;
    // A negative wait is refused as well as a bad number.
    return numbers(1) && step->x >= 0 ? "" : "wait wants a number of milliseconds";
  }
  if (verb == "wheel") {
    step->kind = Kind::kWheel;
    return numbers(1) ? "" : "wheel wants a number of notches";
  }
  if (verb == "key") {
    step->kind = Kind::kKey;
    if (args.size() == 1 && ParseKey(args[0], step)) return "";
    return args.size() == 1 ? "unknown key: " + args[0] : "key wants one key name";
  }
  if (verb == "text") {
    step->kind = Kind::kText;
    // Text is taken from the raw line to keep its spacing and case: past the leading blanks, past
    // the verb, past the blanks after it. For "  text  Hi there" that is "Hi there"; with nothing
    // after the verb it is npos and the step is refused.
    size_t at = line.find_first_not_of(" \t", line.find_first_of(" \t", line.find_first_not_of(" \t")));
    step->text = at == std::string::npos ? std::u16string() : codepage::Utf8To16(line.substr(at).c_str());
    return step->text.empty() ? "text wants the characters to type" : "";
  }
  if (verb == "focus") {
    step->kind = Kind::kFocus;
    if (args.size() == 1 && (Lower(args[0]) == "on" || Lower(args[0]) == "off")) {
      // Focus keeps its answer in x, 1 for on and 0 for off.
      step->x = Lower(args[0]) == "on" ? 1 : 0;
      return "";
    }
    return "focus wants on or off";
  }
  if (verb == "shot") {
    step->kind = Kind::kShot;
    if (args.size() == 1 && IsPlainPngName(args[0])) {
      step->file = args[0];
      return "";
    }
    return "shot wants a plain file name ending in .png";
  }
  // Takes no words after it.
  if (verb == "kill") {
    step->kind = Kind::kKill;
    return args.empty() ? "" : "kill takes nothing after it";
  }
  if (verb == "close" || verb == "exit") {
    step->kind = verb == "close" ? Kind::kClose : Kind::kExit;
    return args.empty() ? "" : verb + " takes nothing after it";
  }
  return "unknown command: " + verb;
}

}  // namespace

// A single letter or digit maps to its upper-case character, which is its virtual key code; "f"
// plus one or two digits from 1 to 24 maps from VK_F1, so F4 is VK_F1 + 3. Other 2- or 3-letter
// names starting with f return 0 without looking at the table.
int VirtualKeyFromName(const std::string& name, bool* extended) {
  *extended = false;
  std::string key = Lower(name);
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return std::toupper(static_cast<unsigned char>(key[0]));
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int number = 0;
    if (ParseNumber(key.substr(1), &number) && number >= 1 && number <= 24) return VK_F1 + number - 1;
    return 0;
  }
  struct Named {
    const char* name;
    int key;
    bool extended;
  };
  // Names for the keys of the cursor block carry the extended flag; the modifier names let a
  // modifier be pressed as a key on its own.
  static const Named kNames[] = {
      {"escape", VK_ESCAPE, false},   {"esc", VK_ESCAPE, false},      {"return", VK_RETURN, false},
      {"enter", VK_RETURN, false},    {"space", VK_SPACE, false},     {"tab", VK_TAB, false},
      {"backspace", VK_BACK, false},  {"delete", VK_DELETE, true},    {"insert", VK_INSERT, true},
      {"home", VK_HOME, true},        {"end", VK_END, true},          {"pageup", VK_PRIOR, true},
      {"pagedown", VK_NEXT, true},    {"left", VK_LEFT, true},        {"right", VK_RIGHT, true},
      {"up", VK_UP, true},            {"down", VK_DOWN, true},        {"shift", VK_SHIFT, false},
      {"ctrl", VK_CONTROL, false},    {"control", VK_CONTROL, false}, {"alt", VK_MENU, false},
      {"pause", VK_PAUSE, false},
  };
  for (const Named& n : kNames) {
    if (key == n.name) {
      *extended = n.extended;
      return n.key;
    }
  }
  return 0;
}

// Clears steps first, so on failure the vector holds only what was read before the bad line.
bool ParseInputScript(const std::string& text, std::vector<InputStep>* steps, std::string* error) {
  steps->clear();
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Every line is counted, skipped ones too, so complaints and step lines match the file's line
    // numbers.
    ++number;
    // Drops the carriage return of a CRLF file so it is not read as part of the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    InputStep step;
    step.line = number;
    std::string problem = ParseLine(line, &step);
    if (!problem.empty()) {
      *error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
    steps->push_back(std::move(step));
  }
  // An empty script, or one of only comments, becomes a single exit step.
  if (steps->empty() || steps->back().kind != Kind::kExit) {
    InputStep exit;
    // The added exit gets the line after the last one read.
    exit.line = number + 1;
    steps->push_back(exit);
  }
  return true;
}

// Ends the process at once with SIGKILL, which cannot be caught, so nothing more of the script or
// the program runs.
void InputTarget::Kill() { std::raise(SIGKILL); }

InputScriptPlayer::InputScriptPlayer(std::vector<InputStep> steps, std::string framesFolder)
    : mSteps(std::move(steps)), mFramesFolder(std::move(framesFolder)) {}

void InputScriptPlayer::Advance(InputTarget& backend, uint64_t nowMs) {
  // The first call fixes the timeline's start, so the first wait counts from the first Advance,
  // not from time zero.
  if (!mStarted) {
    mStarted = true;
    mDue = nowMs;
  }
  // A wait is consumed as soon as it is reached, moving mDue forward; the loop then stops until a
  // later call brings nowMs up to it. For "wait 100" then "click" with the first call at 5000, the
  // click goes out at the first call with nowMs of 5100 or more; steps with no wait between them
  // all go in the same call.
  while (mNext < mSteps.size() && nowMs >= mDue) {
    const InputStep& step = mSteps[mNext++];
    if (step.kind == Kind::kWait) {
      mDue += static_cast<uint64_t>(step.x);
      continue;
    }
    Deliver(backend, step);
  }
}

void InputScriptPlayer::Deliver(InputTarget& backend, const InputStep& step) {
  using Button = InputTarget::MouseButton;
  // A click is a move then a press and release at once at that point.
  auto click = [&](Button button) {
    backend.MoveMouse(step.x, step.y);
    backend.PressButton(button);
    backend.ReleaseButton(button);
  };
  switch (step.kind) {
    case Kind::kMove: backend.MoveMouse(step.x, step.y); break;
    case Kind::kClick: click(Button::kLeft); break;
    case Kind::kRightClick: click(Button::kRight); break;
    case Kind::kDown:
      // Down and up move first so the button event happens at the given point.
      backend.MoveMouse(step.x, step.y);
      backend.PressButton(Button::kLeft);
      break;
    case Kind::kUp:
      backend.MoveMouse(step.x, step.y);
      backend.ReleaseButton(Button::kLeft);
      break;
    case Kind::kWheel: backend.Wheel(step.x); break;
    case Kind::kKey:
      // Modifiers go down in the order written and come up in reverse, never marked extended, with
      // the key pressed and released between them.
      for (int modifier : step.modifiers) backend.KeyDown(modifier, false);
      backend.KeyDown(step.key, step.extended);
      backend.KeyUp(step.key, step.extended);
      for (auto it = step.modifiers.rbegin(); it != step.modifiers.rend(); ++it) backend.KeyUp(*it, false);
      break;
    case Kind::kText: backend.Type(step.text); break;
    case Kind::kFocus: backend.SetForeground(step.x != 0); break;
    case Kind::kShot: {
      // Joined with '/' unless no frames folder was given, in which case the bare name is used.
      std::string path = mFramesFolder.empty() ? step.file : mFramesFolder + "/" + step.file;
      if (!backend.SaveFramePng(path)) {
        // A frame that cannot be written is recorded and play goes on.
        mProblems.push_back("line " + std::to_string(step.line) + ": cannot write the frame to " + path);
      }
      break;
    }
    case Kind::kClose: backend.Close(); break;
    // Posts the quit message from the thread that plays the script.
    case Kind::kExit: PostQuitMessage(0); break;
    case Kind::kKill: backend.Kill(); break;
    // Waits are consumed in Advance and never reach this point.
    case Kind::kWait: break;
  }
}

}  // namespace backend
