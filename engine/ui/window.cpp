/*
 * Base window behaviour: a tree of windows, each with a parent link and a child list whose front
 * is the newest child, and rectangles kept in parent coordinates that are summed up the chain to
 * reach screen coordinates. Events go to a window's handler and, if it does not take them, bubble
 * toward the parent, or sideways to whatever lies beneath for mouse events, stopping at the modal
 * root. Messages climb the same chain, then go to the modal's focus child, then to the script
 * queue. Style tables are decoded into rectangles here, animation tasks are tied to the nearest
 * modal's clock, and a global set of live windows lets held pointers be checked.
 */
#include "engine/ui/window.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "engine/graphics/renderer.h"
#include "engine/platform/settings.h"
#include "engine/script/message.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

namespace {

// Counter for the serials handed out in the constructor; GetIdString prints a window's serial as
// hex, eight characters wide.
int gNextSerial = 0;

// Every window that exists, so that a pointer kept elsewhere (a message a
// script held on to) can be checked before it is followed. Never destroyed:
// windows held by exit-time singletons may go after every static.
std::unordered_set<const TWindow*>& LiveWindows() {
  static auto* live = new std::unordered_set<const TWindow*>;
  return *live;
}

// Events that carry a mouse position: down, button, up, move and hover.
bool IsMouseEvent(int type) {
  // The range test relies on the events from kEventMouseDown to kEventMouseMove being consecutive
  // in the event enumeration.
  return (type >= kEventMouseDown && type <= kEventMouseMove) || type == kEventMouseHover;
}

void InvalidateScreen() {
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

}  // namespace

TWindow::TWindow() : mSerial(gNextSerial++) { LiveWindows().insert(this); }

// Order matters: the animation is detached first so its task never calls Update on this window.
// The opaque state is dropped while mParent is still set, because GetModalParent walks mParent.
// Children go before the manager is told. The window leaves the live set last, so IsAlive still
// answers true for it while its children are being deleted.
TWindow::~TWindow() {
  DetachAnimation();
  InvalidateScreen();
  UpdateOpaqueState(false);
  // A window deleted while still in a tree leaves no dangling entry there.
  if (mParent) mParent->mChildren.remove(this);
  DeleteChildrenNow();
  if (TWindowManager* manager = GetWindowManager()) manager->OnWindowDestroyed(this);
  LiveWindows().erase(this);
}

TWindow* TWindow::Create() { return new TWindow; }

bool TWindow::IsAlive(const TWindow* window) { return window && LiveWindows().count(window) != 0; }

// Deletes at once, unlike DeleteChildren, which hands children to the manager for a later delete
// when a manager exists.
void TWindow::DeleteChildrenNow() {
  // Each child is unlinked before it goes, so that nothing it does while
  // going finds itself still in this list.
  while (!mChildren.empty()) {
    TWindow* child = mChildren.front();
    mChildren.pop_front();
    child->mParent = nullptr;
    delete child;
  }
}

// --- Default operations --------------------------------------------------------

bool TWindow::Activate() { return true; }

// InitRect runs again in PostInit. It keeps any position or size that is already nonzero, so the
// second run only fills what the first could not place, such as a relative size whose parent had
// no extent yet.
void TWindow::Init(TWindowStyle* style) {
  mName = style->GetString("name", "");
  InitRect(style);
}

void TWindow::PostInit(TWindowStyle* style) {
  // FitToChildren runs before InitRect, so the fitted size, once nonzero, wins over the style's w
  // and h.
  if (style->GetBool("fit", false)) FitToChildren();
  InitRect(style);
}

void TWindow::Draw() {}
void TWindow::PostDraw() {}
void TWindow::OnModalPopped() {}
void TWindow::Rescale(float, int) {}
bool TWindow::OnMessage(TMessage*) { return false; }
bool TWindow::Update() { return false; }
bool TWindow::OnMouseDown(const TPoint&) { return false; }
bool TWindow::OnMouseButton(const TPoint&, int) { return false; }
bool TWindow::OnMouseUp(const TPoint&) { return false; }
bool TWindow::OnMouseMove(const TPoint&) { return false; }
void TWindow::OnMouseLeave() {}
bool TWindow::OnChar(char) { return false; }
bool TWindow::OnText(TStr) { return false; }
bool TWindow::OnKeyDown(char, int) { return false; }
bool TWindow::OnKeyUp(char) { return false; }
bool TWindow::OnMouseHover(const TPoint&) { return false; }
void TWindow::OnFocus(TWindow*) {}

// A child already in the list is not added twice. New children go to the front, which FindChildAt
// tests first and DrawTree draws last, on top. Without activation the call always answers true; a
// refused activation unlinks the child again and answers false.
bool TWindow::AddChild(TWindow* child, bool activate) {
  if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end()) {
    mChildren.push_front(child);
    child->mParent = this;
  }
  if (!activate || child->Activate()) return true;
  child->mParent = nullptr;
  mChildren.remove(child);
  // Refreshes the opaque set of the modal it no longer belongs to.
  child->SetSize(child->GetWidth(), child->GetHeight());
  return false;
}

