/*
 * Builds one storyboard cell from its Lua tables and runs it through its life on the page. The
 * constructor reads the cell's flags. Build then reads its bounds, location, colour layers and
 * speech bubbles in the order their lists give, sorts the layers into draw groups, and places
 * every group on a pivot that scaling grows about. The owning Storyboard moves the cell on with
 * Intro, ActivateFirst, Activate, Deactivate, CrossDeactivate and CrossActivate. Each of these
 * starts tweens whose completion callback, AnimationComplete, advances mState. While the cell is
 * active, Update shows its bubbles one at a time: each waits for the previous voice to end
 * (reported through SoundCallBack) or for its reading time to pass, then for the bubble end delay.
 */
#include "Framework/src/storyboard/storyboardcell.h"

#include <cmath>
#include <utility>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/characterdialog.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luatable.h"
#include "engine/ui/stylekeys.h"

namespace {

using Cell = Storyboard::Cell;

// Returns the string table's text for the label, or the label itself when there is no platform or
// no string table.
TStr LookUpText(TStr label) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : label;
}

// A "bounds" or "location" table: a corner and a size.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
// Corner and size are separate key lists so that a location table, which Build reads for its
// corner only, can reuse the corner keys.
constexpr TStyleKey<Box> kCornerKeys[] = {StyleInt("x", &Box::x), StyleInt("y", &Box::y)};
constexpr TStyleKey<Box> kSizeKeys[] = {StyleInt("w", &Box::w), StyleInt("h", &Box::h)};

// Example: x 50, y 50, w 200, h 150 gives the rect (50, 50, 250, 200).
TRect RectOf(const TLuaTable& table) {
  Box box;
  ReadStyle(table, kCornerKeys, box, ReportError);
  ReadStyle(table, kSizeKeys, box, ReportError);
  return TRect(box.x, box.y, box.x + box.w, box.y + box.h);
}

// What a speech bubble's table says.
struct BubbleLooks {
  std::unique_ptr<TLuaTable> bounds;
  TStr sound;
  TStr image;
  TVec2 position;
  TVec2 centre;
  TStr text;
};
constexpr TStyleKey<BubbleLooks> kBubbleKeys[] = {
    StyleTable("bounds", &BubbleLooks::bounds, {"boundsTable", "storyboard", 31, true}),
    StyleString("sound", &BubbleLooks::sound),
    StyleString("image", &BubbleLooks::image),
    StyleVec2("x", "y", &BubbleLooks::position),
    StyleVec2("xcenter", "ycenter", &BubbleLooks::centre),
    StyleString("text", &BubbleLooks::text),
};

// Whether a colour layer moves or turns.
struct LayerMotion {
  std::unique_ptr<TLuaTable> move;
  std::unique_ptr<TLuaTable> rotate;
};
constexpr TStyleKey<LayerMotion> kLayerMotionKeys[] = {
    StyleTable("move", &LayerMotion::move),
    StyleTable("rotate", &LayerMotion::rotate),
};

// What a cell's table, and its entry in the progression, say.
struct CellLooks {
  TStr name;
  bool alwaysOnTop = false;
  bool ignoreScaleEffects = false;
  bool crossfade = false;
  std::unique_ptr<TLuaTable> bounds;
  std::unique_ptr<TLuaTable> location;
  std::unique_ptr<TLuaTable> colours;
  std::unique_ptr<TLuaTable> speech;
  TStr grey;
  std::unique_ptr<TLuaTable> order;  // of the colour layers, then of the bubbles
};
constexpr TStyleKey<CellLooks> kCellKeys[] = {
    StyleString("name", &CellLooks::name),
    StyleBool("alwaysontop", &CellLooks::alwaysOnTop),
    StyleBool("ignorescaleeffects", &CellLooks::ignoreScaleEffects),
};
// Read from the cell's entry in the progression, not from its cell table, so crossfade is a
// property of the progression step.
constexpr TStyleKey<CellLooks> kEntryKeys[] = {StyleBool("crossfade", &CellLooks::crossfade)};
constexpr TStyleKey<CellLooks> kBuildKeys[] = {
    StyleTable("bounds", &CellLooks::bounds, {"boundsTable", "storyboard", 234, true}),
    StyleTable("location", &CellLooks::location, {"locationTable", "storyboard", 242, true}),
    StyleTable("colorlayers", &CellLooks::colours, {"colorTable", "storyboard", 250, true}),
    StyleTable("speechbubbles", &CellLooks::speech, {"speechTable", "storyboard", 258, true}),
    StyleString("greyscale", &CellLooks::grey),
};
// Both order lists write the same CellLooks::order field. Build moves the colour order out before
// it reads the speech order, so the second read cannot replace a table still in use.
constexpr TStyleKey<CellLooks> kColourOrderKeys[] = {
    StyleTable("order", &CellLooks::order, {"colorOrderTable", "storyboard", 277, true}),
};
constexpr TStyleKey<CellLooks> kSpeechOrderKeys[] = {
    StyleTable("order", &CellLooks::order, {"speechOrderTable", "storyboard", 304, true}),
};

