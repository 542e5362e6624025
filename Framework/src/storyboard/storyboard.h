// Storyboard: the comic page that tells the story between scenes. A page
// of illustrated cells over a black background: the cells appear one after
// another in grey, then each in turn comes forward (it grows, turns to
// colour, its colour layers animate and its speech bubbles play with their
// voices) while the other cells make room, then settles back or cross-fades
// into the next one. When the last cell is done the page runs
// "StoryboardComplete();" and its music returns to full volume. The script
// function "StoryboardButtonPress" leaves the page at any time.
//
// The page is the script "scripts/illustrated_panels/<panelnumber>.lua",
// run in a script state of its own: "cellprogression" gives the first cell
// and, per cell, the next one; one global table per cell describes it
// (storyboardcell.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/gamewindow.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"
#include "engine/ui/stylekeys.h"

class Playlist;
class TLuaTable;
class TScript;

// What a storyboard's description and its "panel" table say, read by PostInit.
struct StoryboardLooks {
  TStr panelNumber;
  std::unique_ptr<TLuaTable> panel;     // let go once read
  std::unique_ptr<TLuaTable> playlist;  // let go once the playlist is built
  float introScale = 0.0f;
  float activeScale = 0.0f;
  float bubbleActiveAlpha = 0.0f;
  float bubbleIdleAlpha = 0.0f;
  // Milliseconds.
  int bubbleIntroTime = 0;
  int bubbleEndDelay = 0;
  int introTime = 0;
  int introDelay = 0;
  int colorFadeTime = 0;
  int switchTime = 0;
  int minTime = 0;
  int cellEndDelay = 0;
  // Kept while the storyboard lives: the cells' bubbles use it.
  std::unique_ptr<TLuaTable> speechBubbleFont;
  float playlistVolume = 0.0f;
  int playlistFadeTime = 0;
  TStr playlistTrack;
};

class Storyboard : public GameWindow {
  QX_CLASS(Storyboard, GameWindow)

 public:
  class Cell;
  using CellPtr = std::shared_ptr<Cell>;

  enum Phase { kIntroducing = 0, kPlaying = 1, kComplete = 2 };
  static constexpr const char* kPanelPath = "scripts/illustrated_panels/%s.lua";
  static constexpr const char* kCompleteScript = "StoryboardComplete();";
  // The screen centre the cells grow toward, and the screen's size.
  static constexpr int kCentreX = 400;
  static constexpr int kCentreY = 300;
  static constexpr int kScreenWidth = 800;
  static constexpr int kScreenHeight = 600;

  // The creator registered under the window type "Storyboard".
  static TWindow* Create();

  // Binds "StoryboardButtonPress", "PausePanel" and "ResumePanel".
  Storyboard();
  // Unbinds them and releases the cells before the screen's own parts.
  ~Storyboard() override;

  // Runs the page script and builds the cells, then the screen's part.
  void PostInit(TWindowStyle* style) override;
  bool Update() override;
  void Draw() override;
  bool OnMessage(TMessage* message) override;
  void OnClosing() override;
  bool CreateTextures() override;

  // The script functions.
  void ButtonPress(TStr script);
  void PausePanel();
  void ResumePanel();

  // Moves the cells out of the way of the current one.
  void Rearrange();

  // Each side moved so that its distance from the point (truncated to
  // whole pixels) is multiplied by `factor`; the rect unchanged when the
  // point lies outside it.
  static TRect ScaleRectAbout(const TRect& rect, const TVec2& point, float factor);

  // What the cells read of the page.
  float GetIntroScale() const { return mLooks.introScale; }
  float GetActiveScale() const { return mLooks.activeScale; }
  float GetBubbleActiveAlpha() const { return mLooks.bubbleActiveAlpha; }
  float GetBubbleIdleAlpha() const { return mLooks.bubbleIdleAlpha; }
  int GetBubbleIntroTime() const { return mLooks.bubbleIntroTime; }
  int GetBubbleEndDelay() const { return mLooks.bubbleEndDelay; }
  int GetIntroTime() const { return mLooks.introTime; }
  int GetColorFadeTime() const { return mLooks.colorFadeTime; }
  int GetSwitchTime() const { return mLooks.switchTime; }
  int GetMinTime() const { return mLooks.minTime; }
  const TLuaTable* GetSpeechBubbleFont() const { return mLooks.speechBubbleFont.get(); }

  // What tests and the screen scripts look at.
  int GetPhase() const { return mPhase; }
  bool IsPaused() const { return mPaused; }
  int GetCountdown() const { return mCountdown; }
  const std::vector<CellPtr>& GetCells() const { return mCells; }
  // The index of the current cell; the cell count when past the last.
  size_t GetCurrentIndex() const { return mCurrent; }
  Cell* GetCurrentCell() const { return mCurrent < mCells.size() ? mCells[mCurrent].get() : nullptr; }
  Playlist* GetPlaylist() const { return mPlaylist.get(); }

 private:
  // Reads "cellprogression" from the page script and builds the cells.
  void BuildCells(TScript& page);
  void UpdateIntroducing(int32_t delta);
  void UpdatePlaying(int32_t delta);
  // Moves `mCurrent` on past the cells that wait to cross-fade in.
  void SkipHiddenCells();
  void DrawQuad();

  bool mPaused = false;
  int mPhase = kIntroducing;
  static constexpr uint16_t kBackIndices[6] = {0, 1, 2, 0, 2, 3};
  TVertex mBackQuad[4];
  std::vector<CellPtr> mCells;
  size_t mCurrent = 0;
  StoryboardLooks mLooks;
  int mCountdown = 0;
  std::unique_ptr<Playlist> mPlaylist;
  TLuaBindings mBindings;
};
