/*
 * Builds a slider window from style fields. Init reads the style once, stores the value silently,
 * sets mScale, then hands the loaded textures to the two texture setters. Each setter recomputes
 * the thickness and resizes the window across its length. SetValue clamps the value, moves the
 * thumb child and reports to the parent. The mouse handlers change mDragState and register or drop
 * the slider as a mouse tracker: pressing on the thumb starts a drag, and moving while dragging
 * sets the value from the cursor. Draw renders the three rail pieces as textured quads; the thumb
 * draws itself as a child.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/script/message.h"
#include "engine/ui/image.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

// The thumb exists from the start, so PlaceThumb, UpdateThickness and the mouse handlers can use
// it before any texture is set.
TSlider::TSlider() : mThumb(new TImage(true)) {}

TSlider::~TSlider() {
  // Until it has its textures the thumb is nobody's child.
  if (mThumb && !mThumb->GetParent()) delete mThumb;
}

TWindow* TSlider::Create() { return new TSlider; }

void TSlider::Init(TWindowStyle* style) {
  TWindow::Init(style);
  // The base TWindow::Init still runs on every call, so a later Init changes the name. Only the
  // slider's own fields are read just once.
  if (mInitialised) return;
  mInitialised = true;
  int w = style->GetInt("w", 0);
  int h = style->GetInt("h", 0);
  // A lookup that does not return the -1 default means hslider was given, and its boolean then
  // decides. Otherwise w 200, h 20 is horizontal, while w 100, h 100 is vertical because h < w is
  // false.
  if (style->GetNumber("hslider", -1) >= 0) {
    mHorizontal = style->GetBool("hslider", false);
  } else {
    mHorizontal = h < w;
  }
  TStr top = style->GetString("railtop", "");
  TStr middle = style->GetString("railmid", "");
  TStr bottom = style->GetString("railbot", "");
  TStr normal = style->GetString("sliderimage", "");
  TStr rollover = style->GetString("sliderrollimage", "");
  float scale = static_cast<float>(style->GetNumber("scale", 1.0));
  mCrossOffset = style->GetInt("yoffset", 0);
  // This placement uses the thumb before its texture is set; the PlaceThumb at the end repositions
  // it once its size is known.
  SetValue(static_cast<float>(style->GetNumber("value", 0)), true);
  // An empty name gives an empty pointer without a lookup; Draw skips rail pieces that have no
  // texture.
  auto load = [](const TStr& name) { return name.IsEmpty() ? TTexturePtr() : TTexture::Get(name, 0); };
  TTexturePtr thumbNormal = load(normal);
  TTexturePtr thumbRollover = load(rollover);
  // mScale must be set before the texture setters, because they scale the thumb and the rail
  // widths with it.
  mScale = scale;
  SetRailTextures(load(top), load(middle), load(bottom));
  SetThumbTextures(thumbNormal, thumbRollover);
  PlaceThumb();
}

void TSlider::SetValue(float value, bool silent) {
  // NaN (a zero-length slider dragged) counts as the start.
  mValue = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  if (mThumb) PlaceThumb();
  // The message goes out after the thumb has moved, so a parent reacting to it sees the new
  // position.
  if (!silent) Tell(kSliderValChanged);
}

void TSlider::PlaceThumb() {
  int thumbLength = mHorizontal ? mThumb->GetWidth() : mThumb->GetHeight();
  // The thumb travels the length minus its own length, so value 1 puts its far edge at the end.
  // For 200 long with a 20 thumb, 0.25 gives 0.25 * 180 = 45, truncated to an int.
  int along = static_cast<int>(mValue * static_cast<float>(Length() - thumbLength));
  if (mHorizontal) {
    // The cross coordinate is always the style's yoffset.
    mThumb->SetPosition(along, mCrossOffset);
  } else {
    mThumb->SetPosition(mCrossOffset, along);
  }
}

void TSlider::SetRailTextures(const TTexturePtr& top, const TTexturePtr& middle, const TTexturePtr& bottom) {
  mRailTop = top;
  mRailMiddle = middle;
  mRailBottom = bottom;
  UpdateThickness();
}

void TSlider::SetThumbTextures(const TTexturePtr& normal, const TTexturePtr& rollover) {
  mThumbNormal = normal;
  mThumbRollover = rollover;
  mThumb->SetTexture(normal, mScale);
  // Only the first call adds the thumb as a child; from then on the destructor no longer deletes
  // it itself.
  if (!mThumb->GetParent()) AddChild(mThumb, true);
  UpdateThickness();
}

void TSlider::UpdateThickness() {
  mThickness = 0;
  for (const TTexturePtr& rail : {mRailTop, mRailMiddle, mRailBottom}) {
    if (!rail) continue;
    // Rail images are measured by width whatever the orientation, since a horizontal rail draws
    // them turned. For example, a 12-wide middle at scale 3 gives 36.
    float width = mScale * static_cast<float>(rail->GetWidth());
    if (static_cast<float>(mThickness) < width) mThickness = static_cast<int>(width);
  }
  if (mThumb) {
    TRect thumb = mThumb->GetScreenRect();
    // The thumb's screen rect already carries the scale: a 20 thumb at scale 2 gives 40, and a 20
    // thumb with yoffset -4 gives 24.
    int across = std::abs(mCrossOffset) + (mHorizontal ? thumb.Height() : thumb.Width());
    mThickness = std::max(mThickness, across);
  }
  // Only the cross size changes and the length stays as given. With no images at all the thickness
  // is 0.
  if (mHorizontal) {
    SetSize(GetWidth(), mThickness);
  } else {
    SetSize(mThickness, GetHeight());
  }
}

void TSlider::Draw() {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  // The frame's own 2D block is usually open already; asking again would
  // only complain in the log.
  End2dScope scope;
  if (!renderer->IsIn2d()) scope.open = renderer->Begin2d();
  renderer->SetBlendMode(TDxDisplayHandler::kBlendNormal);
  renderer->SetCullMode(TDxDisplayHandler::kCullNone);
  // The rail alpha is clamped and scaled to 0..255 into the top byte of a white colour; 0.5 gives
  // 127 << 24.
  uint32_t white = (static_cast<uint32_t>(std::clamp(mRailAlpha, 0.0f, 1.0f) * 255.0f) << 24) | 0xFFFFFFu;
  int topLength = mRailTop ? mRailTop->GetHeight() : 0;
  int bottomLength = mRailBottom ? mRailBottom->GetHeight() : 0;
  struct Piece {
    const TTexturePtr* texture;
    int length;
  } pieces[] = {{&mRailTop, topLength}, {&mRailMiddle, Length() - topLength - bottomLength}, {&mRailBottom, bottomLength}};
  TVertex vertices[6];
  int offset = 0;
  for (const Piece& piece : pieces) {
    const TTexturePtr& texture = *piece.texture;
    if (!texture || !texture->GetData()) continue;
    const TTextureData* data = texture->GetData();
    int width = texture->GetWidth();
    // The piece is centred across the thickness with integer halving: thickness 20 and width 12
    // give 4, so it covers rows 4 to 15.
    float across = static_cast<float>((mThickness - width) / 2);
    // u and v take only the image's share of its surface; a zero surface size gives 0.
    float u = data->mSurfaceWidth ? static_cast<float>(data->mWidth) / static_cast<float>(data->mSurfaceWidth) : 0;
    float v = data->mSurfaceHeight ? static_cast<float>(data->mHeight) / static_cast<float>(data->mSurfaceHeight) : 0;
    float a0 = static_cast<float>(offset), a1 = static_cast<float>(offset + piece.length);
    float c0 = across, c1 = across + static_cast<float>(width);
    // Corners as (along, across, u, v): upright, the image's top runs along
    // the start; turned for a horizontal rail, its left side lies below.
    struct Corner {
      float along, across, u, v;
    } corners[4];
    if (mHorizontal) {
      corners[0] = {a0, c0, u, 0};
      corners[1] = {a1, c0, u, v};
      corners[2] = {a1, c1, 0, v};
      corners[3] = {a0, c1, 0, 0};
    } else {
      corners[0] = {a0, c0, 0, 0};
      corners[1] = {a0, c1, u, 0};
      corners[2] = {a1, c1, u, v};
      corners[3] = {a1, c0, 0, v};
    }
    // These are two triangles sharing the 0–2 diagonal to make the quad.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
      const Corner& c = corners[order[i]];
      TVertex& out = vertices[i];
      out = TVertex();
      out.x = mHorizontal ? c.along : c.across;
      out.y = mHorizontal ? c.across : c.along;
      out.z = 0.1f;
      out.w = 0.5f;
      out.diffuse = white;
      out.specular = 0xFF000000u;
      out.u = c.u;
      out.v = c.v;
    }
    renderer->SetTexture(texture);
    renderer->DrawVertices(4, TVertexSet::InitKind2(vertices, 6));
    // The offset advances only for pieces actually drawn, so each piece starts where the last one
    // ended.
    offset += piece.length;
  }
}

void TSlider::ShowThumb(bool rollover) {
  // Without a rollover image the normal one is used. The texture is set again only when it differs
  // from the current one.
  const TTexturePtr& texture = rollover && mThumbRollover ? mThumbRollover : mThumbNormal;
  if (mThumb->GetTexture() != texture) mThumb->SetTexture(texture, mScale);
}

void TSlider::Tell(int type) {
  // Without a parent, no message is built.
  if (TWindow* parent = GetParent()) parent->DeliverMessage(new TMessage(type, GetName(), nullptr));
}

bool TSlider::OnMouseDown(const TPoint& point) {
  // Before the thumb has become a child, that is before its textures are set, clicks are declined.
  if (!mThumb->GetParent()) return false;
  TRect thumb = mThumb->GetRect();
  if (thumb.Contains(point.x, point.y)) {
    mDragState = 1;
    // Registering as a tracker keeps mouse moves coming while the cursor is off the slider, which
    // is how a drag below the rail still works.
    if (TWindowManager* manager = GetWindowManager()) manager->AddMouseTracker(this);
    return true;
  }
  int leading = mHorizontal ? thumb.left : thumb.top;
  // A click before the thumb's leading edge pages up; a click anywhere past the thumb pages down.
  // With the thumb at 90..110, local 89 pages up and 111 pages down, and the value is left
  // unchanged.
  Tell(Along(point) < leading ? kSliderPageUp : kSliderPageDown);
  return true;
}

bool TSlider::OnMouseMove(const TPoint& point) {
  TWindowManager* manager = GetWindowManager();
  bool inThumb = mThumb->GetRect().Contains(point.x, point.y);
  ShowThumb(inThumb || mDragState != 0);
  // The slider stays tracked while the cursor is inside or a drag is running. Leaving while not
  // dragging drops the tracking and restores the normal look.
  if (GetLocalRect().Contains(point.x, point.y) || mDragState != 0) {
    if (manager) manager->AddMouseTracker(this);
  } else {
    if (manager) manager->RemoveMouseTracker(this);
    ShowThumb(false);
  }
  if (mDragState == 0) return false;
  int length = Length();
  // The value is the cursor's share of the whole length, not corrected for where the thumb was
  // grabbed; SetValue clamps it. Local 100 of 200 gives 0.5, and a zero length gives 0.
  SetValue(length > 0 ? static_cast<float>(Along(point)) / static_cast<float>(length) : 0.0f, false);
  return true;
}

bool TSlider::OnMouseUp(const TPoint& point) {
  if (mDragState == 0) return false;
  mDragState = 0;
  // Releasing over the thumb keeps the rollover look. Releasing outside the slider also drops the
  // tracking.
  ShowThumb(mThumb->GetRect().Contains(point.x, point.y));
  if (!GetLocalRect().Contains(point.x, point.y)) {
    if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseTracker(this);
    ShowThumb(false);
  }
  Tell(kSliderMouseUp);
  return true;
}

void TSlider::OnMouseLeave() {
  // During a drag, leaving is ignored so that the drag keeps both its look and its tracking.
  if (mDragState != 0) return;
  ShowThumb(false);
  if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseTracker(this);
}