float Distance(const TVec2& a, const TVec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Ticks of a millisecond count, never below 0.
uint32_t Ms(int ms) { return ms > 0 ? static_cast<uint32_t>(ms) : 0; }

}  // namespace

// --- Groups --------------------------------------------------------------------

Cell::DrawController::DrawController() : group(TSprite::Create(0)) { drawing = &group->GetSpec(); }

// Drops any tweens still aimed at this controller before it is freed.
Cell::DrawController::~DrawController() { RemoveTransforms(this); }

// The group sprite is drawn with a default spec. Each layer is then drawn with the group's spec,
// so the layers follow the group's scale, alpha and position.
void Cell::DrawController::Draw() {
  const TDrawSpec& spec = group->GetSpec();
  group->Draw(TDrawSpec());
  for (AnimatedBitmap* layer : layers) layer->DrawLayers(spec);
}

// --- Speech bubbles ------------------------------------------------------------

Cell::SpeechBubble::SpeechBubble(Cell* owner, const TLuaTable& table)
    : cell(owner), image(TSprite::Create(0)), textSprite(TSprite::Create(0)) {
  // Tweens reach the sprites through these drawing pointers. Both sprites start invisible until
  // Show fades them in.
  imageTransform.drawing = &image->GetSpec();
  textTransform.drawing = &textSprite->GetSpec();
  image->GetSpec().alpha = 0.0f;
  textSprite->GetSpec().alpha = 0.0f;
  BubbleLooks looks;
  // An unreadable table leaves complete false, and Build then marks the cell incomplete.
  if (!ReadStyle(table, kBubbleKeys, looks, ReportError)) return;
  // With no audio manager, sound stays empty and Show treats the bubble as unvoiced.
  if (AudioManager* audio = AudioManager::Instance()) sound = audio->Register(looks.sound, true);
  if (!looks.image.IsEmpty()) {
    hasImage = true;
    image->SetTexture(TTexture::Get(looks.image, 0));
    TDrawSpec& spec = image->GetSpec();
    spec.SetPosition(looks.position);
    spec.AnchorAt(looks.centre);
  }
  const TStr text = LookUpText(looks.text);
  // The time a bubble without a voice stays current: a base plus a cost for each readable
  // character.
  readingTime = CharacterDialog::kReadingBaseMs + CharacterDialog::kReadingMsPerCharacter *
                                                      CharacterDialog::CountReadableCharacters(text);

  // The text is laid out at twice its size and shown at half, so that it
  // stays sharp while the cell grows.
  const TRect box = RectOf(*looks.bounds);
  // Integer division: a box (100, 100, 301, 200) has its centre at (200, 150).
  const TVec2 centre(static_cast<float>((box.left + box.right) / 2), static_cast<float>((box.top + box.bottom) / 2));
  // A 200 by 100 box becomes 400 by 200 with the same centre.
  textRect = Storyboard::ScaleRectAbout(box, centre, 2.0f);
  TStr fontName;
  // Without a speech bubble font, the colour stays fully transparent and the font name stays
  // empty.
  TColor colour{0, 0, 0, 0};
  if (const TLuaTable* font = cell->mStoryboard->GetSpeechBubbleFont()) {
    TStyleFont face;
    ReadStyle(*font, kStyleFontKeys, face, ReportError);
    fontName = face.name;
    textSize = 2 * face.size;
    colour = face.colour;
  }
  textGraphic = TTextGraphic::Create(text, textRect.Width(), textRect.Height(), TTextGraphic::kCentre, fontName,
                                     textSize, colour);
  // Shrinks the font one step at a time while lines overflow the box. It stops at kMinTextSize, so
  // text may still overflow at that size.
  while (textGraphic->GetOverflowLineCount(1.0f, 0) > 0 && textSize > kMinTextSize) {
    textGraphic->SetSize(--textSize);
  }
  textGraphic->SetAlignment(TTextGraphic::kCentre | TTextGraphic::kMiddle);
  // The texture starts see-through: the text must bring its own alpha.
  textGraphic->SetCompositeMode(true);
  // Centred on the doubled box and floored to a whole pixel. The 0.5 scale below brings it back to
  // the bubble box's size.
  textSprite->GetSpec().SetPosition(TVec2(std::floor(static_cast<float>(textRect.left + textRect.right) / 2.0f),
                                          std::floor(static_cast<float>(textRect.top + textRect.bottom) / 2.0f)));
  textSprite->GetSpec().matrix.Scale(0.5f);
  // Set only when every step above was reached.
  complete = true;
}

