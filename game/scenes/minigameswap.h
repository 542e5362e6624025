// MinigameSwap: what the price match and the sort game share. Both deal
// items from the catalogue into places (rows of price tags, slots of
// items), shuffle the pieces until none is home, let the player swap two
// pieces by clicking one and then the other, and check the order through a
// script function: a wrong check costs a strike, the last one swaps the
// pieces home one by one before the failure. The games give the places,
// the pieces, their drawing and the paths of a swap.
#pragma once

#include <memory>
#include <vector>

#include "Framework/src/tween/transformmanager.h"
#include "engine/script/luabinding.h"
#include "engine/ui/stylekeys.h"
#include "game/scenes/minigame.h"
#include "game/scenes/minigamerules.h"

class TWindowStyle;

// The keys a swap game reads under its own names, and where its reports go.
struct MinigameSwapKeys {
  const char* source;       // file of the error reports
  const char* placesTable;  // the game's table of places
  const char* placesLabel;  // and the report of its absence
  int placesLine;
  int statusLine;
  int statusFontLine;
  const char* swapTime;  // ms of a player's swap
  const char* bulge;     // reach of the swap paths
  const char* flashAmount;
  const char* flashDelay;
  const char* places;  // number of places
  bool dropFirst;      // the texts lose their first character
  int controlsLine;    // line of the missing-control report
  int dealLine;        // line of the impossible-deal report
};

// What the swap games' descriptions share.
struct MinigameSwapLooks {
  std::unique_ptr<TLuaTable> places;
  MinigameStatusLooks status;
  TStr clickSound, hoverSound, swapSound;
  TStr success, failure, correct;
  int swapTime = 0;
  int bulge = 0;
  int shuffleTime = 0;
  int shuffleMax = 0;
  int statusFadeTime = 0;
  int hintDelay = 0;
  int flashAmount = 0;
  int flashDelay = 0;
  int placeCount = 0;
};

namespace minigamelooks {

template <const MinigameSwapKeys& Keys>
inline constexpr TStyleKey<MinigameStatusLooks> kSwapStatusFontKeys[] = {
    StyleNested<&MinigameStatusLooks::font, kStyleFontKeys>("font",
                                                       {"statusFontTable", Keys.source, Keys.statusFontLine, true}),
};

// The places' table and the status line are required, then the status
// line's font, in this order.
template <const MinigameSwapKeys& Keys>
inline constexpr TStyleKey<MinigameSwapLooks> kSwapKeys[] = {
    StyleTable(Keys.placesTable, &MinigameSwapLooks::places, {Keys.placesLabel, Keys.source, Keys.placesLine, true}),
    StyleNested<&MinigameSwapLooks::status, kStatusKeys>("status", {"statusTable", Keys.source, Keys.statusLine, true}),
    StyleNested<&MinigameSwapLooks::status, kSwapStatusFontKeys<Keys>>("status"),
    StyleString("soundtagclick", &MinigameSwapLooks::clickSound),
    StyleString("soundtaghover", &MinigameSwapLooks::hoverSound),
    StyleString("soundtagswap", &MinigameSwapLooks::swapSound),
    StyleString("success", &MinigameSwapLooks::success),
    StyleString("failure", &MinigameSwapLooks::failure),
    StyleString("numbercorrect", &MinigameSwapLooks::correct),
    StyleInt(Keys.swapTime, &MinigameSwapLooks::swapTime),
    StyleInt(Keys.bulge, &MinigameSwapLooks::bulge),
    StyleInt("shuffletime", &MinigameSwapLooks::shuffleTime),
    StyleInt("shufflemax", &MinigameSwapLooks::shuffleMax),
    StyleInt("timestatusfade", &MinigameSwapLooks::statusFadeTime),
    StyleInt("hintdelay", &MinigameSwapLooks::hintDelay),
    StyleInt(Keys.flashAmount, &MinigameSwapLooks::flashAmount),
    StyleInt(Keys.flashDelay, &MinigameSwapLooks::flashDelay),
    StyleInt(Keys.places, &MinigameSwapLooks::placeCount),
};

}  // namespace minigamelooks

class MinigameSwap : public Minigame {
  QX_CLASS(MinigameSwap, Minigame)

