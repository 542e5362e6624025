/*
 * Implements the storyboard page. PostInit reads the description, runs the page script in a state
 * of its own, and walks "cellprogression" to build the cells. Update drives two phases. In the
 * first, the cells are introduced one per introDelay. In the second, each cell is activated in
 * turn once the one before it is done or settled and cellEndDelay has passed. After the last cell
 * the page runs kCompleteScript and fades its playlist up. Rearrange pushes the other cells away
 * from the current one, and Draw layers the cells over a black quad.
 */
#include "Framework/src/storyboard/storyboard.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/audio/playlist.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/storyboard/storyboardcell.h"
#include "engine/platform/color.h"
#include "engine/script/luatable.h"
#include "engine/script/message.h"
#include "engine/script/script.h"
#include "engine/ui/button.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"

namespace {

// Passed as the primitive kind together with kBackIndices, whose six indices make the back quad's
// two triangles.
constexpr int kTriangleList = 4;

using L = StoryboardLooks;
// Read from the window description; the two table handles are let go by ReleaseStyleTables at the
// end of PostInit, whichever path it took.
constexpr TStyleKey<L> kStoryboardKeys[] = {
    StyleString("panelnumber", &L::panelNumber, "1"),
    StyleHandle("panel", &L::panel),
    StyleHandle("playlist", &L::playlist),
};
// Reported once the page has run.
constexpr TStyleReport kPanelMissing{"panelModTable", "storyboard", 1091, true};
// Read from the "panel" table, and only when the page script ran and that table exists.
constexpr TStyleKey<L> kPanelKeys[] = {
    StyleFloat("introscale", &L::introScale),
    StyleFloat("activescale", &L::activeScale),
    StyleFloat("bubbleactivealpha", &L::bubbleActiveAlpha),
    StyleFloat("bubbleidlealpha", &L::bubbleIdleAlpha),
    StyleInt("bubbleintrotime", &L::bubbleIntroTime),
    StyleInt("bubbleenddelay", &L::bubbleEndDelay),
    StyleInt("introtime", &L::introTime),
    StyleInt("introdelay", &L::introDelay),
    StyleInt("colorfadetime", &L::colorFadeTime),
    StyleInt("switchtime", &L::switchTime),
    StyleInt("mintime", &L::minTime),
    StyleInt("cellenddelay", &L::cellEndDelay),
};
// Read from the description itself, after the panel keys.
constexpr TStyleKey<L> kBubbleKeys[] = {
    StyleHandle("speechbubblefont", &L::speechBubbleFont),
    StyleFloat("playlistvolume", &L::playlistVolume),
    StyleInt("playlistfadetime", &L::playlistFadeTime),
};
// Read only when a "playlist" table was given.
constexpr TStyleKey<L> kPlaylistKeys[] = {StyleString("playlisttrack", &L::playlistTrack)};

// The page's "cellprogression": the first cell, and each entry's next.
struct Progression {
  // One object is reused through the walk: reading an entry's "nextcell" overwrites the name just
  // used.
  TStr cell;
};
constexpr TStyleKey<Progression> kInitialKeys[] = {StyleString("initial", &Progression::cell)};
constexpr TStyleKey<Progression> kNextKeys[] = {StyleString("nextcell", &Progression::cell)};

}  // namespace

TWindow* Storyboard::Create() { return new Storyboard; }

// Fills the whole 800 x 600 screen.
Storyboard::Storyboard() {
  const float corners[4][2] = {{0, 0}, {kScreenWidth, 0}, {kScreenWidth, kScreenHeight}, {0, kScreenHeight}};
  for (int i = 0; i < 4; ++i) {
    mBackQuad[i].x = corners[i][0];
    mBackQuad[i].y = corners[i][1];
    mBackQuad[i].z = 0.0f;
    mBackQuad[i].w = 0.5f;
    mBackQuad[i].diffuse = 0xFF000000;  // opaque black
  }
  mBindings.SetState(GetGameScriptState());
  // Without a game script state nothing is bound, so the three script functions cannot reach this
  // page.
  if (mBindings.GetState()) {
    mBindings.BindMember("StoryboardButtonPress", this, &Storyboard::ButtonPress);
    mBindings.BindMember("PausePanel", this, &Storyboard::PausePanel);
    mBindings.BindMember("ResumePanel", this, &Storyboard::ResumePanel);
  }
}