Cell::SpeechBubble::~SpeechBubble() {
  // An empty key would name every sound.
  if (!sound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Unregister(sound);
  }
  if (textGraphic) TTextGraphic::Destroy(textGraphic);
  RemoveTransforms(&imageTransform);
  RemoveTransforms(&textTransform);
}

// Adds one alpha tween to the target. Without a transform manager nothing fades and the alpha
// stays as it is.
void Cell::SpeechBubble::Fade(TM_Transform* target, float from, float to, int time) {
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  TM_Step* step = new TM_Step;
  step->Add(new TM_Alpha(Ms(time), 0, from, to, kEasing));
  tweens->Add(target, step);
}

void Cell::SpeechBubble::Show(int time, float alpha) {
  AudioManager* audio = AudioManager::Instance();
  // The play passes the cell's SoundCallBack, which tells the cell when the voice ends.
  voicePlaying = !sound.IsEmpty() && audio && audio->Play(sound, new SoundPlayData(false, &cell->mSoundCallBack, 0));
  // Without a voice the bubble is read instead; nothing else is stopped.
  if (!voicePlaying) cell->mReadingCountdown = std::max<uint32_t>(readingTime, 1);
  shown = true;
  if (hasImage) Fade(&imageTransform, 0.0f, alpha, time);
  Fade(&textTransform, 0.0f, alpha, time);
}

// Fades from the current alpha. Clearing shown keeps Pause and Resume away from this bubble's
// voice.
void Cell::SpeechBubble::SetAlpha(int time, float alpha) {
  shown = false;
  if (hasImage) Fade(&imageTransform, kTweenCurrent, alpha, time);
  Fade(&textTransform, kTweenCurrent, alpha, time);
}

// Creates the text texture once, clears it to transparent, and draws the text into it. It anchors
// the sprite at the texture's centre so the 0.5 scale shrinks the text about its middle. Returns
// false only when the texture cannot be created.
bool Cell::SpeechBubble::CreateTextures() {
  // Nothing to draw into without a text box.
  if (!textGraphic || textRect.Width() <= 0 || textRect.Height() <= 0) return true;
  TTexturePtr texture = textSprite->GetTexture();
  if (!texture) {
    texture = TTexture::Create(textRect.Width(), textRect.Height(), true);
    if (!texture) {
      ReportError("TTexture::Create failed", "storyboard", 123, false);
      return false;
    }
    textSprite->SetTexture(texture);
  }
  const TRect area(0, 0, texture->GetWidth(), texture->GetHeight());
  if (TRenderer* renderer = TRenderer::Existing()) renderer->FillRect(area, TColor{0, 0, 0, 0}, texture);
  textGraphic->DrawInRect(area, 1.0f, 0, 1.0f, texture);
  TDrawSpec& spec = textSprite->GetSpec();
  spec.AnchorAt(TVec2(static_cast<float>(texture->GetWidth() / 2), static_cast<float>(texture->GetHeight() / 2)));
  return true;
}

void Cell::SpeechBubble::Pause() {
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Pause(&imageTransform);
    tweens->Pause(&textTransform);
  }
  // Only the current bubble's voice, and only while it still plays, is paused.
  if (shown && voicePlaying) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Pause(sound);
  }
}

