/*
 * Implements the window manager: the modal stack, focus, mouse trackers, overlays, the message
 * queue with its listeners, deferred deletion, event routing and paced drawing. HandleEvent is the
 * entry point. At the outermost depth it first deletes the windows scheduled earlier, then routes
 * the event by type. Idle and redraw events dispatch messages, draw and dispatch again, so
 * messages that drawing posts are delivered in the same event. Popping a modal only schedules it
 * for deletion and sets mModalStackChanged, which stops a draw walk in progress. Tracker and
 * listener walks re-find their place or skip entries that handlers removed.
 */
#include "engine/ui/windowmanager.h"

#include <algorithm>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/script/luafunction.h"
#include "engine/script/message.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/xsellwindow.h"

namespace {

// Linear search; the lists here are short and searched on each call.
template <class List, class T>
bool Contains(const List& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Counts the HandleEvent calls in progress, also when one returns early.
class TDepthGuard {
 public:
  // Holds a reference to the counter, so every return path of HandleEvent undoes its increment
  // when the guard leaves scope.
  explicit TDepthGuard(int& depth) : mDepth(depth) { ++mDepth; }
  ~TDepthGuard() { --mDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  int& mDepth;
};

// The event's point as seen by `window`.
TEvent EventIn(const TEvent& event, const TWindow* window) {
  // Only x and y change; type and every other field are copied as they are. For example, a press
  // at (250, 250) on a child placed at (200, 200) under a root at the origin reaches the child as
  // (50, 50).
  TEvent copy = event;
  TPoint point{event.x, event.y};
  window->ScreenToLocal(point);
  copy.x = point.x;
  copy.y = point.y;
  return copy;
}

// Without a platform the mouse counts as unlocked (mode 0).
int MouseLockMode() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetMouseLockMode() : 0;
}

}  // namespace

TWindowManager* GetWindowManager() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetWindowManager() : nullptr;
}

// The manager becomes the lower layers' link as soon as it is built, so display code can ask it
// for redraws at once.
TWindowManager::TWindowManager() { SetWindowManagerLink(this); }

TWindowManager::~TWindowManager() {
  // The list is emptied before the listeners go, so that nothing they do
  // while going (nor a later removal) finds them still registered.
  std::vector<TMessageListener*> listeners;
  listeners.swap(mListeners);
  for (TMessageListener* listener : listeners) delete listener;
  // Trackers are forgotten before the modals are popped, so no window is told about the mouse
  // while the stack is torn down.
  mTrackers.clear();
  while (!mModalStack.empty()) PopModal();
  DeleteScheduledWindows();
  while (!mOverlays.empty()) {
    TWindow* overlay = mOverlays.front();
    mOverlays.pop_front();
    delete overlay;
  }
  while (!mMessageQueue.empty()) {
    TMessage* message = mMessageQueue.front();
    mMessageQueue.pop_front();
    delete message;
  }
  mBindings.UnbindAll();
  if (mWindowScript) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveTask(mWindowScript);
    delete mWindowScript;
    mWindowScript = nullptr;
  }
  // Another manager may have taken the link since; only this one's own registration is cleared.
  if (GetWindowManagerLink() == this) SetWindowManagerLink(nullptr);
}

// A null out only tests whether a root exists.
bool TWindowManager::GetRootWindowRect(TRect* out) const {
  if (!mRoot) return false;
  if (out) *out = mRoot->GetRect();
  return true;
}

// --- The window script -----------------------------------------------------------

void TWindowManager::SetWindowScript(TWindowScript* script) {
  TPlatform* platform = TPlatform::GetInstance();
  // Installing the same script again keeps it; a different one (or null) unbinds, unschedules and
  // deletes the old one first.
  if (mWindowScript && mWindowScript != script) {
    mBindings.UnbindAll();
    if (platform) platform->RemoveTask(mWindowScript);
    delete mWindowScript;
  }
  mWindowScript = script;
  if (!script) return;
  script->SetTranslateLabels(mTranslateLabels);
  script->RegisterWindowType("XSellWindow", &TXSellWindow::Create);
  // A script installed while modals exist starts with the top modal as its parent.
  if (TWindow* top = GetTopModal()) script->PushParent(top);
  mBindings.SetState(script->GetState());
  mBindings.BindMember("SetTopModalOnly", this, &TWindowManager::SetTopModalOnly);
  // Bindings are set up before the script is scheduled, so its first run already sees
  // SetTopModalOnly.
  if (platform) platform->AddTask(script);
}