Storyboard::~Storyboard() {
  // Unbound first, so the script can no longer call into a page that is being torn down.
  mBindings.UnbindAll();
  mPlaylist.reset();
  mLooks.speechBubbleFont.reset();
  mCells.clear();
}

void Storyboard::PostInit(TWindowStyle* style) {
  StoryboardLooks& looks = mLooks;
  ReadStyle(*style, kStoryboardKeys, looks, ReportError);
  // The page runs in a state of its own; its tables are read while the
  // cells are built and the state goes with this function.
  TScript page(nullptr);
  // With the default panelnumber "1" this is "scripts/illustrated_panels/1.lua".
  const TStr path = TStr::Format(kPanelPath, looks.panelNumber.CStr());
  if (!page.RunScript(path)) {
    // A fatal report; no cells are built, so the page completes on its own once it plays.
    ReportError(path, "storyboard", 1088, true);
  } else if (!looks.panel) {
    ReportMissingStyleTable(kPanelMissing, ReportError);
  } else {
    ReadStyle(*looks.panel, kPanelKeys, looks, ReportError);
    ReadStyle(*style, kBubbleKeys, looks, ReportError);
    BuildCells(page);
    // A cell after one that cross-fades waits hidden to fade in in its place.
    for (size_t i = 1; i < mCells.size(); ++i) {
      if (mCells[i - 1]->CrossFades()) mCells[i]->SetState(Cell::kHidden);
    }
    mCurrent = 0;
    // The bubbles' texts are drawn into their textures on the next frame.
    if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
    if (const TLuaTable* playlist = looks.playlist.get()) {
      mPlaylist = std::make_unique<Playlist>(playlist);
      ReadStyle(*style, kPlaylistKeys, looks, ReportError);
      mPlaylist->AddTrack(looks.playlistTrack);
      // Fades the music in from silence to playlistVolume; a negative fade time is clamped to 0.
      mPlaylist->FadeTo(0.0f, mLooks.playlistVolume, static_cast<uint32_t>(std::max(mLooks.playlistFadeTime, 0)));
    }
  }
  ReleaseStyleTables(kStoryboardKeys, looks);
  GameWindow::PostInit(style);
}

// Example: initial "a", a's nextcell "b", b's nextcell "a". This builds a and b, then reports the
// return to "a" (not fatal) and stops with two cells.
void Storyboard::BuildCells(TScript& page) {
  std::unique_ptr<TLuaTable> progression(page.GetGlobalTable("cellprogression"));
  if (!progression) {
    ReportError("cellProgressionTable", "storyboard", 1115, true);
    return;
  }
  // The walk ends at an empty "nextcell"; a name met again would start the
  // same cells over for ever, and a name without its entry or its table
  // has nothing to build: both end the page there.
  std::set<std::string> seen;
  Progression step;
  ReadStyle(*progression, kInitialKeys, step, ReportError);
  TStr name = step.cell;
  while (!name.IsEmpty()) {
    // insert() reports false when the name was already met.
    if (!seen.insert(name.CStr()).second) {
      ReportError(TStr::Format("cellprogression returns to %s", name.CStr()), "storyboard", 1122, false);
      break;
    }
    std::unique_ptr<TLuaTable> entry(progression->GetTable(name.CStr()));
    if (!entry) {
      ReportError(TStr::Format("cellprogression has no entry %s", name.CStr()), "storyboard", 1127, false);
      break;
    }
    std::unique_ptr<TLuaTable> table(page.GetGlobalTable(name));
    if (!table) {
      ReportError(TStr::Format("no cell table %s", name.CStr()), "storyboard", 1132, false);
      break;
    }
    mCells.push_back(std::make_shared<Cell>(this, *table, *entry));
    ReadStyle(*entry, kNextKeys, step, ReportError);
    name = step.cell;
  }
}