void Cell::SpeechBubble::Resume() {
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Resume(&imageTransform);
    tweens->Resume(&textTransform);
  }
  if (shown && voicePlaying) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Resume(sound);
  }
}

// --- The cell ------------------------------------------------------------------

Cell::Cell(Storyboard* storyboard, TLuaTable& table, const TLuaTable& entry)
    : mAnimationComplete(this),
      mSoundCallBack(this),
      mStoryboard(storyboard),
      mGreyGroup(std::make_shared<DrawController>()),
      mBubbleGroup(std::make_shared<DrawController>()),
      mGreyPicture(TSprite::Create(0)) {
  // Flags come from the cell table, and crossfade from the progression entry.
  CellLooks looks;
  ReadStyle(table, kCellKeys, looks, ReportError);
  ReadStyle(entry, kEntryKeys, looks, ReportError);
  mName = looks.name;
  mAlwaysOnTop = looks.alwaysOnTop;
  mIgnoreScaleEffects = looks.ignoreScaleEffects;
  mCrossfade = looks.crossfade;
  // The first bubble waits this delay after the cell becomes active, as later bubbles do after a
  // voice ends.
  mBubbleCountdown = storyboard->GetBubbleEndDelay();
  mComplete = Build(table);
}

Cell::~Cell() {
  // A voice still playing must not call back into a cell that is gone.
  if (AudioManager* audio = AudioManager::Instance()) audio->ForgetCallBack(&mSoundCallBack);
  mBubbles.clear();
  mColourGroups.clear();
  mGreyGroup.reset();
  mBubbleGroup.reset();
  mColourLayers.clear();
}

// Returns false when a required table is missing or a colour layer is absent; building stops
// there. Returns false when any bubble is missing or incomplete; those bubbles are skipped and the
// rest are built.
bool Cell::Build(TLuaTable& table) {
  CellLooks looks;
  if (!ReadStyle(table, kBuildKeys, looks, ReportError)) return false;
  // Only the size of the bounds is used; the position comes from the location table below.
  mBounds = RectOf(*looks.bounds);

  if (!looks.grey.IsEmpty()) mGreyPicture->SetTexture(TTexture::Get(looks.grey, 0));
  mGreyPicture->GetSpec().AnchorTopLeft();

  const TLuaTable* colours = looks.colours.get();
  if (!ReadStyle(*colours, kColourOrderKeys, looks, ReportError)) return false;
  const std::unique_ptr<TLuaTable> colourOrder = std::move(looks.order);
  // Lua lists start at 1. Layers are kept in the order the list gives.
  for (int i = 1; i <= colourOrder->GetCount(); ++i) {
    const TStr name = colourOrder->GetString(static_cast<double>(i), "");
    std::unique_ptr<TLuaTable> layerTable(colours->GetTable(name.CStr()));
    if (!layerTable) {
      ReportError("layerTable", "storyboard", 289, true);
      return false;
    }
    auto layer = std::make_shared<ColorLayer>();
    LayerMotion motion;
    ReadStyle(*layerTable, kLayerMotionKeys, motion, ReportError);
    // A layer that moves or rotates is drawn clipped to the cell's frame (see DrawColour).
    layer->moves = motion.move || motion.rotate;
    layer->InitFromTable(*layerTable);
    mColourLayers.push_back(std::move(layer));
  }

  const TLuaTable* speech = looks.speech.get();
  if (!ReadStyle(*speech, kSpeechOrderKeys, looks, ReportError)) return false;
  const std::unique_ptr<TLuaTable> speechOrder = std::move(looks.order);
  bool complete = true;
  for (int i = 1; i <= speechOrder->GetCount(); ++i) {
    const TStr name = speechOrder->GetString(static_cast<double>(i), "");
    std::unique_ptr<TLuaTable> bubbleTable(speech->GetTable(name.CStr()));
    // A missing bubble is reported and skipped, not fatal; the cell is then flagged incomplete.
    if (!bubbleTable) {
      ReportError("speechBubbleTable", "storyboard", 316, true);
      complete = false;
      continue;
    }
    mBubbles.push_back(std::make_shared<SpeechBubble>(this, *bubbleTable));
    complete = complete && mBubbles.back()->IsComplete();
  }
  // The next bubble to show.
  mNextBubble = 0;

  // Runs of layers that move, and of layers that do not, share a group.
  mGreyGroup->group->AddChild(mGreyPicture);
  for (size_t i = 0; i < mColourLayers.size(); ++i) {
    const bool moves = mColourLayers[i]->moves;
    // Example: layers still, still, moving, still make three groups: the first two unclipped, the
    // third clipped, the fourth unclipped.
    if (i == 0 || moves != mColourLayers[i - 1]->moves) {
      mColourGroups.push_back(std::make_shared<DrawController>());
      mColourGroups.back()->clip = moves;
    }
    mColourGroups.back()->layers.push_back(mColourLayers[i].get());
  }
  for (const BubblePtr& bubble : mBubbles) {
    mBubbleGroup->group->AddChild(bubble->image);
    mBubbleGroup->group->AddChild(bubble->textSprite);
  }

  Box corner;
  ReadStyle(*looks.location, kCornerKeys, corner, ReportError);
  // The size comes from the bounds and the corner from the location: location (50, 50) with bounds
  // 200 by 150 gives (50, 50, 250, 200).
  mHomeRect = TRect(corner.x, corner.y, corner.x + mBounds.Width(), corner.y + mBounds.Height());
  mRect = mHomeRect;
  ComputePivot();
  PlaceGroups();
  return complete;
}

