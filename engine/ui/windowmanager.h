// TWindowManager: the window system's global state. It keeps the stack of
// modal windows (the bottom one is the root screen), the mouse trackers, the
// keyboard focus, the overlays, the message queue and its listeners, the
// windows waiting to be deleted and the pacing of frames; it routes every
// engine event into the tree and delivers messages.
//
// Handlers that the manager calls may push and pop modals, post messages
// and schedule deletions: deletion waits for the start of the next event,
// the tracker walk finds its place again, a modal draw walk stops at a pop,
// and messages posted during a dispatch are delivered in the same dispatch.
//
// While it lives it is the lower layers' link (windowmanagerlink.h): the
// display code asks it for redraws, its movie flags and the root rectangle.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/platform/event.h"
#include "engine/platform/windowmanagerlink.h"
#include "engine/script/luabinding.h"
#include "engine/ui/window.h"

class TLuaFunction;
class TMessage;
class TModalWindow;
class TWindowScript;

// The message kinds of the window system; the game's own start at
// kUserMessageBase.
enum TMessageType : int {
  kGeneric = 0,
  kCloseWindow = 1,
  kDefaultAction = 2,
  kButtonPress = 3,
  kPressAnyKey = 4,
  kQuitNow = 5,
  kModalClosed = 6,
  kTextEditChanged = 7,
  kCommandOnly = 8,
  kSliderValChanged = 9,
  kSliderMouseUp = 10,
  kSliderPageUp = 11,
  kSliderPageDown = 12,
  kUserMessageBase = 1000,
};

// Offered every message that has no target window, in registration order.
class TMessageListener {
 public:
  virtual ~TMessageListener() = default;
  // True consumes the message.
  virtual bool OnMessage(TMessage* message) = 0;
};

class TWindowManager : public TWindowManagerLink {
 public:
  // Frames are at least this far apart: in front (or hosted), else behind.
  static constexpr uint32_t kForegroundDrawInterval = 12;
  static constexpr uint32_t kBackgroundDrawInterval = 200;

  TWindowManager();
  // Deletes the listeners, pops every modal, deletes the windows, the
  // overlays, the queued messages and the window script.
  ~TWindowManager() override;
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  // --- The link of the lower layers ---------------------------------------
  void Invalidate() override { mRedrawNeeded = true; }
  bool IsMoviePlaying() const override { return mMoviePlaying; }
  bool IsInputBlocked() const override { return mMovieTakesInput; }
  // The root screen's rectangle; false while there is none.
  bool GetRootWindowRect(TRect* out) const override;

  bool NeedsRedraw() const { return mRedrawNeeded; }
  // Nothing is left to draw until the next Invalidate.
  void ClearRedraw() { mRedrawNeeded = false; }
  void SetMoviePlaying(bool on) { mMoviePlaying = on; }
  void SetMovieTakesInput(bool on) { mMovieTakesInput = on; }

  // --- The window script ---------------------------------------------------
  TWindowScript* GetWindowScript() const { return mWindowScript; }
  // Takes the script: tells it the current modal, binds "SetTopModalOnly"
  // and puts it on the platform's per-frame task list.
  void SetWindowScript(TWindowScript* script);
  // Stores the label-translation flag and answers its previous value.
  bool SwapScriptFlag(bool on);
  void RegisterWindowType(TStr name, TWindowCreator creator);
  // Hands the message (and command) to the window script; without one both
  // are deleted.
  void QueueScriptMessage(TMessage* message, TLuaFunction* command);

  // --- Modal windows -------------------------------------------------------
  TWindow* GetRootWindow() const { return mRoot; }
  TWindow* GetTopModal() const;
  TModalWindow* GetTopModalWindow() const { return mModalStack.empty() ? nullptr : mModalStack.front(); }
  // Top first.
  const std::list<TModalWindow*>& GetModalStack() const { return mModalStack; }
  void PushModal(TModalWindow* modal);
  // Pops the top modal, root included (only the destructor pops the root).
  void PopModal();
  // Pops down to the modal with that name or identifier string, never the
  // root; then restarts the top modal's clock.
  void PopModalNamed(TStr name);
  void SetRootWindow(TModalWindow* modal);
  void SetTopModalOnly(bool on) { mTopModalOnly = on; }