bool TWindowManager::SwapScriptFlag(bool on) {
  // The previous value comes from the script when there is one, otherwise from the stored flag.
  bool previous = mWindowScript ? mWindowScript->GetTranslateLabels() : mTranslateLabels;
  mTranslateLabels = on;
  if (mWindowScript) mWindowScript->SetTranslateLabels(on);
  return previous;
}

void TWindowManager::RegisterWindowType(TStr name, TWindowCreator creator) {
  if (mWindowScript) mWindowScript->RegisterWindowType(name, creator);
}

void TWindowManager::QueueScriptMessage(TMessage* message, TLuaFunction* command) {
  if (mWindowScript) {
    // Ownership of the message passes to the script; without one the message is deleted here.
    mWindowScript->QueueMessage(message, command);
  } else {
    delete message;
  }
}

void TWindowManager::TellScriptCurrentModal(TWindow* modal) {
  if (mWindowScript) mWindowScript->SetCurrentModal(modal);
}

// --- Modal windows ----------------------------------------------------------------

TWindow* TWindowManager::GetTopModal() const { return GetTopModalWindow(); }

void TWindowManager::PushModal(TModalWindow* modal) {
  // The list is swapped out first, so a tracker that adds or removes trackers in OnMouseLeave
  // cannot disturb this loop, and the new modal starts with no trackers.
  if (!mTrackers.empty()) {
    std::list<TWindow*> former;
    former.swap(mTrackers);
    for (TWindow* tracker : former) tracker->OnMouseLeave();
  }
  TModalWindow* previous = GetTopModalWindow();
  mModalStack.push_front(modal);
  if (previous) {
    // Each modal becomes a child of the one below it, so the whole stack hangs from the bottom
    // modal. The lower modal's clock is paused; PopModalNamed restarts the new top's clock.
    previous->AddChild(modal, false);
    previous->GetClock()->Pause();
  }
  SetFocus(modal);
  TellScriptCurrentModal(modal);
  modal->Activate();
  // A modal without a width takes its parent's size. The root has no parent here, so SetRootWindow
  // sizes it from the viewport afterwards.
  if (modal->GetWidth() == 0 && modal->GetParent()) {
    modal->SetSize(modal->GetParent()->GetWidth(), modal->GetParent()->GetHeight());
  }
  Invalidate();
}

void TWindowManager::PopModal() {
  TModalWindow* window = GetTopModalWindow();
  if (!window) return;
  if (TWindow* parent = window->GetParent()) parent->RemoveChild(window);
  // Scheduled, not deleted: the modal stays alive until the next outermost event, so callers on
  // the stack may still use it.
  ScheduleDelete(window);
  mModalStack.pop_front();
  if (window == mRoot) mRoot = nullptr;
  window->DeleteTasks();
  if (TModalWindow* top = GetTopModalWindow()) {
    TellScriptCurrentModal(top);
    SetFocus(top);
  } else {
    TellScriptCurrentModal(nullptr);
  }
  TModalPoppedSpider popped;
  window->ForEachChild(&popped, false);
  Invalidate();
  // Tells a DrawModals walk in progress to stop at this pop.
  mModalStackChanged = true;
}

void TWindowManager::PopModalNamed(TStr name) {
  // The root screen never matches: without it the stack would stay empty
  // and later windows would have no parent.
  TModalWindow* match = nullptr;
  // The search runs from the top down. With a stack of [c, b, a, root], the name "b" pops c and
  // then b, leaving a on top. An unknown name pops nothing.
  for (TModalWindow* modal : mModalStack) {
    if (modal == mRoot) break;
    if (modal->GetName() == name || modal->GetIdString() == name) {
      match = modal;
      break;
    }
  }
  if (match) {
    while (!mModalStack.empty()) {
      TModalWindow* popped = GetTopModalWindow();
      PopModal();
      if (popped == match) break;
    }
  }
  // The top's clock restarts even when nothing matched.
  if (TModalWindow* top = GetTopModalWindow()) top->GetClock()->Start();
}