// A child that is not in this list but has a parent still leaves its modal's opaque set; in every
// case its parent link is cleared.
void TWindow::RemoveChild(TWindow* child) {
  auto it = std::find(mChildren.begin(), mChildren.end(), child);
  if (it != mChildren.end()) {
    InvalidateScreen();
    mChildren.erase(it);
    // Still linked for one step, so that it leaves the opaque set of the
    // modal it was in.
    child->UpdateOpaqueState(false);
  } else if (child->mParent) {
    child->UpdateOpaqueState(false);
  }
  child->mParent = nullptr;
}

// --- Names, rectangle and flags ---------------------------------------------------

TStr TWindow::GetIdString() const { return TStr::Format("%8x", static_cast<unsigned>(mSerial)); }

// Adds each ancestor's top-left corner. For example, a rect (10, 10, 50, 30) inside a parent at
// (100, 20), whose own parent sits at the origin, gives (110, 30, 150, 50).
TRect TWindow::GetScreenRect() const {
  TRect rect = mRect;
  for (const TWindow* w = mParent; w; w = w->mParent) {
    rect.left += w->mRect.left;
    rect.top += w->mRect.top;
    rect.right += w->mRect.left;
    rect.bottom += w->mRect.top;
  }
  return rect;
}

void TWindow::LocalToScreen(TPoint& point) const {
  TRect screen = GetScreenRect();
  point.x += screen.left;
  point.y += screen.top;
}

void TWindow::ScreenToLocal(TPoint& point) const {
  TRect screen = GetScreenRect();
  point.x -= screen.left;
  point.y -= screen.top;
}

void TWindow::ChildToParent(TPoint& point) const {
  point.x += mRect.left;
  point.y += mRect.top;
}

void TWindow::ParentToChild(TPoint& point) const {
  point.x -= mRect.left;
  point.y -= mRect.top;
}

void TWindow::SetPosition(int x, int y) {
  mRect = TRect(x, y, x + GetWidth(), y + GetHeight());
  InvalidateScreen();
}

// The window counts as opaque only when it carries kWindowOpaque and is exactly the root's size,
// for example 800 x 600 under an 800 x 600 root; any other size takes it out of its modal's opaque
// set.
void TWindow::SetSize(int width, int height) {
  mRect.right = mRect.left + width;
  mRect.bottom = mRect.top + height;
  InvalidateScreen();
  TWindowManager* manager = GetWindowManager();
  TWindow* root = manager ? manager->GetRootWindow() : nullptr;
  bool fullSize = root && width == root->GetWidth() && height == root->GetHeight();
  UpdateOpaqueState(fullSize && HasFlag(kWindowOpaque));
}

// Only the high byte comes from the argument; the low byte is kept. Old 0x0003 with flags 0x01FF
// gives 0x0103. Here covering is judged against the modal's size, not the root's.
void TWindow::SetFlags(uint32_t flags) {
  uint32_t old = mFlags;
  mFlags = (flags & 0xFF00u) | (old & 0x00FFu);
  if ((old ^ mFlags) & kWindowShown) InvalidateScreen();
  TModalWindow* modal = GetModalParent();
  bool covers = modal && HasFlag(kWindowOpaque) && GetWidth() == modal->GetWidth() &&
                GetHeight() == modal->GetHeight();
  UpdateOpaqueState(covers);
}

void TWindow::UpdateOpaqueState(bool opaque) {
  if (TModalWindow* modal = GetModalParent()) modal->SetOpaqueChild(this, opaque);
}

// --- The tree -------------------------------------------------------------------