  // --- Focus, trackers, overlays -------------------------------------------
  TWindow* GetFocus() const { return mFocus; }
  // The window becomes the focus and is told so (with the previous focus).
  void SetFocus(TWindow* window);
  // The focus moves without telling anyone (the caller tells the window).
  void MoveFocus(TWindow* window) { mFocus = window; }
  void AddMouseTracker(TWindow* window);
  void RemoveMouseTracker(TWindow* window);
  bool IsMouseTracker(const TWindow* window) const;
  const std::list<TWindow*>& GetMouseTrackers() const { return mTrackers; }
  // The manager owns overlays; a new one goes to the front.
  void AddOverlayWindow(TWindow* window);
  const std::list<TWindow*>& GetOverlays() const { return mOverlays; }

  // --- Messages ------------------------------------------------------------
  // Takes the message.
  void PostMessage(TMessage* message);
  int GetQueuedMessageCount() const { return static_cast<int>(mMessageQueue.size()); }
  void AddMessageListener(TMessageListener* listener);
  // Does not delete; false when it was not registered.
  bool RemoveMessageListener(TMessageListener* listener);
  void DispatchMessages();
  // Takes the message.
  void DeliverMessage(TMessage* message);

  // --- Deletion ------------------------------------------------------------
  // Detaches the window when it still has a parent; messages queued for it
  // (or below it) lose their target and it stops tracking the mouse.
  void ScheduleDelete(TWindow* window);
  void DeleteScheduledWindows();
  bool IsScheduledForDelete(const TWindow* window) const;
  // Called by every window's destructor.
  void OnWindowDestroyed(TWindow* window);

  // --- Events and drawing ----------------------------------------------------
  void HandleEvent(const TEvent& event);
  // The paced frame: nothing unless something changed and the interval
  // since the last frame has passed.
  void Draw();
  void DrawModals();
  uint32_t GetLastDrawTime() const { return mLastDrawTime; }

 private:
  void HandleTrackerEvent(const TEvent& event);
  void HandleMouseEvent(const TEvent& event);
  void HandleMouseLeave();
  // Tells the window script which modal is current (null: none).
  void TellScriptCurrentModal(TWindow* modal);
  // Whether a message for `window` can still reach it: the window lives and
  // is not waiting for deletion, nor inside a window that is.
  bool IsDeliverable(const TWindow* window) const;
  // The draw interval that applies now.
  uint32_t DrawInterval() const;
  // False while the previous frame is still being presented.
  static bool IsFrameDone();
  // The display device and its surfaces are usable.
  static bool IsDisplayValid();
  // Gives the root the renderer's viewport size, when there is a renderer.
  static void SizeToViewport(TWindow* root);
  // Opens the frame and draws the modal layers and the overlays.
  void DrawFrame();

  TWindow* mRoot = nullptr;
  bool mModalStackChanged = false;
  uint32_t mLastDrawTime = 0;
  std::list<TModalWindow*> mModalStack;  // front: the top modal
  std::list<TWindow*> mDeferredDelete;
  std::list<TWindow*> mOverlays;
  bool mMoviePlaying = false;
  bool mMovieTakesInput = false;
  bool mTopModalOnly = false;
  bool mRedrawNeeded = true;
  bool mTrackersChanged = false;
  std::list<TWindow*> mTrackers;
  TWindow* mFocus = nullptr;
  TWindowScript* mWindowScript = nullptr;
  std::list<TMessage*> mMessageQueue;
  std::vector<TMessageListener*> mListeners;
  int mEventDepth = 0;  // HandleEvent calls in progress
  bool mTranslateLabels = false;  // kept for a window script installed later
  TLuaBindings mBindings;
};

// The platform's window manager; null without a platform or before it has
// one.
TWindowManager* GetWindowManager();
