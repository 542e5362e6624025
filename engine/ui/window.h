// TWindow: the node of the user-interface tree and the base of every window.
// A window owns its children (the front child is the topmost: drawn last,
// hit first), keeps its rectangle in its parent's coordinates, draws itself
// and then its children, and answers input through its virtual operations.
// Windows in use are never deleted directly: they are detached and handed to
// the window manager, which deletes them at the start of its next event.
#pragma once

#include <cstdint>
#include <list>

#include "engine/platform/animtask.h"
#include "engine/platform/classid.h"
#include "engine/platform/event.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"

class TMessage;
class TModalWindow;
class TWindow;
class TWindowAnim;
class TWindowStyle;

// A point in some window's coordinates.
struct TPoint {
  int x = 0;
  int y = 0;
};

// Window flag bits. Bits 0 to 7 belong to the classes that set them in the
// field directly; SetFlags changes only bits 8 to 15.
enum TWindowFlag : uint32_t {
  kWindowModalRoot = 0x1,   // bubbling stops here; the draw walk does not descend into it
  kWindowTakesFocus = 0x2,  // a left press inside makes it the keyboard focus
  kWindowOffscreen = 0x4,   // marks windows for a render-to-texture pass
  kWindowGroupStart = 0x8,  // begins a group of radio buttons among its siblings
  kWindowShown = 0x100,     // shown and enabled: drawn, hit and found
  kWindowDrawn = 0x400,     // per-frame marker, cleared on the whole tree before every frame
  kWindowOpaque = 0x800,    // covers its modal completely and opaquely
};

// Relative style coordinates: positions above 40000 up to 106666 are offsets
// from the centred place (80000 is centred), above that from the far edge
// (160000 is the far edge); sizes above 80000 reach toward the far edge.
inline constexpr int kCenterCoordinate = 80000;
inline constexpr int kMaxCoordinate = 160000;

// One axis of the style coordinate rules: `extent` is the parent's width or
// height; without a parent only the alignment (centre or far) applies.
// `alignGiven` says whether the description had an "align" at all.
void ResolveAxis(int& pos, int& size, bool hasParent, int extent, bool centre, bool far, bool alignGiven);

// Visits the children of a window; Visit answering false stops the walk.
class TWindowSpider {
 public:
  virtual ~TWindowSpider() = default;
  virtual bool Visit(TWindow* child) = 0;
};

// Makes a new window of one registered type; null for a type that cannot
// be created by name.
using TWindowCreator = TWindow* (*)();

class TWindow {
  QX_ROOT_CLASS(TWindow)

 public:
  TWindow();
  // Deletes the subtree, front child first.
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // The creator registered for "Window".
  static TWindow* Create();

  // --- The virtual operations, with their default behaviour -------------

  // Called when added with activation, pushed as a modal or made root;
  // false makes AddChild undo the insertion.
  virtual bool Activate();
  // Reads "name", then the rectangle.
  virtual void Init(TWindowStyle* style);
  // After the children were created: grows to them when "fit" is set, then
  // reads the rectangle again (relative coordinates can resolve now).
  virtual void PostInit(TWindowStyle* style);
  // Draws the window itself, before its children; PostDraw draws over them.
  virtual void Draw();
  virtual void PostDraw();
  virtual bool AddChild(TWindow* child, bool activate);
  virtual void RemoveChild(TWindow* child);
  // Told to every window inside a modal window that was popped.
  virtual void OnModalPopped();
  virtual void Rescale(float factor, int value);
  // Offered messages while they bubble; true consumes.
  virtual bool OnMessage(TMessage* message);
  // The per-frame hook of the animation task and the game's window walk.
  virtual bool Update();
  // Input; points are in this window's coordinates; true means handled.
  virtual bool OnMouseDown(const TPoint& point);
  // Other buttons and the wheel: 0 right up, 1 right down, 2 middle up,
  // 3 middle down, 4 and 5 the extra buttons, 6 wheel forward, 7 wheel back.
  virtual bool OnMouseButton(const TPoint& point, int code);
  virtual bool OnMouseUp(const TPoint& point);
  virtual bool OnMouseMove(const TPoint& point);
  // The mouse left a window that tracked it, or tracking ended.
  virtual void OnMouseLeave();
  virtual bool OnChar(char c);
  // One typed character as UTF-8.
  virtual bool OnText(TStr utf8);
  virtual bool OnKeyDown(char key, int modifiers);
  virtual bool OnKeyUp(char key);
  virtual bool OnMouseHover(const TPoint& point);
  // The window became the keyboard focus.
  virtual void OnFocus(TWindow* previous);

  // --- Names, rectangle and flags ------------------------------------------

  TStr GetName() const { return mName; }
  void SetName(TStr name) { mName = name; }
  int GetSerial() const { return mSerial; }
  // The serial as "%8x": the window's handle in scripts.
  TStr GetIdString() const;

  const TRect& GetRect() const { return mRect; }
  int GetWidth() const { return mRect.Width(); }
  int GetHeight() const { return mRect.Height(); }
  TRect GetLocalRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
  // The rectangle moved by the origins of all ancestors.
  TRect GetScreenRect() const;
  void LocalToScreen(TPoint& point) const;
  void ScreenToLocal(TPoint& point) const;
  void ChildToParent(TPoint& point) const;
  void ParentToChild(TPoint& point) const;
  // Both invalidate the screen and keep the modal's opaque set up to date.
  void SetPosition(int x, int y);
  void SetSize(int width, int height);