TWindow* TWindow::SetParent(TWindow* parent) {
  TWindow* previous = mParent;
  mParent = parent;
  return previous;
}

// Starts at the parent, so a modal root is not its own modal parent; a window with no modal root
// above it gets nullptr.
TModalWindow* TWindow::GetModalParent() const {
  for (TWindow* w = mParent; w; w = w->mParent) {
    if (w->HasFlag(kWindowModalRoot)) return KindCast<TModalWindow>(w);
  }
  return nullptr;
}

// Every window from this one up to the nearest modal root must carry kWindowShown; a chain that
// ends without reaching a modal root counts as hidden.
bool TWindow::IsShown() const {
  for (const TWindow* w = this; w; w = w->mParent) {
    if (!w->HasFlag(kWindowShown)) return false;
    if (w->HasFlag(kWindowModalRoot)) return true;
  }
  return false;
}

// Depth-first, front child first, returning the first match, and the window itself is checked
// before any child. Depth 0 checks only the window itself; a negative depth never reaches 0 and so
// searches without limit.
TWindow* TWindow::FindChild(TStr name, int depth) {
  if (mName == name) return this;
  if (depth == 0) return nullptr;
  for (TWindow* child : mChildren) {
    if (TWindow* found = child->FindChild(name, depth - 1)) return found;
  }
  return nullptr;
}

// Tests children in list order, front first, starting just behind `after`. If `after` is not in
// the list, no child is tested. The point is in this window's own coordinates, since children's
// rects are; the window itself is returned when no shown child contains the point.
TWindow* TWindow::FindChildAt(const TPoint& point, const TWindow* after) {
  auto it = mChildren.begin();
  if (after) {
    it = std::find(mChildren.begin(), mChildren.end(), after);
    if (it != mChildren.end()) ++it;
  }
  for (; it != mChildren.end(); ++it) {
    TWindow* child = *it;
    if (child->IsShown() && child->mRect.Contains(point.x, point.y)) return child;
  }
  return this;
}

// Descends one hit child at a time, converting the point into each child's coordinates; it returns
// the deepest window hit, or nullptr when the depth runs out first.
TWindow* TWindow::FindWindowAt(TPoint point, int depth) {
  if (depth == 0) return nullptr;
  TWindow* child = FindChildAt(point);
  if (child == this) return this;
  child->ParentToChild(point);
  return child->FindWindowAt(point, depth - 1);
}

// Starts from the window's current size, so fitting only grows a window to reach its children's
// right and bottom edges and never shrinks it.
bool GetLargest::Visit(TWindow* child) {
  mWidth = std::max(mWidth, child->GetRect().right);
  mHeight = std::max(mHeight, child->GetRect().bottom);
  return true;
}

void TWindow::FitToChildren() {
  GetLargest largest(GetWidth(), GetHeight());
  ForEachChild(&largest, false);
  SetSize(largest.GetWidth(), largest.GetHeight());
}

bool ChildrenDelete::Visit(TWindow* child) {
  mParent->RemoveChild(child);
  if (TWindowManager* manager = GetWindowManager()) {
    manager->ScheduleDelete(child);
  } else {
    delete child;  // no manager to wait for: nothing can be using it
  }
  return true;
}

void TWindow::DeleteChildren() {
  ChildrenDelete spider(this);
  ForEachChild(&spider, false);
}

// Returns false as soon as a visit answers false; the visits still to come are skipped.
bool TWindow::ForEachChild(TWindowSpider* spider, bool backToFront) {
  // A snapshot: a visit may add or remove children. Children that left the
  // list before their turn are passed over.
  std::vector<TWindow*> children(mChildren.begin(), mChildren.end());
  if (backToFront) std::reverse(children.begin(), children.end());
  bool result = true;
  for (TWindow* child : children) {
    if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end()) continue;
    result = spider->Visit(child);
    if (!result) break;
  }
  return result;
}

bool TWindowClearFlags::Visit(TWindow* child) {
  child->SetFlags(child->GetFlags() & mMask);
  if (mRecursive) child->ForEachChild(this, false);
  return true;
}

// Depth-first: grandchildren hear OnModalPopped before their parent.
bool TModalPoppedSpider::Visit(TWindow* child) {
  TModalPoppedSpider inner;
  child->ForEachChild(&inner, false);
  child->OnModalPopped();
  return true;
}