void TWindowManager::SetRootWindow(TModalWindow* modal) {
  // mRoot is set before the push so that PopModalNamed and DrawModals already treat this modal as
  // the root.
  mRoot = modal;
  PushModal(modal);
  SizeToViewport(modal);
  modal->Activate();
}

// --- Focus, trackers, overlays ---------------------------------------------------------

void TWindowManager::SetFocus(TWindow* window) {
  TWindow* previous = mFocus;
  mFocus = window;
  // The window is told even when it already had the focus; previous may then equal window.
  if (window) window->OnFocus(previous);
}

void TWindowManager::AddMouseTracker(TWindow* window) {
  // A window tracks at most once; the newest tracker goes to the front and is walked first.
  if (!Contains(mTrackers, window)) mTrackers.push_front(window);
}

void TWindowManager::RemoveMouseTracker(TWindow* window) {
  auto it = std::find(mTrackers.begin(), mTrackers.end(), window);
  if (it == mTrackers.end()) return;
  mTrackers.erase(it);
  // Walks in progress check this flag and re-find their saved next entry.
  mTrackersChanged = true;
}

bool TWindowManager::IsMouseTracker(const TWindow* window) const {
  return Contains(mTrackers, const_cast<TWindow*>(window));
}

// DrawFrame draws the overlays front first, so a newer overlay is drawn beneath older ones.
void TWindowManager::AddOverlayWindow(TWindow* window) { mOverlays.push_front(window); }

// --- Messages ------------------------------------------------------------------------

void TWindowManager::PostMessage(TMessage* message) { mMessageQueue.push_back(message); }

void TWindowManager::AddMessageListener(TMessageListener* listener) { mListeners.push_back(listener); }

bool TWindowManager::RemoveMessageListener(TMessageListener* listener) {
  auto it = std::find(mListeners.begin(), mListeners.end(), listener);
  if (it == mListeners.end()) return false;
  mListeners.erase(it);
  return true;
}

void TWindowManager::DispatchMessages() {
  // The queue is read until it is empty, so messages posted while one is delivered also go out in
  // this call.
  while (!mMessageQueue.empty()) {
    TMessage* message = mMessageQueue.front();
    mMessageQueue.pop_front();
    DeliverMessage(message);
  }
}

bool TWindowManager::IsDeliverable(const TWindow* window) const {
  if (!TWindow::IsAlive(window)) return false;
  // A window inside a parent waiting for deletion counts as gone too.
  for (const TWindow* w = window; w; w = w->GetParent()) {
    if (IsScheduledForDelete(w)) return false;
  }
  return true;
}

void TWindowManager::DeliverMessage(TMessage* message) {
  // Listeners are offered the unwrapped form; the target receives the original message.
  TMessage* offered = UnwrapMessage(message);
  if (message->GetType() == kQuitNow) {
    delete message;
    // A quit message is never offered to listeners or windows.
    TPlatform::PostQuit(0);
    return;
  }
  // A script may keep a message and post it again long after its target
  // went: such a message has lost its target, as if it had been queued.
  TWindow* target = message->GetWindow();
  if (target && !IsDeliverable(target)) {
    target = nullptr;
    message->SetWindow(nullptr);
  }
  if (!target) {
    // A snapshot: listeners may register or remove listeners as they go.
    std::vector<TMessageListener*> listeners = mListeners;
    for (TMessageListener* listener : listeners) {
      // A listener removed by an earlier one in this pass is skipped.
      if (!Contains(mListeners, listener)) continue;
      if (listener->OnMessage(offered)) {
        delete message;
        return;
      }
    }
    // When no listener consumes it, a targetless message goes to the focus, or else to the top
    // modal.
    target = mFocus ? mFocus : GetTopModal();
    if (!target) {
      delete message;
      return;
    }
  }
  target->DeliverMessage(message);
}