bool Storyboard::Update() {
  // Paused or not shown, the cells and phases stand still, but the base update still runs.
  if (GetState() == kShown && !mPaused) {
    const DeltaTime* clock = DeltaTime::Instance();
    // Without a clock the delta is 0 and nothing advances.
    const int32_t delta = clock ? clock->GetDelta() : 0;
    if (mPhase == kIntroducing) {
      UpdateIntroducing(delta);
    } else if (mPhase == kPlaying) {
      UpdatePlaying(delta);
    }
    for (size_t i = 0; i < mCells.size(); ++i) {
      // The flag is true for the current cell. It is also true for cell 0 during the whole
      // introduction, since mCurrent walks ahead of it there.
      mCells[i]->Update(delta, i == mCurrent || (mPhase == kIntroducing && i == 0));
    }
  }
  return GameWindow::Update();
}

void Storyboard::SkipHiddenCells() {
  while (mCurrent < mCells.size() && mCells[mCurrent]->GetState() == Cell::kHidden) ++mCurrent;
}

// Example with introDelay 200, introTime 500 and three visible cells. Cell 0 comes forward at
// once; cell 1 is introduced 200 ms later and cell 2 after 200 ms more. After a further 500 ms
// playing begins with cell 0. A countdown that reaches zero returns first, so each step waits one
// more frame and the leftover delta is lost.
void Storyboard::UpdateIntroducing(int32_t delta) {
  if (mCountdown != 0) {
    mCountdown = std::max(0, mCountdown - delta);
    return;
  }
  if (mCurrent >= mCells.size()) {
    mCurrent = 0;
    mPhase = kPlaying;
    mCountdown = mLooks.cellEndDelay;
    return;
  }
  // Only cell 0 comes forward with rearranging; the others are merely introduced in grey.
  if (mCurrent == 0) {
    Rearrange();
    mCells[0]->ActivateFirst();
  } else {
    mCells[mCurrent]->Intro();
  }
  mCountdown = mLooks.introDelay;
  ++mCurrent;
  // Hidden cells are passed over so they never get Intro; they appear through their cross-fade
  // instead.
  SkipHiddenCells();
  if (mCurrent >= mCells.size()) mCountdown = mLooks.introTime;
}

void Storyboard::UpdatePlaying(int32_t delta) {
  // An empty page goes straight to complete, without waiting for a countdown.
  if (mCells.empty()) {
    // A page without cells has nothing to play: it is complete at once.
    mPhase = kComplete;
    if (TScript* script = GetGameScript()) script->DoLuaString(kCompleteScript);
    if (mPlaylist)
      mPlaylist->FadeTo(mLooks.playlistVolume, 1.0f, static_cast<uint32_t>(std::max(mLooks.playlistFadeTime, 0)));
    return;
  }
  if (mCurrent >= mCells.size()) return;
  Cell* previous = mCells[mCurrent].get();
  const int state = previous->GetState();
  // Nothing counts down until the current cell is done or settled.
  if (state != Cell::kDone && state != Cell::kSettled) return;
  // Example: countdown 300 with 16 ms frames. After 18 frames 12 ms remain; on the 19th frame 16
  // is not below 12, so the next cell starts.
  if (delta < mCountdown) {
    mCountdown -= delta;
    return;
  }
  mCountdown = mLooks.cellEndDelay;
  ++mCurrent;
  // Called after the increment, so the new current cell drives the layout. Past the last cell
  // there is no current cell, and every cell goes back to its home rect.
  Rearrange();
  if (mCurrent >= mCells.size()) {
    previous->Deactivate();
    mPhase = kComplete;
    if (TScript* script = GetGameScript()) script->DoLuaString(kCompleteScript);
    if (mPlaylist)
      mPlaylist->FadeTo(mLooks.playlistVolume, 1.0f, static_cast<uint32_t>(std::max(mLooks.playlistFadeTime, 0)));
  } else if (previous->CrossFades()) {
    previous->CrossDeactivate();
    mCells[mCurrent]->CrossActivate();
  } else {
    previous->Deactivate();
    mCells[mCurrent]->Activate();
  }
}