// --- Animation --------------------------------------------------------------------

TWindowAnim::~TWindowAnim() {
  // The task and the window point at each other; this clears the window's side, as DetachAnimation
  // clears the task's.
  if (mWindow) mWindow->mAnimation = nullptr;
}

// Answers false once the window has been detached, whatever Update would say.
bool TWindowAnim::Animate() { return mWindow && mWindow->Update(); }

// Made on first use. A modal window uses its own clock; any other window uses its nearest modal
// parent's clock. With neither, there is no task and StartAnimation does nothing.
TWindowAnim* TWindow::GetAnimation() {
  if (mAnimation) return mAnimation;
  TModalWindow* modal = KindCast<TModalWindow>(this);
  if (!modal) modal = GetModalParent();
  if (!modal) return nullptr;
  mAnimation = new TWindowAnim(this, modal->GetClock());
  modal->AddTask(mAnimation);
  return mAnimation;
}

void TWindow::StartAnimation(int delay, bool repeating, bool fromNow, bool catchUp) {
  if (TWindowAnim* task = GetAnimation()) task->Schedule(delay, repeating, fromNow, catchUp);
}

void TWindow::DetachAnimation() {
  if (mAnimation) mAnimation->mWindow = nullptr;
  mAnimation = nullptr;
}

// --- Events -------------------------------------------------------------------------

bool TWindow::CallHandler(const TEvent& event) {
  // The code is narrowed to a byte for the key and char handlers.
  TPoint point{event.x, event.y};
  char byte = static_cast<char>(event.code);
  switch (event.type) {
    case kEventMouseDown:
      return OnMouseDown(point);
    case kEventMouseButton:
      return OnMouseButton(point, event.code);
    case kEventMouseUp:
      return OnMouseUp(point);
    case kEventMouseMove:
      return OnMouseMove(point);
    case kEventMouseHover:
      return OnMouseHover(point);
    case kEventKeyDown:
      return OnKeyDown(byte, event.modifiers);
    case kEventKeyUp:
      return OnKeyUp(byte);
    case kEventChar:
      return OnChar(byte);
    case kEventWideChar: {
      // OnText gets the code point as encoded text first. Only when that text is one byte long
      // does OnChar get a second chance: 'q' (113) falls back to OnChar, while the euro sign 8364
      // takes three bytes and does not.
      TStr text = TStr::FromCodePoint(static_cast<unsigned>(event.code));
      if (OnText(text)) return true;
      return text.Length() <= 1 && OnChar(byte);
    }
    default:
      return false;
  }
}

// The first mouse-down that passes along a chain gives the focus to the nearest window at or above
// the current one that has kWindowTakesFocus; focusTaken is carried along so later hops do not
// move the focus again. An unhandled event stops at the modal root, which turns mouse-ups and
// key-downs into press-any-key messages unless the overlaymouse setting is on.
bool TWindow::HandleEvent(const TEvent& event, bool focusTaken) {
  bool handled = CallHandler(event);
  TWindowManager* manager = GetWindowManager();
  if (event.type == kEventMouseDown && !focusTaken) {
    for (TWindow* w = this; w; w = w->mParent) {
      if (w->HasFlag(kWindowTakesFocus)) {
        if (manager) manager->SetFocus(w);
        break;
      }
    }
    focusTaken = true;
  }
  if (handled) return true;

  if (HasFlag(kWindowModalRoot)) {
    if (manager && !IsEnabled("overlaymouse")) {
      if (event.type == kEventMouseUp) {
        manager->PostMessage(new TMessage(kPressAnyKey, "mouse:up", nullptr));
      } else if (event.type == kEventKeyDown) {
        // The message text is raw: followed by the key's byte.
        manager->PostMessage(new TMessage(kPressAnyKey, TStr("raw:") + static_cast<char>(event.code), nullptr));
      }
    }
    return false;
  }

  TEvent copy = event;
  bool mouse = IsMouseEvent(event.type);
  TPoint point{event.x, event.y};
  if (mouse) {
    ChildToParent(point);
    copy.x = point.x;
    copy.y = point.y;
  }
  TWindow* parent = mParent;
  if (!parent) return false;

  // Only a mouse event's point lies in the parent's coordinates: the point
  // of a key event says nothing about which sibling it belongs to.
  if (mouse) {
    // Only siblings behind this one, later in the list and so drawn beneath it, are searched. A
    // mouse event this window did not take falls through to whatever lies under it at that point,
    // and the event goes to the deepest window there with the point in that window's coordinates.
    TWindow* sibling = parent->FindChildAt(point, this);
    if (sibling != parent) {
      TPoint screen = point;
      parent->LocalToScreen(screen);
      TPoint inSibling = screen;
      sibling->ScreenToLocal(inSibling);
      TWindow* target = sibling->FindWindowAt(inSibling, -1);
      TPoint inTarget = screen;
      target->ScreenToLocal(inTarget);
      copy.x = inTarget.x;
      copy.y = inTarget.y;
      return target->HandleEvent(copy, focusTaken);
    }
  }
  return parent->HandleEvent(copy, focusTaken);
}