// --- Deletion ---------------------------------------------------------------------------

void TWindowManager::ScheduleDelete(TWindow* window) {
  // Scheduling twice is ignored, and a null window is ignored.
  if (!window || IsScheduledForDelete(window)) return;
  // Detached first, so that deleting its old parent cannot delete it too.
  if (TWindow* parent = window->GetParent()) parent->RemoveChild(window);
  mDeferredDelete.push_back(window);
  // Queued messages whose target sits anywhere inside the window become targetless, so listeners
  // get them instead.
  for (TMessage* message : mMessageQueue) {
    for (TWindow* w = message->GetWindow(); w; w = w->GetParent()) {
      if (w == window) {
        message->SetWindow(nullptr);
        break;
      }
    }
  }
  RemoveMouseTracker(window);
}

bool TWindowManager::IsScheduledForDelete(const TWindow* window) const {
  return Contains(mDeferredDelete, const_cast<TWindow*>(window));
}

void TWindowManager::DeleteScheduledWindows() {
  if (mDeferredDelete.empty()) return;
  // One at a time off the front: destructors may schedule more, and a
  // window deleted meanwhile leaves the list (OnWindowDestroyed).
  while (!mDeferredDelete.empty()) {
    TWindow* window = mDeferredDelete.front();
    mDeferredDelete.pop_front();
    delete window;
  }
  // Deleted windows leave gaps on screen, so the next paced frame redraws.
  Invalidate();
}

void TWindowManager::OnWindowDestroyed(TWindow* window) {
  if (mFocus == window) mFocus = nullptr;
  RemoveMouseTracker(window);
  // Each modal drops the window as its focus child and as an opaque child.
  for (TModalWindow* modal : mModalStack) {
    if (modal->GetFocusChild() == window) modal->SetFocusChild(nullptr);
    modal->SetOpaqueChild(window, false);
  }
  // Windows are not meant to be deleted while the manager still holds them;
  // one that is anyway must not be left behind as a dangling entry.
  mDeferredDelete.remove(window);
  mOverlays.remove(window);
  mModalStack.remove_if([window](const TModalWindow* modal) { return modal == window; });
  if (mRoot == window) mRoot = nullptr;
  for (TMessage* message : mMessageQueue) {
    if (message->GetWindow() == window) message->SetWindow(nullptr);
  }
}

// --- Events ----------------------------------------------------------------------------------

void TWindowManager::HandleEvent(const TEvent& event) {
  // kEventNone does not count toward the depth and never triggers deletion.
  if (event.type == kEventNone) return;
  TDepthGuard depth(mEventDepth);
  // Only at the start of an outermost event: a handler that runs a nested
  // loop must not see the windows of the frames below it deleted.
  if (mEventDepth == 1) DeleteScheduledWindows();
  TModalWindow* top = GetTopModalWindow();
  if (!top) return;
  switch (event.type) {
    case kEventIdle:
      // Tasks run before the dispatch, so messages they post are delivered before this frame
      // draws.
      top->RunTasks(0);
      DispatchMessages();
      Draw();
      DispatchMessages();
      break;
    case kEventRedraw:
      Invalidate();
      DispatchMessages();
      Draw();
      DispatchMessages();
      break;
    case kEventMouseLeave:
      HandleMouseLeave();
      DispatchMessages();
      break;
    case kEventMouseDown:
    case kEventMouseButton:
    case kEventMouseUp:
    case kEventMouseMove:
    case kEventMouseHover:
      // While any window tracks the mouse, trackers take every mouse event and no hit test is
      // made.
      if (!mTrackers.empty()) {
        HandleTrackerEvent(event);
      } else {
        HandleMouseEvent(event);
      }
      break;
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventWideChar:
      (mFocus ? mFocus : top)->HandleEvent(event, false);
      DispatchMessages();
      break;
    case kEventActivate:
      break;
    default:
      DispatchMessages();
      // Pops made by the dispatch leave the old top alive until the next
      // event; the event goes to the top as it was.
      top->HandleEvent(event, false);
      break;
  }
}