 public:
  // The swap games' own phases of the state word (the result flash and the
  // success sequence are the base's).
  enum Phase { kSwapping = 13, kShuffling = 14, kRevealing = 15 };
  // The callback told when a flight lands.
  enum { kSwapDone = TransformComplete::kFirstGameId };

  ~MinigameSwap() override;

  void Draw() override;
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;
  void Open() override;
  void OnOpened() override;
  void OnStrikeShown() override;
  void Finish(bool success) override;
  // The base's success sequence: fade out, hint text, reward.
  void PlaySuccess() override { StartSuccessSequence(); }

  // The check the "check" button runs: only while playing.
  void Check();
  // One shuffle: every place swapped with a drawn other at once, or one
  // visible swap (random, then fix-ups); false when no place holds its own
  // piece any more.
  bool Shuffle(bool atOnce);
  // Exchanges the pieces of two places; with a time, they fly there.
  void Swap(int a, int b, uint32_t time);

  virtual int PlaceCount() const = 0;
  // The home place of the piece place `i` holds.
  virtual int KeyAt(int i) const = 0;
  // Whether place `i` takes the point (clicks, hover).
  virtual bool PlaceHit(int i, const TPoint& point) = 0;
  // Whether the item shown at place `i` is under the point (tooltip).
  virtual bool ItemHit(int i, const TPoint& point) = 0;
  // The piece's highlight.
  virtual bool IsLit(int i) const = 0;
  virtual void SetLit(int i, bool lit) = 0;
  virtual TStr NameAt(int i) const = 0;

  std::vector<int> Held() const;
  int CountInPlace() const;
  int GetSelection() const { return mSelection; }
  bool IsSelected(int i) const { return i >= 0 && static_cast<size_t>(i) < mSelected.size() && mSelected[i]; }
  uint32_t GetShuffleCount() const { return mShuffleCount; }
  TStr GetCorrectText() const { return mCorrectText; }
  TStr GetSuccessText() const { return mSuccessText; }
  TStr GetFailureText() const { return mFailureText; }
  TStr GetSound(int which) const { return which == 0 ? mClickSound : which == 1 ? mHoverSound : mSwapSound; }

 protected:
  MinigameSwap(const char* checkFunction, const MinigameSwapKeys& keys);

  // Sounds, texts, times and the status text (showing the correct text with
  // 0) of the looks read by kSwapKeys; answers the number of places.
  int UseCommon(const MinigameSwapLooks& looks);
  // Selection none, the controls "strikes", "title" and "check", then the
  // base's keys.
  void FinishPostInit(TWindowStyle* style);
  void OnTransformComplete(int id) override;
  // The shuffle is over: play starts (with the tutorial when it is due).
  void EndShuffle();
  void HoverPlaces();
  void ShowToolTip();
  // Moves the light running through the places in the result flash.
  void FlashTick();

  // The game's deal: whether prices of 100 or more may be dealt, and the
  // chosen catalogue indices given to the places.
  virtual bool DealsAnyPrice() const = 0;
  virtual void SetItems(const std::vector<int>& chosen) = 0;
  virtual void Exchange(int a, int b) = 0;
  // The tween target of the piece at place `i`, its current translation
  // and the translation of the place.
  virtual TM_Transform* PieceTarget(int i) = 0;
  virtual TVec2 PieceAt(int i) const = 0;
  virtual TVec2 PlaceOrigin(int i) const = 0;
  // The flight of the piece arriving at A and of the one arriving at B; `d`
  // is where A's newcomer was drawn before, seen from A.
  virtual void SwapPaths(TVec2 d, TVec2 restA, TVec2 restB, float bulge, std::vector<TVec2>* pathA,
                         std::vector<TVec2>* pathB) const = 0;
  // The place the tutorial's step asks for.
  virtual int TutorialPlace(int step) const = 0;
  virtual void DrawPlaces() = 0;

  const MinigameSwapKeys& mKeys;
  int mSelection = -1;
  std::vector<uint8_t> mSelected;
  TStr mCorrectText, mSuccessText, mFailureText;
  TStr mClickSound, mHoverSound, mSwapSound;
  uint32_t mSwapTime = 0;
  uint32_t mBulge = 0;
  uint32_t mShuffleTime = 0;
  uint32_t mShuffleMax = 0;
  uint32_t mShuffleCount = 0;
  bool mSwapDone = false;
  // The check function, bound to the game made last.
  TLuaBindings mCheckBinding;
};