// Finds the point the cell is scaled about when it becomes active. It uses the working rect mRect
// and the storyboard's active scale.
void Cell::ComputePivot() {
  const TVec2 screen(static_cast<float>(kCentreX), static_cast<float>(kCentreY));
  const int cx = (mRect.left + mRect.right) / 2;
  const int cy = (mRect.top + mRect.bottom) / 2;
  const TVec2 centre(static_cast<float>(cx), static_cast<float>(cy));
  TVec2 pivot = centre;
  // Cell centred horizontally: the pivot is on the screen's centre line, on the top edge for a
  // cell below the screen centre, otherwise on its bottom row.
  if (cx == kCentreX) {
    pivot = TVec2(screen.x, static_cast<float>(cy > kCentreY ? mRect.top : mRect.bottom - 1));
  } else {
    // The points where the line from the screen centre through the cell's
    // centre crosses the cell's edges; the farthest from the screen centre
    // lets the cell grow toward it.
    const float slope = (screen.y - centre.y) / (screen.x - centre.x);
    std::vector<TVec2> crossings;
    for (const int edge : {mRect.left, mRect.right - 1}) {
      crossings.emplace_back(static_cast<float>(edge), screen.y + slope * (static_cast<float>(edge) - screen.x));
    }
    // A level line never meets the top or the bottom edge.
    if (slope != 0.0f) {
      for (const int edge : {mRect.top, mRect.bottom - 1}) {
        crossings.emplace_back(screen.x + (static_cast<float>(edge) - screen.y) / slope, static_cast<float>(edge));
      }
    }
    // If no crossing survives, the pivot stays at the cell's centre.
    float farthest = -1.0f;
    for (const TVec2& point : crossings) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) continue;
      // Crossings outside the rect, after truncation to whole pixels, are dropped.
      if (!mRect.Contains(static_cast<int>(point.x), static_cast<int>(point.y))) continue;
      const float distance = Distance(point, screen);
      if (distance > farthest) {
        farthest = distance;
        pivot = point;
      }
    }
  }
  const float scale = mStoryboard->GetActiveScale();
  TRect grown = ScaleRectAbout(mRect, pivot, scale);
  const auto centreOf = [](const TRect& r) {
    return TVec2(static_cast<float>((r.left + r.right) / 2), static_cast<float>((r.top + r.bottom) / 2));
  };
  // When scaling would carry the cell's centre farther than the screen centre is, the pivot is
  // shifted by the gap between the grown centre and the screen centre, and the grown rect is
  // recomputed.
  if (Distance(centreOf(grown), centre) > Distance(screen, centre)) {
    pivot = pivot + (screen - centreOf(grown));
    grown = ScaleRectAbout(mRect, pivot, scale);
  }
  // Keeps the enlarged cell on the screen; a cell that does not grow has
  // nothing to keep there.
  if (scale != 1.0f) {
    const float growth = scale - 1.0f;
    if (grown.left < 0) {
      // Moving the pivot by dx moves a grown edge by -growth·dx. With scale 1.5 and grown.left
      // -10, the pivot moves 20 left and the grown left edge lands on 0.
      pivot.x += static_cast<float>(grown.left) / growth;
    } else if (grown.right >= kScreenWidth + 1) {
      // Same rule: an overhang of 10 past the right screen edge moves the pivot 20 right when the
      // growth is 0.5.
      pivot.x += static_cast<float>(grown.right - kScreenWidth) / growth;
    }
    if (grown.top < 0) {
      pivot.y += static_cast<float>(grown.top) / growth;
    } else if (grown.bottom >= kScreenHeight + 1) {
      pivot.y += static_cast<float>(grown.bottom - kScreenHeight) / growth;
    }
  }
  mPivot = pivot;
}

