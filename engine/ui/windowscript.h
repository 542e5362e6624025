// TWindowScript: the script state that the window manager owns for building
// windows and running screens written as script coroutines. It binds the
// native functions that screen scripts call, keeps the registry of window
// types by name and the stack of windows being created (the last entry is
// the parent of the next window made), turns description tables into
// windows, hands messages to the screen coroutine and lets it wait for them,
// and runs the window library chunk "gScreenInit" that gives screen scripts
// their vocabulary.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/platform/str.h"
#include "engine/script/luabinding.h"
#include "engine/script/script.h"
#include "engine/ui/window.h"

class TLuaFunction;
class TLuaTable;
class TMessage;

// A movie played over the game window. Hosts are made by the factory that
// the movie support installs; without one no movie ever starts.
class TMovieHost {
 public:
  virtual ~TMovieHost() = default;
  // Starts playing; false when the movie cannot play.
  virtual bool Start(bool loop, bool setup, bool interactive) = 0;
  virtual bool IsPlaying() = 0;
  // Ends the movie; safe to call twice.
  virtual void Close() = 0;
};
// Makes the host of one movie (a file name relative to the assets folder).
using TMovieHostFactory = TMovieHost* (*)(TStr movieName);

class TWindowScript : public TScript {
 public:
  // What the coroutine waits in.
  static constexpr int kWaitStateFailed = 0;   // the last resume by a message failed
  static constexpr int kWaitStateNone = 1;     // it has never waited for a message
  static constexpr int kWaitStateMessage = 3;  // it waits for a message

  // Opens a new state when `state` is null; binds the script functions,
  // registers the engine's window types, creates the message metatable and
  // runs the library chunk.
  explicit TWindowScript(lua_State* state = nullptr);
  // Stops the movie and collects the state's garbage.
  ~TWindowScript() override;

  // Defines the script function `name`{...} that records the type in a
  // description, and stores the creator (replacing an earlier one). The name
  // reaches the script as a value, never as source text.
  void RegisterWindowType(TStr name, TWindowCreator creator);
  // The creator registered under the name, or null.
  TWindowCreator FindWindowType(TStr name) const;

  // The creation stack becomes just this modal (null: none left).
  void SetCurrentModal(TWindow* modal);
  void PushParent(TWindow* window);
  // The last entry of the creation stack, or null.
  TWindow* GetCurrentWindow() const { return mCreationStack.empty() ? nullptr : mCreationStack.back(); }
  const std::vector<TWindow*>& GetCreationStack() const { return mCreationStack; }

  // Adds a window made from a description under the current window,
  // initialises it from the description and makes it the current window.
  // False (and the window deleted) when the parent refused it.
  bool AddWindow(TWindow* window, TLuaTable* description);

  // Delivers a message (and a command function) to the screen coroutine:
  // waiting, it is resumed with them; running, they go into the script's
  // queues; suspended elsewhere, the command runs at once and the message is
  // dropped. Takes the message; the command stays the caller's.
  void QueueMessage(TMessage* message, TLuaFunction* command);

  // A closure called from native code while the coroutine waits for a
  // message is run by the coroutine as a command.
  bool DeliverClosure() override;

  // The global GetButtonName answers this name from now on (buttons set it
  // before their command runs).
  void SetButtonName(TStr name);

  // --- Movies --------------------------------------------------------------
  static void SetMovieHostFactory(TMovieHostFactory factory);
  // One movie at a time; false (and nothing kept) when the name is empty or
  // the movie does not start.
  bool StartMovie(TStr name, bool translate, bool allowInput);
  bool IsMoviePlaying() const;
  void StopMovie();
  // The main window is closing: an open movie stops and the coroutine
  // waiting on it is resumed with no values.
  void AbortMovie();

  bool GetTranslateLabels() const { return mTranslateLabels; }
  void SetTranslateLabels(bool on) { mTranslateLabels = on; }
  int GetWaitState() const { return mWaitState; }
  void SetWaitState(int state) { mWaitState = state; }

 private:
  // Pushes the message object of a message (the held one of a script's
  // posted message); the script owns what it is given.
  void PushMessageObject(TMessage* message);
  void BindFunctions();
  // Runs the library chunk.
  void RunLibrary();

  // --- Script functions that work on the stack themselves ---------------------
  int HandleGetMessage(lua_State* state);
  int GenericCreate(lua_State* state);
  int PostCreate(lua_State* state);
  int SetCommand(lua_State* state);
  int StripKeyFromLabel(lua_State* state);
  int FillRect(lua_State* state);
  int PostMessage(lua_State* state);
  int PostMessageToParent(lua_State* state);
  int CreateNamedMessage(lua_State* state);
  int CreateCloseMessage(lua_State* state);
  int GetString(lua_State* state);

  // --- Script functions by value ----------------------------------------------
  TStr GetLabel(TStr name);
  void RegisterHotkey(TStr key, TStr button);
  void SetLabel(TStr name, TStr text);
  void SetBitmap(TStr name, TStr image, float scale);
  void SetPosition(TStr name, int x, int y);
  void SetWindowName(TStr name);
  void DoSelectLayer(int layer);
  bool EnableWindow(TStr name, bool enable);
  bool GetButtonToggleState(TStr name);
  void SetButtonToggleState(TStr name, bool state);
  void PopWindow();
  void RealSetFocus(TStr name);
  void UpdateWindow();
  TStr PushModal(TStr name);
  // The top modal's contents go; the creation stack restarts at it.
  void ClearModalChildren();
  int GetWindowDepth();
  void DoPopModal(TStr name);
  bool ImageLoaded(TStr name);
  void DestroyWindow(TStr name);
  void DoFitToChildren();

  std::vector<TWindow*> mCreationStack;
  std::map<TStr, TWindowCreator> mWindowTypes;
  int mWaitState = kWaitStateNone;
  bool mTranslateLabels = false;
  std::unique_ptr<TMovieHost> mMovie;
  TLuaBindings mBindings;
};

// The pure helpers behind the script functions of the same names.
// The label with the key's last character (first occurrence, ignoring ASCII
// case) wrapped in "<u>" and "</u>"; unchanged for an empty key or a
// character the label lacks.
TStr TagHotKey(TStr key, TStr label);
// The label without its first "&", and "@" with the character after it as
// the key (empty when there is none or it starts a multi-byte sequence).
void StripKeyFromLabel(TStr label, TStr* stripped, TStr* key);
