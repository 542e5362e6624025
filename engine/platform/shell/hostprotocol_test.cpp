#include "engine/platform/shell/hostprotocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/win32/message.h"
#include "engine/platform/enginescenario_testutil.h"

namespace {

using namespace win32;

// One WM_USER chunk as the host received it: eight bytes.
std::string ChunkBytes(const backend::HeadlessBackend::HostMessage& m) {
  char bytes[8];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((m.wParam >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((static_cast<uint64_t>(m.lParam) >> (8 * i)) & 0xFF);
  return std::string(bytes, 8);
}

// A facade whose record has a host window, with the protocol reset before
// and after; the host's mail is read with Sent().
class HostProtocolTest : public harness::EngineScenarioTest {
 protected:
  void SetUp() override {
    harness::EngineScenarioTest::SetUp();
    ResetHostProtocol();
    SetEngineCommandLine("");
    mPlatform = new TPlatform(new TPlatformRecord);
    mPlatform->GetRecord()->hostWindow = machine().CreateHostWindow(640, 480);
  }
  void TearDown() override {
    if (TSoundManager* sound = mPlatform->GetRecord()->soundManager) delete sound;
    mPlatform->GetRecord()->soundManager = nullptr;
    TGameState::DeleteInstance();
    TGameState::DeleteHandlers();
    delete mPlatform;
    ResetHostProtocol();
    SetEngineCommandLine("");
    harness::EngineScenarioTest::TearDown();
  }
  TGameState* Bus() { return TGameState::GetInstance(); }
  void Set(const char* key, const char* value = "0") { Bus()->SetState(key, value); }

  // The raw chunks posted to the host so far (delivered by a message loop).
  std::vector<std::string> Chunks() {
    scenario().PumpMessages();
    std::vector<std::string> chunks;
    for (const auto& m : machine().HostMessages()) {
      if (m.message == WM_USER) chunks.push_back(ChunkBytes(m));
    }
    return chunks;
  }
  // The texts those chunks carry; each ends in the chunk holding its zero.
  std::vector<std::string> Sent() {
    std::vector<std::string> texts;
    std::string text;
    for (const std::string& chunk : Chunks()) {
      size_t zero = chunk.find('\0');
      text += chunk.substr(0, zero);
      if (zero != std::string::npos) {
        texts.push_back(text);
        text.clear();
      }
    }
    return texts;
  }
  // A sound manager without its thread, for the mute rule to act on.
  TSoundManager* AddSound() {
    auto* sound = new TSoundManager;
    sound->SetThreadEnabled(false);
    sound->Init();
    mPlatform->GetRecord()->soundManager = sound;
    return sound;
  }

  TPlatform* mPlatform = nullptr;
};

TEST_F(HostProtocolTest, SessionReadyGoesAsFourChunksTheLastWithStaleBytes) {
  CreatePvxHandler();
  Set("sessionready");
  std::vector<std::string> chunks = Chunks();
  ASSERT_EQ(chunks.size(), 4u);
  const std::string text = "SessionReady(\"<data></data>\")";
  ASSERT_EQ(text.size(), 29u);
  EXPECT_EQ(chunks[0] + chunks[1] + chunks[2], text.substr(0, 24));
  // Six new bytes (five characters and the zero), then two left from before.
  EXPECT_EQ(chunks[3], text.substr(24) + std::string(1, '\0') + text.substr(22, 2));
  Set("sessionready");  // only once
  EXPECT_EQ(Chunks().size(), 4u);
}

TEST_F(HostProtocolTest, PvxLoadAndReadyEachPauseUntilTheHostResumes) {
  CreatePvxHandler();
  Set("loadbroadcast", "37");
  EXPECT_TRUE(HostIsPaused());
  EXPECT_TRUE(Bus()->QueryPaused());
  HostHandleEvent(5);
  EXPECT_FALSE(HostIsPaused());
  Set("sessionready");
  EXPECT_TRUE(HostIsPaused());
  HostHandleEvent(10);
  Set("loadbroadcast");  // after SessionReady it is not sent again
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                        "SessionReady(\"<data></data>\")",
                    }));
  EXPECT_EQ(std::string(Bus()->GetState("systemmode").CStr()), "pvx");
}

// The platform time leaves a host pause out, and the pause still running
// counts too: the time stands still while paused instead of running on and
// jumping back when the pause ends.
TEST_F(HostProtocolTest, PlatformTimeStandsStillThroughAHostPause) {
  CreatePvxHandler();
  int before = TPlatform::GetTimer();
  HostHandleEvent(4);
  scenario().Step(1500);
  EXPECT_EQ(TPlatform::GetTimer(), before);
  EXPECT_EQ(HostPausedTotal(), 1500);
  HostHandleEvent(6);
  EXPECT_EQ(TPlatform::GetTimer(), before);
  scenario().Step(100);
  EXPECT_EQ(TPlatform::GetTimer(), before + 100);
  HostHandleEvent(4);
  scenario().Step(50);
  EXPECT_EQ(HostPausedTotal(), 1550);
  EXPECT_EQ(TPlatform::GetTimer(), before + 100);
}

TEST_F(HostProtocolTest, ScoresBroadcastAtMostEveryFiveSecondsOfAGame) {
  CreatePvxHandler();
  Set("score", "10");  // no game yet
  HostHandleEvent(7);  // the host starts a game
  scenario().Step(3000);
  Set("score", "20");
  scenario().Step(4999);
  Set("score", "30");
  scenario().Step(1);
  Set("score", "40");
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "ScoreBroadcast(\"<game><score>20</score><time>3</time></game>\")",
                        "ScoreBroadcast(\"<game><score>40</score><time>8</time></game>\")",
                    }));
}