// The groups are positioned at the pivot and anchored at its offset from the rect's corner, so
// scaling happens about the pivot. MoveBy shifts the bubbles from where they already are, so this
// must run only once per build.
void Cell::PlaceGroups() {
  // Cell coordinates start at the cell's top-left corner; the groups sit on
  // the pivot, so their pictures are moved back by the pivot's offset.
  const TVec2 offset = mPivot - TVec2(static_cast<float>(mRect.left), static_cast<float>(mRect.top));
  for (DrawController* group : AllGroups()) {
    TDrawSpec& spec = group->GetSpec();
    spec.SetPosition(mPivot);
    spec.AnchorAt(offset);
  }
  mGreyPicture->GetSpec().SetPosition(-offset);
  for (const LayerPtr& layer : mColourLayers) {
    const TVec2 at = layer->GetPosition() - offset;
    layer->SetOffset(static_cast<int>(at.x), static_cast<int>(at.y));
  }
  for (const BubblePtr& bubble : mBubbles) {
    bubble->image->GetSpec().MoveBy(-offset);
    bubble->textSprite->GetSpec().MoveBy(-offset);
  }
}

// Grey group, bubble group, then the colour groups in draw order. The pointers stay valid while
// the cell holds its shared groups.
std::vector<Cell::DrawController*> Cell::AllGroups() {
  std::vector<DrawController*> groups{mGreyGroup.get(), mBubbleGroup.get()};
  for (const GroupPtr& group : mColourGroups) groups.push_back(group.get());
  return groups;
}

// Example: a cell moved from home (50, 300) to (50, 372) gives the pivot plus (0, 72).
TVec2 Cell::GetPlace() const {
  // The working rect's corner plus the groups' centre, which is the pivot
  // moved as far as the rect moved; so written, a cell at home is exactly
  // where its groups already are.
  return mPivot + TVec2(static_cast<float>(mRect.left - mHomeRect.left), static_cast<float>(mRect.top - mHomeRect.top));
}

// All instructions go into one step. The optional move travels to GetPlace over the colour fade
// time, even when the other instructions use a different time.
void Cell::Tween(DrawController* target, std::vector<TM_Instruction*> instructions, bool withMove) {
  TM_Step* step = new TM_Step;
  for (TM_Instruction* instruction : instructions) step->Add(instruction);
  if (withMove) {
    step->Add(new TM_Move(Ms(mStoryboard->GetColorFadeTime()), 0, TVec2(kTweenCurrent, kTweenCurrent), GetPlace(),
                          kEasing));
  }
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Add(target, step);
  } else {
    delete step;
  }
}

// Consumes the pending move flag. It reports a move only when one was asked for and the grey
// group, used as the reference for all groups, is not already there.
bool Cell::TakeMove() {
  const TVec2 at = mGreyGroup->GetSpec().Position();
  const TVec2 place = GetPlace();
  const bool move = mNeedsMove && (at.x != place.x || at.y != place.y);
  mNeedsMove = false;
  return move;
}

// The grey group fades in and shrinks from the intro scale to 1. Its completion sets kIntroduced.
void Cell::Intro() {
  mState = kIntroRunning;
  const bool move = TakeMove();
  const uint32_t time = Ms(mStoryboard->GetIntroTime());
  mGreyGroup->callback = &mAnimationComplete;
  Tween(mGreyGroup.get(),
        {new TM_Alpha(time, 0, 0.0f, 1.0f, kEasing), new TM_Scale(time, 0, mStoryboard->GetIntroScale(), 1.0f, kEasing)},
        move);
}