// Takes ownership of the message, and each path either deletes or queues it. Every window from
// this one up to the modal root is offered it, then the modal's focus child gets the unwrapped
// message, and only then is it queued for the script. With no modal root above, it is dropped.
void TWindow::DeliverMessage(TMessage* message) {
  TWindow* modalRoot = nullptr;
  for (TWindow* w = this; w; w = w->mParent) {
    if (w->OnMessage(message)) {
      delete message;
      return;
    }
    if (w->HasFlag(kWindowModalRoot)) {
      modalRoot = w;
      break;
    }
  }
  if (!modalRoot) {
    delete message;
    return;
  }
  if (TModalWindow* modal = KindCast<TModalWindow>(modalRoot)) {
    if (TWindow* focusChild = modal->GetFocusChild()) {
      if (focusChild->OnMessage(UnwrapMessage(message))) {
        delete message;
        return;
      }
    }
  }
  if (TWindowManager* manager = GetWindowManager()) {
    manager->QueueScriptMessage(message, nullptr);
  } else {
    delete message;
  }
}

// --- Style coordinates ------------------------------------------------------------

namespace {

// Positions between these bounds are offsets from the parent's centre (kCenterCoordinate);
// positions above kEncodedFar are offsets from the far edge (kMaxCoordinate).
constexpr int kEncodedLow = 40000;    // positions above this are encoded
constexpr int kEncodedFar = 106666;   // ... and above this, from the far edge
constexpr int kRelativeSize = 80000;  // sizes above this reach to the far edge

// A position against the parent's extent.
int ResolvePos(int v, int size, int extent, bool alignGiven) {
  // Far encoding: kMaxCoordinate - 20 against an extent of 300 gives 280. Centred:
  // kCenterCoordinate + 10 with size 40 gives 150 - 20 + 10 = 140. A plain -30 without an explicit
  // align counts from the far edge and gives 270.
  if (v > kEncodedFar) return extent + (v - kMaxCoordinate);
  if (v > kEncodedLow) return extent / 2 - size / 2 + (v - kCenterCoordinate);
  if (v < 0 && !alignGiven) return extent + v;
  return v;
}

// The largest span that touches one edge and whose centre lies pos - 80000
// from the parent's centre.
void CentredSpan(int& pos, int& size, int extent) {
  int d = pos - kCenterCoordinate;
  if (d >= 0) {
    pos = 2 * d;
    size = size + extent - 2 * d - kMaxCoordinate;
  } else {
    pos = 0;
    size = size + extent + 2 * d - kMaxCoordinate;
  }
}

}  // namespace