  uint32_t GetFlags() const { return mFlags; }
  bool HasFlag(uint32_t flag) const { return (mFlags & flag) != 0; }
  void SetFlags(uint32_t flags);

  // --- The tree ------------------------------------------------------------

  TWindow* GetParent() const { return mParent; }
  TWindow* SetParent(TWindow* parent);
  const std::list<TWindow*>& GetChildren() const { return mChildren; }
  // The nearest ancestor that is a modal root and a TModalWindow.
  TModalWindow* GetModalParent() const;
  // Shown up to and including the modal root (false without one).
  bool IsShown() const;
  // This window or, depth permitting (-1: no limit), the first match among
  // the children, front to back, depth first.
  TWindow* FindChild(TStr name, int depth);
  // The first shown child under the point (this window's coordinates),
  // scanning from the child after `after` (from the front when null)
  // toward the back; this window when none.
  TWindow* FindChildAt(const TPoint& point, const TWindow* after = nullptr);
  // The deepest shown window under the point; depth 0 gives null.
  TWindow* FindWindowAt(TPoint point, int depth);
  // Grows (never shrinks) to the right and bottom edges of the children.
  void FitToChildren();
  // Detaches every child and hands it to the window manager for deletion.
  void DeleteChildren();
  // Visit for each child, front to back (or back to front); answers the
  // last result. Children added or removed by a visit do not upset it.
  bool ForEachChild(TWindowSpider* spider, bool backToFront);

  // The coordinate rules: fills in the position and size still at 0.
  void InitRect(TWindowStyle* style);
  // One coordinate resolved by the same rules against this window's parent
  // (its height when `vertical`, else its width); `size` is the extent of
  // what is placed, `centre` and `far` the anchors of "align".
  int ResolveCoordinate(int pos, int size, bool vertical, bool centre, bool far) const;

  // --- Animation -------------------------------------------------------------

  // The task that calls Update, made on first use on the modal's task list
  // and clock; null for a window outside any modal.
  TWindowAnim* GetAnimation();
  void StartAnimation(int delay, bool repeating, bool fromNow, bool catchUp);
  void DetachAnimation();

  // --- Events and messages ---------------------------------------------------

  // Routes an event into this window and, unhandled, on to the sibling
  // below the point or up to the parent.
  bool HandleEvent(const TEvent& event, bool focusTaken);
  // Offers the message to this window and up to its modal root, then to the
  // root's focus child, then to the window script. Takes the message.
  void DeliverMessage(TMessage* message);

  // Draws the window and its subtree when shown, clipped to its rectangle;
  // children that are modal roots are left to their own layer.
  void DrawTree();

  // Whether the window exists (not yet destroyed). Messages kept by scripts
  // may name windows long gone.
  static bool IsAlive(const TWindow* window);

 protected:
  // Flag bits of the low byte, which SetFlags leaves alone, set by their
  // owners.
  void AddOwnFlags(uint32_t flags) { mFlags |= flags; }
  // Deletes every child at once (the destructors of windows whose children
  // must go before their own state does).
  void DeleteChildrenNow();

 private:
  friend class TWindowAnim;

  // Tells the nearest modal ancestor whether this window now covers it.
  void UpdateOpaqueState(bool opaque);
  // The event handler of the event's type; false for types without one.
  bool CallHandler(const TEvent& event);

  TWindow* mParent = nullptr;
  std::list<TWindow*> mChildren;
  TRect mRect;
  TStr mName;
  uint32_t mFlags = kWindowShown;
  int mSerial;
  TWindowAnim* mAnimation = nullptr;
};

// The animation task of one window: each step calls the window's Update.
// Lives on its modal's task list and runs on its modal's clock. Window and
// task clear each other's pointer when either goes first.
class TWindowAnim : public TAnimTask {
 public:
  TWindowAnim(TWindow* window, TClock* clock) : TAnimTask(clock), mWindow(window) {}
  ~TWindowAnim() override;
  bool Animate() override;
  TWindow* GetWindow() const { return mWindow; }

 private:
  friend class TWindow;
  TWindow* mWindow;
};

// Spiders of the tree.

// Masks the flags of every child (and their subtrees when recursive).
class TWindowClearFlags : public TWindowSpider {
 public:
  TWindowClearFlags(uint32_t mask, bool recursive) : mMask(mask), mRecursive(recursive) {}
  bool Visit(TWindow* child) override;

 private:
  uint32_t mMask;
  bool mRecursive;
};

// Tells each window of a popped modal, after its own subtree.
class TModalPoppedSpider : public TWindowSpider {
 public:
  bool Visit(TWindow* child) override;
};

// The largest right and bottom edges of the children, starting from the
// window's own size.
class GetLargest : public TWindowSpider {
 public:
  GetLargest(int width, int height) : mWidth(width), mHeight(height) {}
  bool Visit(TWindow* child) override;
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }

 private:
  int mWidth;
  int mHeight;
};

// Detaches each child and schedules it for deletion.
class ChildrenDelete : public TWindowSpider {
 public:
  explicit ChildrenDelete(TWindow* parent) : mParent(parent) {}
  bool Visit(TWindow* child) override;

 private:
  TWindow* mParent;
};