// The grey picture is skipped: its alpha goes to 0 at once. The colour groups fade in while they
// grow from the intro scale to the active scale. The bubble group's completion sets kActive.
void Cell::ActivateFirst() {
  mState = kFirstComingForward;
  const bool move = TakeMove();
  const uint32_t time = Ms(mStoryboard->GetIntroTime());
  const float from = mStoryboard->GetIntroScale();
  const float to = mStoryboard->GetActiveScale();
  mBubbleGroup->callback = &mAnimationComplete;
  mGreyGroup->GetSpec().alpha = 0.0f;
  Tween(mBubbleGroup.get(), {new TM_Scale(time, 0, from, to, kEasing)}, move);
  for (const GroupPtr& group : mColourGroups) {
    Tween(group.get(), {new TM_Alpha(time, 0, 0.0f, 1.0f, kEasing), new TM_Scale(time, 0, from, to, kEasing)}, move);
  }
}

// From an introduced cell: the grey fades out as every group grows from its current scale to the
// active scale. The grey group's completion sets kActive.
void Cell::Activate() {
  mState = kComingForward;
  const bool move = TakeMove();
  const uint32_t time = Ms(mStoryboard->GetColorFadeTime());
  const float to = mStoryboard->GetActiveScale();
  mGreyGroup->callback = &mAnimationComplete;
  Tween(mGreyGroup.get(),
        {new TM_Alpha(time, 0, kTweenCurrent, 0.0f, kEasing), new TM_Scale(time, 0, kTweenCurrent, to, kEasing)}, move);
  Tween(mBubbleGroup.get(), {new TM_Scale(time, 0, kTweenCurrent, to, kEasing)}, move);
  for (const GroupPtr& group : mColourGroups) {
    Tween(group.get(), {new TM_Scale(time, 0, kTweenCurrent, to, kEasing)}, move);
  }
}

// Before the first bubble there is nothing to dim. Otherwise the last shown bubble fades to the
// idle alpha.
void Cell::DimLastShown() {
  if (mNextBubble == 0) return;
  mBubbles[mNextBubble - 1]->SetAlpha(mStoryboard->GetBubbleIntroTime(), mStoryboard->GetBubbleIdleAlpha());
}

// mState is left unchanged: the cell is already kDone, and the grey group's completion turns that
// into kSettled as the groups shrink back to 1.
void Cell::Deactivate() {
  const bool move = TakeMove();
  const uint32_t time = Ms(mStoryboard->GetColorFadeTime());
  mGreyGroup->callback = &mAnimationComplete;
  for (DrawController* group : AllGroups()) {
    Tween(group, {new TM_Scale(time, 0, kTweenCurrent, 1.0f, kEasing)}, move);
  }
  DimLastShown();
}

// Fades every group out over the switch time in place. The grey group's completion sets kHidden.
void Cell::CrossDeactivate() {
  mState = kCrossFadingOut;
  const uint32_t time = Ms(mStoryboard->GetSwitchTime());
  mGreyGroup->callback = &mAnimationComplete;
  for (DrawController* group : AllGroups()) {
    Tween(group, {new TM_Alpha(time, 0, kTweenCurrent, 0.0f, kEasing)}, false);
  }
  DimLastShown();
}

void Cell::CrossActivate() {
  mState = kCrossFadingIn;
  const uint32_t time = Ms(mStoryboard->GetSwitchTime());
  const float scale = mStoryboard->GetActiveScale();
  mGreyGroup->callback = &mAnimationComplete;
  // Comes in at full size: the groups are enlarged at once.
  for (DrawController* group : AllGroups()) {
    // The scale field records the size for DrawColour's clip rect, since the matrix is scaled
    // directly here.
    group->GetSpec().matrix.Scale(scale);
    group->scale = scale;
    Tween(group, {new TM_Alpha(time, 0, 0.0f, 1.0f, kEasing)}, false);
  }
}

// A tween with only the move, for every group; a cell already in place gets none.
void Cell::MoveToRect() {
  const TVec2 at = mGreyGroup->GetSpec().Position();
  const TVec2 place = GetPlace();
  if (at.x == place.x && at.y == place.y) return;
  for (DrawController* group : AllGroups()) Tween(group, {}, true);
}