// Plain positions are first shifted by alignment: centre subtracts half the size, far subtracts
// the whole size, and a zero size stops everything. With no parent the result stays as it is.
// Otherwise a negative size grows back from the position: pos 100 with size -40 in an extent of
// 300 gives size 40 at pos 60.
void ResolveAxis(int& pos, int& size, bool hasParent, int extent, bool centre, bool far, bool alignGiven) {
  if (pos < kEncodedLow || pos > kEncodedFar) {
    if (centre) {
      if (size == 0) return;
      pos -= size / 2;
    } else if (far) {
      if (size == 0) return;
      pos -= size;
    }
  }
  if (!hasParent) return;
  bool centred = pos > kEncodedLow && pos <= kEncodedFar;
  if (size > kRelativeSize) {
    if (centred) {
      CentredSpan(pos, size, extent);
    } else {
      // From the position to the far edge less (160000 - size); a far-edge
      // position is read the same way rather than as a centre offset.
      pos = ResolvePos(pos, size, extent, alignGiven);
      // Size kMaxCoordinate - 10 at pos 20 in an extent of 300 gives 300 - 20 - 10 = 270, ending
      // 10 short of the far edge.
      size = size + extent - pos - kMaxCoordinate;
    }
  } else if (size >= 0) {
    pos = ResolvePos(pos, size, extent, alignGiven);
  } else {
    size = -size;
    if (size <= kRelativeSize) {
      // The resolved position is the far edge of the window.
      pos = ResolvePos(pos, size, extent, alignGiven) - size;
    } else if (centred) {
      CentredSpan(pos, size, extent);
    } else {
      // Backwards from the position to the near edge plus (160000 - size):
      // the mirror of a size that reaches forward to the far edge.
      int end = ResolvePos(pos, 0, extent, alignGiven);
      pos = kMaxCoordinate - size;
      size = end > pos ? end - pos : 0;
    }
  }
}

// Without w or h in the style, the current size is used. Relative or negative values wait while
// the parent has no extent in that axis, and encoded or negative positions wait while the size is
// zero; the later PostInit run tries again. Align bit 1 centres x, 2 puts x at the far edge, 4 and
// 8 do the same for y.
void TWindow::InitRect(TWindowStyle* style) {
  int x = style->GetInt("x", 0);
  int y = style->GetInt("y", 0);
  int w = style->GetInt("w", GetWidth());
  int h = style->GetInt("h", GetHeight());
  int align = style->GetInt("align", -1);
  if (mParent) {
    if ((w < 0 || x < 0 || w > kRelativeSize || x > kEncodedLow) && mParent->GetWidth() == 0) return;
    if ((h < 0 || y < 0 || h > kRelativeSize || y > kEncodedLow) && mParent->GetHeight() == 0) return;
  }
  if ((x > kEncodedLow || x < 0) && w == 0) return;
  if ((y > kEncodedLow || y < 0) && h == 0) return;
  // An explicit align, even 0, stops plain negative positions from counting back from the far
  // edge.
  bool alignGiven = align != -1;
  if (!alignGiven) align = 0;
  int parentWidth = mParent ? mParent->GetWidth() : 0;
  int parentHeight = mParent ? mParent->GetHeight() : 0;
  ResolveAxis(x, w, mParent != nullptr, parentWidth, (align & 1) != 0, (align & 2) != 0, alignGiven);
  ResolveAxis(y, h, mParent != nullptr, parentHeight, (align & 4) != 0, (align & 8) != 0, alignGiven);
  // Only zero position or size is replaced, so a window left at 0 by an early return is placed on
  // a later run.
  SetPosition(mRect.left != 0 ? mRect.left : x, mRect.top != 0 ? mRect.top : y);
  SetSize(GetWidth() != 0 ? GetWidth() : w, GetHeight() != 0 ? GetHeight() : h);
}

int TWindow::ResolveCoordinate(int pos, int size, bool vertical, bool centre, bool far) const {
  int extent = mParent ? (vertical ? mParent->GetHeight() : mParent->GetWidth()) : 0;
  // Always passes alignGiven, so a plain negative position stays negative here rather than
  // counting from the far edge.
  ResolveAxis(pos, size, mParent != nullptr, extent, centre, far, true);
  return pos;
}

// --- Drawing ------------------------------------------------------------------------

void TWindow::DrawTree() {
  // A hidden window skips its whole subtree, and so does one that lies entirely outside the
  // current clip.
  if (!HasFlag(kWindowShown)) return;
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  TRect screen = GetScreenRect();
  TRect clip;
  clip.Intersect(renderer->GetClipRect(), screen);
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  // Drawing coordinates become this window's.
  bool viewport = screen.right != 0;
  if (viewport) renderer->PushViewport(screen);
  renderer->PushClipRect(clip);
  Draw();
  // Oldest first, so that the front child ends on top; a modal child is a
  // layer of its own. A snapshot: drawing may change the list.
  std::vector<TWindow*> children(mChildren.rbegin(), mChildren.rend());
  for (TWindow* child : children) {
    if (child->HasFlag(kWindowModalRoot)) continue;
    if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end()) continue;
    child->DrawTree();
  }
  PostDraw();
  if (viewport) renderer->PopViewport();
  renderer->PopClipRect();
}