// Example: rect (100,100,300,200), point (200,150) and factor 1.5 give (50,75,350,225).
TRect Storyboard::ScaleRectAbout(const TRect& rect, const TVec2& point, float factor) {
  const int x = static_cast<int>(point.x);
  const int y = static_cast<int>(point.y);
  if (!rect.Contains(x, y)) return rect;
  return TRect(x - static_cast<int>(static_cast<float>(x - rect.left) * factor),
               y - static_cast<int>(static_cast<float>(y - rect.top) * factor),
               x + static_cast<int>(static_cast<float>(rect.right - x) * factor),
               y + static_cast<int>(static_cast<float>(rect.bottom - y) * factor));
}

void Storyboard::Rearrange() {
  Cell* current = GetCurrentCell();
  std::vector<Cell*> waiting;
  for (const CellPtr& cell : mCells) {
    // Cells waiting to cross-fade in take no room, unless they ask to.
    if (current && cell.get() != current && cell->GetState() == Cell::kHidden && !cell->IgnoresScaleEffects()) {
      continue;
    }
    waiting.push_back(cell.get());
  }
  for (Cell* cell : waiting) {
    cell->WorkingRect() = cell->GetHomeRect();
    cell->MarkToMove();
  }
  std::vector<Cell*> placed;
  if (current) {
    std::erase(waiting, current);
    placed.push_back(current);
    // Nothing is placed until the current cell is, so without one the push loop below does
    // nothing.
    current->WorkingRect() = ScaleRectAbout(current->GetHomeRect(), current->GetPivot(), mLooks.activeScale);
  }
  // Each placed cell pushes the waiting cells beside it by its own growth;
  // a pushed cell is placed in turn and pushes those beyond it.
  for (size_t m = 0; m < placed.size() && !waiting.empty(); ++m) {
    const TRect h = placed[m]->GetRect();
    const TRect o = placed[m]->GetHomeRect();
    // The per-side growth of the placed cell between its home rect and the rect GetRect returns.
    const int dl = std::abs(h.left - o.left);
    const int dr = std::abs(h.right - o.right);
    const int dt = std::abs(h.top - o.top);
    const int db = std::abs(h.bottom - o.bottom);
    for (auto it = waiting.begin(); it != waiting.end();) {
      TRect& i = (*it)->WorkingRect();
      TRect x;
      x.Intersect(h, i);
      const bool overlaps = x.left < x.right && x.top < x.bottom;
      int dx = 0, dy = 0;
      // A cell sharing the home rect's columns, or overlapping the grown rect, moves up by the top
      // growth when wholly above, or down by the bottom growth when wholly below. The side test
      // below uses the already moved rect.
      if ((i.right >= o.left && i.left <= o.right) || overlaps) {
        if (i.bottom < o.top) {
          dy = -dt;
        } else if (i.top > o.bottom) {
          dy = db;
        }
      }
      i.top += dy;
      i.bottom += dy;
      if ((i.bottom >= o.top && i.top <= o.bottom) || overlaps) {
        if (i.left > o.right) {
          dx = dr;
        } else if (i.right < o.left) {
          dx = -dl;
        }
      }
      i.left += dx;
      i.right += dx;
      // Example: home (300,200,500,400) and GetRect (250,150,550,450) give 50 on each side. A cell
      // at (560,220,700,380) shares rows and lies to the right, so it moves 50 right and in turn
      // pushes the cells beyond it. Unmoved cells wait for later placed ones.
      if (dx != 0 || dy != 0) {
        placed.push_back(*it);
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The current cell grows by scaling, not by moving.
  if (current) current->WorkingRect() = current->GetHomeRect();
}

void Storyboard::DrawQuad() {
  TRenderer* renderer = TRenderer::Existing();
  // Without a renderer nothing is drawn.
  if (!renderer) return;
  renderer->DrawIndexedVertices(kTriangleList, TVertexSet::InitKind3(mBackQuad, 4), kBackIndices, 6);
}

void Storyboard::Draw() {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  GameWindow::Draw();
  DrawQuad();
  // The grey and settled cells first, then those in colour over them.
  const auto drawBelow = [](Cell& cell) {
    const int state = cell.GetState();
    if (state == Cell::kIntroRunning || state == Cell::kIntroduced) {
      cell.DrawGrey();
    } else if (state == Cell::kSettled) {
      cell.DrawColour();
    }
  };
  const auto drawAbove = [](Cell& cell) {
    switch (cell.GetState()) {
      case Cell::kFirstComingForward:
      case Cell::kActive:
      case Cell::kDone:
      case Cell::kCrossFadingOut:
      case Cell::kCrossFadingIn:
        cell.DrawColour();
        break;
      case Cell::kComingForward:
        // A cell coming forward has its grey drawn over its colour.
        cell.DrawColour();
        cell.DrawGrey();
        break;
      default:
        break;
    }
  };
  for (const CellPtr& cell : mCells) {
    if (!cell->IsAlwaysOnTop()) drawBelow(*cell);
  }
  for (const CellPtr& cell : mCells) {
    if (!cell->IsAlwaysOnTop()) drawAbove(*cell);
  }
  for (const CellPtr& cell : mCells) {
    if (!cell->IsAlwaysOnTop()) continue;
    drawBelow(*cell);
    drawAbove(*cell);
  }
  for (const CellPtr& cell : mCells) {
    const int state = cell->GetState();
    // Bubbles show only while a cell is active, done, settled or cross-fading out.
    if (state == Cell::kActive || state == Cell::kDone || state == Cell::kSettled || state == Cell::kCrossFadingOut) {
      cell->DrawBubbles();
    }
  }
}

bool Storyboard::OnMessage(TMessage* message) {
  // The message is consumed even when the page has no "menu" button.
  if (message->GetType() == DeltaTime::kFocusLostMessage && !mPaused) {
    // The page's menu button opens the pause menu.
    if (TButton* menu = KindCast<TButton>(FindChild("menu", -1))) menu->DoCommand();
    return true;
  }
  if (message->GetType() == DeltaTime::kFocusRegainedMessage && mPaused) {
    // The audio manager resumed every sound with the focus: the page's
    // voices stay paused.
    PausePanel();
    // While paused Update only runs the base window's update.
    Update();
    return true;
  }
  return false;
}

void Storyboard::OnClosing() {
  mCells.clear();
  mCurrent = 0;
}

bool Storyboard::CreateTextures() {
  for (const CellPtr& cell : mCells) {
    // Stops at the first cell that fails; the later cells are not tried.
    if (!cell->CreateTextures()) return false;
  }
  return true;
}

void Storyboard::ButtonPress(TStr script) {
  // A press while the page is not shown is ignored, so it acts once per showing.
  if (GetState() != kShown) return;
  // The script is handed to FadeOut; the cells and music are paused and faded meanwhile.
  FadeOut(script);
  PausePanel();
  if (mPlaylist) mPlaylist->FadeOut();
}

void Storyboard::PausePanel() {
  // The flag stops Update from advancing phases and cells until ResumePanel.
  mPaused = true;
  for (const CellPtr& cell : mCells) cell->Pause();
  if (mPlaylist) mPlaylist->Pause();
}

void Storyboard::ResumePanel() {
  mPaused = false;
  for (const CellPtr& cell : mCells) cell->Resume();
  if (mPlaylist) mPlaylist->Resume();
}