void Cell::Update(int32_t delta, bool current) {
  if (current) {
    // Colour layers animate only in the cell that has the stage.
    for (const LayerPtr& layer : mColourLayers) layer->Update();
  }
  // Cells that are not active only carry out a pending move.
  if (mState != kActive) {
    if (mNeedsMove) {
      MoveToRect();
      mNeedsMove = false;
    }
    return;
  }
  // A negative delta counts as 0 toward the active and reading times.
  const uint32_t elapsed = delta > 0 ? static_cast<uint32_t>(delta) : 0;
  mActiveTime += elapsed;
  if (mReadingCountdown > 0) {
    // A voiceless bubble has been read once its reading time has passed.
    if (elapsed >= mReadingCountdown) {
      mReadingCountdown = 0;
      mBubbleReady = true;
    } else {
      mReadingCountdown -= elapsed;
    }
  }
  // mBubbleReady is set when a voice ends or a reading time passes.
  if (!mBubbleReady) return;
  // With a countdown of 300 and 16 ms frames, 18 frames leave 12 and the 19th goes on. The
  // leftover is not carried forward.
  if (delta < mBubbleCountdown) {
    mBubbleCountdown -= delta;
    return;
  }
  if (mNextBubble < mBubbles.size()) {
    DimLastShown();
    mBubbleReady = false;
    // The countdown restarts, and readiness waits for this bubble's voice or reading.
    mBubbles[mNextBubble++]->Show(mStoryboard->GetBubbleIntroTime(), mStoryboard->GetBubbleActiveAlpha());
    mBubbleCountdown = mStoryboard->GetBubbleEndDelay();
  } else if (mActiveTime >= Ms(mStoryboard->GetMinTime())) {
    mState = kDone;
  }
}

void Cell::DrawGrey() { mGreyGroup->Draw(); }

void Cell::DrawBubbles() { mBubbleGroup->Draw(); }

void Cell::DrawColour() {
  TRenderer* renderer = TRenderer::Existing();
  const TVec2 place = GetPlace();
  for (const GroupPtr& group : mColourGroups) {
    if (!group->clip || !renderer) {
      group->Draw();
      continue;
    }
    // Moving layers stay inside the cell's frame as it grows.
    const TRect saved = renderer->GetClipRect();
    // Moving layers are clipped to the rect scaled about the cell's place by the group's scale.
    renderer->SetClipRect(ScaleRectAbout(mRect, place, group->scale));
    group->Draw();
    renderer->SetClipRect(saved);
  }
}

void Cell::PauseGroups(bool pause) {
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  for (DrawController* group : AllGroups()) {
    if (pause) {
      tweens->Pause(group);
    } else {
      tweens->Resume(group);
    }
  }
}

void Cell::Pause() {
  PauseGroups(true);
  for (const BubblePtr& bubble : mBubbles) bubble->Pause();
}

void Cell::Resume() {
  PauseGroups(false);
  for (const BubblePtr& bubble : mBubbles) bubble->Resume();
}

// Stops at the first bubble whose texture cannot be created.
bool Cell::CreateTextures() {
  for (const BubblePtr& bubble : mBubbles) {
    if (!bubble->CreateTextures()) return false;
  }
  return true;
}

// States other than those listed are left as they are. Clearing the callback keeps later tweens on
// the same target from advancing the state again.
void Cell::AnimationComplete::OnComplete(TM_Transform* target) {
  switch (mCell->mState) {
    case kIntroRunning:
      mCell->mState = kIntroduced;
      break;
    case kFirstComingForward:
    case kComingForward:
    case kCrossFadingIn:
      mCell->mState = kActive;
      break;
    case kDone:
      mCell->mState = kSettled;
      break;
    case kCrossFadingOut:
      mCell->mState = kHidden;
      break;
    default:
      break;
  }
  target->callback = nullptr;
}

void Cell::SoundCallBack::SoundComplete(boost::shared_ptr<TSoundInstance>, boost::shared_ptr<TSound>) {
  // Every bubble's voice flag is cleared, not only the speaker's. The cell becomes ready, so
  // Update starts the end-delay countdown toward the next bubble.
  for (const BubblePtr& bubble : mCell->mBubbles) bubble->voicePlaying = false;
  mCell->mBubbleReady = true;
}