void TWindowManager::HandleMouseLeave() {
  TWindow* top = GetTopModal();
  mTrackersChanged = false;
  auto it = mTrackers.begin();
  while (it != mTrackers.end()) {
    auto next = std::next(it);
    // The next tracker is saved before the handler runs; if the list changes, it is looked up
    // again, and a removed one ends the walk.
    TWindow* after = next == mTrackers.end() ? nullptr : *next;
    (*it)->OnMouseLeave();
    // A handler that pushed or popped a modal ends the walk.
    if (GetTopModal() != top) return;
    if (mTrackersChanged) {
      mTrackersChanged = false;
      if (!after) return;
      next = std::find(mTrackers.begin(), mTrackers.end(), after);
    }
    it = next;
  }
}

void TWindowManager::HandleTrackerEvent(const TEvent& event) {
  mTrackersChanged = false;
  TWindow* top = GetTopModal();
  bool locked = MouseLockMode() != 0;
  auto it = mTrackers.begin();
  while (it != mTrackers.end()) {
    TWindow* tracker = *it;
    auto next = std::next(it);
    TWindow* after = next == mTrackers.end() ? nullptr : *next;
    bool deliver = true;
    // With the mouse unlocked, a tracker the point has left is told so first, then gets the event
    // only if it still tracks.
    if (!locked && !tracker->GetScreenRect().Contains(event.x, event.y)) {
      tracker->OnMouseLeave();
      deliver = IsMouseTracker(tracker);
    }
    if (deliver) {
      // A move while the mouse is locked carries deltas, not a point.
      bool deltas = locked && event.type == kEventMouseMove;
      tracker->HandleEvent(deltas ? event : EventIn(event, tracker), false);
    }
    if (GetTopModal() != top) break;
    if (mTrackersChanged) {
      mTrackersChanged = false;
      if (!after) break;
      next = std::find(mTrackers.begin(), mTrackers.end(), after);
    }
    it = next;
  }
  DispatchMessages();
}

void TWindowManager::HandleMouseEvent(const TEvent& event) {
  // Lock mode 1 drops plain moves entirely; other mouse events still go through.
  if (event.type == kEventMouseMove && MouseLockMode() == 1) return;
  bool overlayMouse = IsEnabled("overlaymouse");
  if (overlayMouse) {
    // With the overlaymouse setting, overlays are tried front first on a snapshot, and the first
    // window that handles the event consumes it.
    std::vector<TWindow*> overlays(mOverlays.begin(), mOverlays.end());
    for (TWindow* overlay : overlays) {
      if (!Contains(mOverlays, overlay)) continue;
      TPoint point{event.x, event.y};
      overlay->ScreenToLocal(point);
      TWindow* target = overlay->FindWindowAt(point, -1);
      if (target->HandleEvent(EventIn(event, target), false)) {
        DispatchMessages();
        return;
      }
    }
  }
  TWindow* top = GetTopModal();
  TPoint point{event.x, event.y};
  top->ScreenToLocal(point);
  TWindow* target = top->FindWindowAt(point, -1);
  bool handled = target->HandleEvent(EventIn(event, target), false);
  // An unhandled release turns into a press-any-key message only when overlaymouse is on.
  if (!handled && overlayMouse && event.type == kEventMouseUp) {
    PostMessage(new TMessage(kPressAnyKey, "mouse:up", nullptr));
  }
  DispatchMessages();
}

// --- Drawing ---------------------------------------------------------------------------------

uint32_t TWindowManager::DrawInterval() const {
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) return kForegroundDrawInterval;
  // Host control or an embedded record count as being in front: the 12 ms pace instead of 200 ms.
  bool front = platform->IsForeground() || IsHostControlled() || platform->GetRecord()->embedded;
  return front ? kForegroundDrawInterval : kBackgroundDrawInterval;
}

