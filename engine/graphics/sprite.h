// TSprite: a node of a sprite tree. Each node has an optional texture, its
// own draw spec (transform, centre, tint, alpha, flips, source rectangle,
// blend kind), a layer and a list of children kept in layer order. Windows
// and game objects build trees, place nodes by writing their specs, and
// draw, measure and hit-test a whole tree with one call on its root, giving
// the spec of whatever holds the root. Children with negative layers lie
// beneath their parent's image, the others above it.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <list>

#include "engine/graphics/drawspec.h"
#include "engine/platform/classid.h"
#include "engine/platform/rect.h"

class TTexture;
using TTexturePtr = boost::shared_ptr<TTexture>;
class TSprite;
using TSpritePtr = boost::shared_ptr<TSprite>;

class TSprite : public boost::enable_shared_from_this<TSprite> {
  QX_ROOT_CLASS(TSprite)

 public:
  // Sprites live only behind shared references: use Create (or a subclass's
  // factory).
  static TSpritePtr Create(int layer, const TTexturePtr& texture = TTexturePtr());
  virtual ~TSprite();
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  // Draws the tree under `parent` (the spec of what holds it). `depth` limits
  // the recursion: 0 draws this node alone, -1 the whole tree.
  virtual void Draw(const TDrawSpec& parent, int depth = -1);
  // False when the child is not in the list.
  virtual bool RemoveChild(const TSpritePtr& child);
  // The bounding rectangle of the image (right and bottom are the extreme
  // coordinates themselves) united with the children's; the inverted
  // kNoRect when there is nothing. Invisible sprites are measured too.
  virtual TRect GetRect(const TDrawSpec& parent, int depth = -1);
  // Whether (x, y), in the coordinates of `parent`'s output, hits the tree:
  // the rectangle test (right and bottom edges excluded), then, unless the
  // threshold is negative, the drawn alpha at the point against the threshold.
  virtual bool HitTest(int x, int y, const TDrawSpec& parent, int alphaThreshold, int depth = -1);
  virtual void SetTexture(const TTexturePtr& texture);
  // Stable: equal layers keep their order.
  virtual void SortChildren();

  // Takes the child from any other parent and puts it after the children of
  // its layer; adding a child again to the same parent changes nothing.
  void AddChild(const TSpritePtr& child);
  // Re-sorts the parent's list when the layer changes.
  void SetLayer(int layer);
  int GetLayer() const { return mLayer; }
  bool IsVisible() const { return mVisible; }
  void SetVisible(bool visible) { mVisible = visible; }
  TSprite* GetParent() const { return mParent; }
  TTexturePtr GetTexture() const;
  // The node's own spec; owners move, turn, tint and flip it by writing it.
  TDrawSpec& GetSpec() { return mSpec; }
  const TDrawSpec& GetSpec() const { return mSpec; }
  const std::list<TSpritePtr>& GetChildren() const { return mChildren; }

  // The rectangle of a sprite that has nothing to measure: it vanishes in a
  // union.
  static const TRect kNoRect;
  // Sprites alive now.
  static int GetLivingCount();
  // The shared 4x4 target of pixel-accurate hit tests; empty until one is
  // made, and again once no sprite is alive.
  static TTexturePtr GetHitTestTarget();

 protected:
  explicit TSprite(int layer);
  // The children drawn before the node's own image (negative layers), or
  // those drawn after it; each under `combined` at depth - 1, nothing when
  // depth is 0.
  void DrawChildrenBelow(const TDrawSpec& combined, int depth);
  void DrawChildrenAbove(const TDrawSpec& combined, int depth);

 private:
  TSprite* mParent = nullptr;  // the parent owns the child, not the reverse
  bool mVisible = true;
  int mLayer = 0;
  TTexturePtr mTexture;
  TDrawSpec mSpec;
  std::list<TSpritePtr> mChildren;
};