TEST_F(HostProtocolTest, GameOverSubmitsTheScoreThenEndsTheGame) {
  CreatePvxHandler();
  HostHandleEvent(7);
  scenario().Step(2000);
  Set("score", "77");
  Set("gameover", "1");
  std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], "ScoreSubmit(\"<game><score>77</score><time>2</time></game>\")");
  EXPECT_EQ(sent[2], "GameEnd(\"<gamedata></gamedata>\")");
  EXPECT_TRUE(HostIsPaused());  // GameEnd pauses in Pvx mode
}

TEST_F(HostProtocolTest, QuarbSubmitsLevelsAndOffersRestartAfterTheInterval) {
  CreateQuarbHandler();
  EXPECT_TRUE(IsQuarbMode());
  Set("cmdline", "game.exe -quarb -com_interval 60");
  HostHandleEvent(7);
  Set("level", "3");
  Set("sublevel", "2");
  Set("restartbutton");  // no score submitted yet
  Set("gameover");
  EXPECT_EQ(std::string(Bus()->GetState("restartbutton").CStr()), "0");
  Set("restartbutton");  // the interval has not passed
  scenario().Step(61000);
  EXPECT_EQ(std::string(Bus()->GetState("restartbutton").CStr()), "1");
  Set("restartbutton");
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "ScoreSubmit(\"<game><score>0</score><time>0</time><level>3</level><sublevel>2</sublevel>"
                        "</game>\")",
                        "GameEnd(\"<gamedata></gamedata>\")",
                        "Restart",
                    }));
  EXPECT_EQ(std::string(Bus()->GetState("systemmode").CStr()), "quarb");
}

// "-com_interval" as the last word: the number after it is read from the
// line, never from beyond its end.
TEST_F(HostProtocolTest, IntervalSwitchEndingTheLineReadsNoFurther) {
  CreateQuarbHandler();
  Set("cmdline", "game.exe -com_interval");
  HostHandleEvent(7);
  scenario().Step(1500);
  EXPECT_EQ(std::string(Bus()->GetState("restartbutton").CStr()), "1");
  Set("cmdline", "game.exe");
  EXPECT_EQ(std::string(Bus()->GetState("restartbutton").CStr()), "0");
}

TEST_F(HostProtocolTest, PauseStatesPauseTheGameClockAndTellQuarbHosts) {
  CreateQuarbHandler();
  HostHandleEvent(7);
  scenario().Step(2000);
  Set("pause", "1");
  scenario().Step(5000);
  EXPECT_EQ(HostGameSeconds(), 2);
  Set("pause", "0");
  scenario().Step(1000);
  EXPECT_EQ(HostGameSeconds(), 3);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"GamePause(\"<data>true</data>\")", "GamePause(\"<data>false</data>\")"}));
}

TEST_F(HostProtocolTest, BreaksAndModesAreSentNumbered) {
  CreatePvxHandler();
  Set("breaknow");
  HostHandleEvent(5);
  Set("breaknow");
  HostHandleEvent(5);
  Set("gamemode", "timed");
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
                        "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")",
                        "GameReady(\"<data><mode>timed</mode></data>\")",
                    }));
}

TEST_F(HostProtocolTest, HostRequestsAreTakenOnce) {
  CreatePvxHandler();
  HostHandleEvent(8);
  EXPECT_TRUE(Bus()->QueryRestartMode());
  EXPECT_FALSE(Bus()->QueryRestartMode());
  HostHandleEvent(1);
  EXPECT_TRUE(Bus()->QueryJumpToMenu());
  EXPECT_FALSE(Bus()->QueryJumpToMenu());
  HostHandleEvent(7);  // a new game after a taken menu request asks for no restart
  EXPECT_FALSE(Bus()->QueryRestartMode());
  HostHandleEvent(7);
  EXPECT_TRUE(Bus()->QueryRestartMode());
}

TEST_F(HostProtocolTest, MuteFollowsHostGameAndSession) {
  TSoundManager* sound = AddSound();
  sound->SetVolume(0.8f);
  CreatePvxHandler();
  HostUpdateMute();  // no game running: Pvx hosts want silence
  EXPECT_EQ(sound->GetGroupVolume(-1), 0.0f);
  HostHandleEvent(7);
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.8f);
  HostHandleEvent(2);
  EXPECT_EQ(sound->GetGroupVolume(-1), 0.0f);
  HostHandleEvent(3);
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.8f);
  Set("mute", "1");
  EXPECT_TRUE(Bus()->QueryMuteGame());
  EXPECT_EQ(sound->GetGroupVolume(-1), 0.0f);
  Set("mute", "0");
  EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.8f);
}

// A host that controls the window ("-pq=") gets no posted text, but the
// first message starts the session.
TEST_F(HostProtocolTest, HostControlledModePostsNothing) {
  TSoundManager* sound = AddSound();
  SetEngineCommandLine("game.exe -pq=1");
  CreatePvxHandler();
  HostUpdateMute();
  EXPECT_EQ(sound->GetGroupVolume(-1), 0.0f);
  Set("gamemode", "relaxed");
  EXPECT_TRUE(Chunks().empty());
  HostHandleEvent(5);
  EXPECT_EQ(sound->GetGroupVolume(-1), 1.0f);
}

TEST_F(HostProtocolTest, OutsidePortalModesNothingAnswers) {
  HostHandleEvent(4);
  EXPECT_FALSE(HostIsPaused());
  EXPECT_EQ(HostPausedTotal(), 0);
  HostHandleEvent(8);
  EXPECT_FALSE(HostTakeStartRequest());
  EXPECT_EQ(TGameState::GetHandlerCount(), 0);
}

}  // namespace