void TWindowManager::Draw() {
  mModalStackChanged = false;
  // The checks run from cheapest to costliest; each early return leaves mRedrawNeeded set, so a
  // later call retries.
  if (mMoviePlaying || !mRedrawNeeded) return;
  if (!IsFrameDone()) return;
  // The difference of unsigned times: a sum would wrap after 49.7 days, and
  // a clock that steps back must not hold the frames up.
  uint32_t now = static_cast<uint32_t>(TPlatform::GetTimer());
  // For example, with mLastDrawTime at 4294967290 and the timer wrapping to 6, the difference is
  // 12, so a foreground frame is due.
  if (now - mLastDrawTime < DrawInterval()) return;
  // The time is recorded before the frame opens, so a frame that cannot begin waits a full
  // interval before it is tried again.
  mLastDrawTime = now;
  if (mModalStack.empty()) return;
  TWindowClearFlags clear(~static_cast<uint32_t>(kWindowDrawn), true);
  // The stack's back is its bottom modal, the root of the tree.
  clear.Visit(mModalStack.back());
  if (IsFrameDone()) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->GetTaskList()->RunAll(1);
    if (TModalWindow* top = GetTopModalWindow()) top->RunTasks(1);
  }
  // Tasks run above may have popped a modal; DrawModals then draws no layers this frame.
  DrawFrame();
}

bool TWindowManager::IsFrameDone() {
  TDxDisplayHandler* handler = TDxDisplayHandler::Instance();
  return !handler || handler->IsPresentDone();
}

bool TWindowManager::IsDisplayValid() {
  TDxDisplayHandler* handler = TDxDisplayHandler::Instance();
  return handler && handler->IsReady();
}

void TWindowManager::SizeToViewport(TWindow* root) {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer || !renderer->GetDisplayHandler()) return;
  TRect viewport;
  renderer->GetViewport(viewport);
  root->SetSize(viewport.Width(), viewport.Height());
}

void TWindowManager::DrawFrame() {
  TRenderer* renderer = TRenderer::Existing();
  // A failed frame (a lost device) leaves the screen invalid: the next paced
  // draw tries again.
  if (!renderer || !renderer->BeginDraw(false)) return;
  // The flag clears only once the frame has begun, so a failed BeginDraw keeps NeedsRedraw true.
  mRedrawNeeded = false;
  {
    End2dScope block;
    block.open = renderer->Begin2d();
    DrawModals();
    // Overlays are drawn after every modal layer, so they end on top; an overlay removed during
    // this walk is skipped.
    std::vector<TWindow*> overlays(mOverlays.begin(), mOverlays.end());
    for (TWindow* overlay : overlays) {
      if (Contains(mOverlays, overlay)) overlay->DrawTree();
    }
  }
  renderer->EndDraw(true);
}

void TWindowManager::DrawModals() {
  // Draw reset mModalStackChanged, so here it is set only when a task run by Draw popped a modal.
  if (mModalStackChanged || !TPlatform::GetInstance() || mModalStack.empty() || !IsDisplayValid()) return;
  if (mTopModalOnly) {
    // Only the top modal's tree is drawn, whether or not it covers the screen.
    mModalStack.front()->DrawTree();
    return;
  }
  // A snapshot, top first: a draw may pop modals, which then stay alive
  // until the next event, and the walk stops at the change.
  std::vector<TModalWindow*> layers(mModalStack.begin(), mModalStack.end());
  // Without a covering layer the walk starts at the bottom, the root.
  size_t first = layers.size() - 1;
  for (size_t i = 0; i < layers.size(); ++i) {
    const TModalWindow* modal = layers[i];
    // A layer hides everything below it when it is opaque and exactly the root's size. With
    // [above, below, root] and below opaque at 800 x 600, first is 1, so below and then above are
    // drawn and the root is not.
    if (modal->HasFlag(kWindowOpaque) && mRoot && modal->GetWidth() == mRoot->GetWidth() &&
        modal->GetHeight() == mRoot->GetHeight()) {
      first = i;
      break;
    }
  }
  // Counts down from first to 0, so lower layers are drawn first and newer modals end on top.
  for (size_t i = first + 1; i-- > 0;) {
    if (!IsDisplayValid()) return;
    layers[i]->DrawTree();
    if (mModalStackChanged) return;
  }
}
