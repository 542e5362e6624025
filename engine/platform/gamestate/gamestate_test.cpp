/*
 * Tests the game-state bus. Recording handlers write every call into one shared log, so each test
 * can check both the results and the order along the chain. The fixture creates a platform facade
 * before each test, because GetInstance builds no bus without one. Afterwards it removes the bus,
 * the handlers, the volume control and the create hook, since all of them are global and would
 * carry over into the next test. Cases cover "++" counting, taken writes, chained reads, queries
 * that stop at the first true, the mute rule with a fake volume, teardown order and handlers
 * joining during a write.
 */
#include "engine/platform/gamestate/gamestate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/platform.h"

namespace {

// What every test handler did, in order, across all handlers.
using CallLog = std::vector<std::string>;

// A handler that takes the keys it is given, rewrites reads by appending its
// suffix, answers the queries as configured and records every call.
class TRecordingHandler : public TGameStateHandler {
 public:
  TRecordingHandler(std::string name, CallLog* log) : mName(std::move(name)), mLog(log) {}
  ~TRecordingHandler() override { mLog->push_back(mName + " deleted"); }

  bool SetState(const char* key, const char* value) override {
    mLog->push_back(mName + " set " + key + "=" + value);
    // A key listed in takes makes the answer true, so the bus offers the write to no later handler
    // and skips the mute rule.
    return takes.count(key) != 0;
  }
  const char* GetState(const char* key, const char* value) override {
    mLog->push_back(mName + " get " + key + "=" + value);
    // Returning the very pointer it was given is how the bus sees an unchanged reading.
    if (suffix.empty()) return value;
    // Kept in a member, so the returned pointer stays valid after the call until the next read.
    mAnswer = std::string(value) + suffix;
    return mAnswer.c_str();
  }
  bool QueryRestartMode() override { return Ask("restart"); }
  bool QueryJumpToMenu() override { return Ask("menu"); }
  bool QueryMuteGame() override { return Ask("mute"); }
  bool QueryPaused() override { return Ask("paused"); }

  std::set<std::string> takes;
  std::string suffix;
  std::set<std::string> answersTrue;

 private:
  bool Ask(const std::string& query) {
    mLog->push_back(mName + " " + query);
    return answersTrue.count(query) != 0;
  }
  std::string mName;
  CallLog* mLog;
  std::string mAnswer;
};

// A sound volume that records what the mute rule did to it.
class TFakeVolume : public TGameStateVolume {
 public:
  bool HasSound() override { return hasSound; }
  float GetVolume() override { return volume; }
  void SetVolume(float v) override {
    volume = v;
    sets.push_back(v);
  }
  bool hasSound = true;
  // 0.8 is the volume the mute tests expect to be saved and put back.
  float volume = 0.8f;
  std::vector<float> sets;
};

class GameStateTest : public ::testing::Test {
 protected:
  // Without a facade, GetInstance would return null and every Bus() call would fail.
  void SetUp() override { mPlatform = new TPlatform(new TPlatformRecord); }
  void TearDown() override {
    // Deleting the bus deletes its handlers. DeleteHandlers then removes handlers added in tests
    // where no bus was ever made.
    TGameState::DeleteInstance();
    TGameState::DeleteHandlers();
    TGameState::SetVolumeControl(nullptr);
    TGameState::SetCreateHook(nullptr);
    delete mPlatform;
  }
  TRecordingHandler* AddHandler(const std::string& name) {
    auto* handler = new TRecordingHandler(name, &mCalls);
    TGameState::AddHandler(handler);
    return handler;
  }
  TGameState* Bus() { return TGameState::GetInstance(); }

  TPlatform* mPlatform = nullptr;
  CallLog mCalls;
};

// No fixture is used, so no facade exists at the start.
TEST(GameStateWithoutPlatform, NoBusIsCreatedButHandlersJoinTheChain) {
  ASSERT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
  EXPECT_EQ(TGameState::GetExisting(), nullptr);
  CallLog calls;
  // The handler joins the chain even though no bus exists yet.
  TGameState::AddHandler(new TRecordingHandler("early", &calls));
  EXPECT_EQ(TGameState::GetHandlerCount(), 1);

  // Once a facade exists the bus appears and offers writes to the early handler.
  auto* platform = new TPlatform(new TPlatformRecord);
  TGameState* bus = TGameState::GetInstance();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(TGameState::GetInstance(), bus);
  bus->SetState("cmdline", "-pvx");
  EXPECT_EQ(calls, (CallLog{"early set cmdline=-pvx"}));
  // Deleting the bus also deletes the early handler, which logs its own deletion.
  TGameState::DeleteInstance();
  EXPECT_EQ(TGameState::GetExisting(), nullptr);
  EXPECT_EQ(TGameState::GetHandlerCount(), 0);
  EXPECT_EQ(calls.back(), "early deleted");
  delete platform;
}

TEST_F(GameStateTest, DoublePlusKeyStoresThePreviousNumberPlusOne) {
  // The written value is ignored; only the stored number counts. "2147483647" plus one wraps in 32
  // bits to 2147483648, which reads back as -2147483648 when cast to int. "12abc" counts to 13,
  // while "abc", an empty value or a missing key count from 0 to 1.
  struct Case {
    const char* stored;  // null: the key is missing
    const char* written;
    const char* expected;
  } cases[] = {
      {"4", "anything", "5"}, {nullptr, "9", "1"}, {"abc", "", "1"}, {"-3", "7", "-2"}, {"0", "0", "1"},
      {"2147483647", "", "-2147483648"}, {"12abc", "", "13"}, {"", "5", "1"},
  };
  for (const Case& c : cases) {
    // A fresh bus for each case, so one case's "level" never leaks into the next.
    TGameState::DeleteInstance();
    if (c.stored) Bus()->SetState("level", c.stored);
    Bus()->SetState("++level", c.written);
    EXPECT_EQ(std::string(Bus()->PeekState("level").CStr()), c.expected) << (c.stored ? c.stored : "(missing)");
    // Only the stripped key is stored, never the "++" form.
    EXPECT_FALSE(Bus()->HasState("++level"));
  }
}

TEST_F(GameStateTest, SinglePlusKeyIsAnOrdinaryKey) {
  Bus()->SetState("level", "4");
  // Only a leading "++" is stripped; a single "+" stays part of the key.
  Bus()->SetState("+level", "x");
  EXPECT_EQ(std::string(Bus()->PeekState("+level").CStr()), "x");
  EXPECT_EQ(std::string(Bus()->PeekState("level").CStr()), "4");
}

TEST_F(GameStateTest, DoublePlusReadsTheValueThroughTheHandlers) {
  TRecordingHandler* a = AddHandler("a");
  // Counting uses the reading, not the stored value: "41" plus one gives 42.
  a->suffix = "1";  // "4" reads as "41"
  Bus()->SetState("level", "4");
  mCalls.clear();
  Bus()->SetState("++level", "");
  EXPECT_EQ(std::string(Bus()->PeekState("level").CStr()), "42");
  // The read comes first, and then the counted value is offered under the stripped key.
  EXPECT_EQ(mCalls, (CallLog{"a get level=4", "a set level=42"}));
}

TEST_F(GameStateTest, TakenWriteIsHiddenFromLaterHandlersButStored) {
  TRecordingHandler* a = AddHandler("a");
  AddHandler("b");
  // Handler a takes "level", so b never sees it, yet the store still holds the value.
  a->takes = {"level"};
  Bus()->SetState("level", "3");
  Bus()->SetState("score", "120");
  Bus()->SetStateInt("gamemode", -7);
  EXPECT_EQ(mCalls, (CallLog{"a set level=3", "a set score=120", "b set score=120", "a set gamemode=-7",
                             "b set gamemode=-7"}));
  EXPECT_EQ(std::string(Bus()->PeekState("level").CStr()), "3");
  EXPECT_EQ(std::string(Bus()->PeekState("gamemode").CStr()), "-7");
}

TEST_F(GameStateTest, ReadOfMissingKeyAnswersEmptyAndEntersTheKey) {
  EXPECT_FALSE(Bus()->HasState("nothing"));
  // A read enters the missing key with an empty value.
  EXPECT_EQ(std::string(Bus()->GetState("nothing").CStr()), "");
  EXPECT_TRUE(Bus()->HasState("nothing"));
}

TEST_F(GameStateTest, ReadPassesThroughEveryHandlerInOrder) {
  AddHandler("a")->suffix = "-a";
  AddHandler("b")->suffix = "-b";
  // A missing key is read as "", then a appends "-a" and b appends "-b".
  EXPECT_EQ(std::string(Bus()->GetState("missing").CStr()), "-a-b");
  Bus()->SetState("score", "10");
  mCalls.clear();
  EXPECT_EQ(std::string(Bus()->GetState("score").CStr()), "10-a-b");
  // Each handler receives the reading left by the one before it.
  EXPECT_EQ(mCalls, (CallLog{"a get score=10", "b get score=10-a"}));
  // The stored value is what was written; handlers only change the reading.
  EXPECT_EQ(std::string(Bus()->PeekState("score").CStr()), "10");
}

TEST_F(GameStateTest, QueriesStopAtTheFirstTrueAnswer) {
  // In each case a and b answer true or false as set. A true from a ends the query before b is
  // asked, while a false from a always passes the query on to b.
  struct Case {
    const char* query;
    bool (TGameState::*call)();
    bool aTrue, bTrue;
    bool expected;
    CallLog calls;
  } cases[] = {
      {"restart", &TGameState::QueryRestartMode, false, false, false, {"a restart", "b restart"}},
      {"restart", &TGameState::QueryRestartMode, true, true, true, {"a restart"}},
      {"menu", &TGameState::QueryJumpToMenu, false, true, true, {"a menu", "b menu"}},
      {"menu", &TGameState::QueryJumpToMenu, true, false, true, {"a menu"}},
      {"paused", &TGameState::QueryPaused, false, false, false, {"a paused", "b paused"}},
      {"paused", &TGameState::QueryPaused, false, true, true, {"a paused", "b paused"}},
      {"mute", &TGameState::QueryMuteGame, true, false, true, {"a mute"}},
      {"mute", &TGameState::QueryMuteGame, false, true, true, {"a mute", "b mute"}},
  };
  TRecordingHandler* a = AddHandler("a");
  TRecordingHandler* b = AddHandler("b");
  for (const Case& c : cases) {
    // The same two handlers serve every case, so their answers are reset each time.
    a->answersTrue.clear();
    b->answersTrue.clear();
    if (c.aTrue) a->answersTrue.insert(c.query);
    if (c.bTrue) b->answersTrue.insert(c.query);
    mCalls.clear();
    EXPECT_EQ((Bus()->*c.call)(), c.expected) << c.query << " " << c.aTrue << c.bTrue;
    EXPECT_EQ(mCalls, c.calls) << c.query << " " << c.aTrue << c.bTrue;
  }
}

TEST_F(GameStateTest, QueriesWithoutHandlersAnswerFalse) {
  EXPECT_FALSE(Bus()->QueryRestartMode());
  EXPECT_FALSE(Bus()->QueryJumpToMenu());
  EXPECT_FALSE(Bus()->QueryPaused());
  EXPECT_FALSE(Bus()->QueryMuteGame());
}

TEST_F(GameStateTest, MuteQueryFallsBackToTheMuteState) {
  // With no handler, the fallback reads "mute" as a number: "1" and "2" mute, while "", "0" and
  // "no" do not.
  struct Case {
    const char* mute;
    bool expected;
  } cases[] = {{"1", true}, {"0", false}, {"", false}, {"2", true}, {"no", false}};
  for (const Case& c : cases) {
    Bus()->SetState("mute", c.mute);
    EXPECT_EQ(Bus()->QueryMuteGame(), c.expected) << c.mute;
  }
}

TEST_F(GameStateTest, MutingTwiceSavesTheVolumeOnceAndUnmutingRestoresIt) {
  TFakeVolume volume;
  TGameState::SetVolumeControl(&volume);
  // Muting saves 0.8 and sets the volume to 0.
  Bus()->SetState("mute", "1");
  EXPECT_EQ(volume.volume, 0.0f);
  EXPECT_FLOAT_EQ(Bus()->GetSavedVolume(), 0.8f);
  // The previous value already counted as muted, so no transition happens and there is no second
  // set.
  Bus()->SetState("mute", "1");
  EXPECT_EQ(volume.sets, (std::vector<float>{0.0f}));
  EXPECT_FLOAT_EQ(Bus()->GetSavedVolume(), 0.8f);
  // Unmuting restores the saved volume and then clears it.
  Bus()->SetState("mute", "0");
  EXPECT_FLOAT_EQ(volume.volume, 0.8f);
  EXPECT_EQ(Bus()->GetSavedVolume(), 0.0f);
  // Still unmuted, so the count of sets stays at two.
  Bus()->SetState("mute", "0");
  EXPECT_EQ(volume.sets.size(), 2u);
}

TEST_F(GameStateTest, MuteRuleIsSkippedWhenTakenOrWithoutSound) {
  TFakeVolume volume;
  TGameState::SetVolumeControl(&volume);
  TRecordingHandler* a = AddHandler("a");
  a->takes = {"mute"};
  // The taken write skips the rule but still stores "1".
  Bus()->SetState("mute", "1");
  EXPECT_TRUE(volume.sets.empty());
  a->takes.clear();
  volume.hasSound = false;
  // Without sound the rule returns early: neither write sets a volume, and nothing is saved.
  Bus()->SetState("mute", "0");
  Bus()->SetState("mute", "1");
  EXPECT_TRUE(volume.sets.empty());
  // Without a volume control at all, muting only stores the state.
  TGameState::SetVolumeControl(nullptr);
  // With no control at all, the write is stored and nothing else happens.
  Bus()->SetState("mute", "0");
  EXPECT_EQ(std::string(Bus()->PeekState("mute").CStr()), "0");
}

// Answers a fixed reading, or null, for every key.
class TFixedReadHandler : public TGameStateHandler {
 public:
  explicit TFixedReadHandler(const char* answer) : mAnswer(answer) {}
  bool SetState(const char*, const char*) override { return false; }
  const char* GetState(const char*, const char*) override { return mAnswer; }

 private:
  const char* mAnswer;
};

TEST_F(GameStateTest, NullReadingKeepsTheValueAndLaterHandlersStillSeeIt) {
  // A null answer keeps "10", so b reads "10-b" and "++" counts to 11. An empty answer gives "-b",
  // which counts to 1. "99" becomes "99-b", which counts to 100.
  struct Case {
    const char* first;   // what the first handler answers
    const char* expected;
    const char* counted;  // stored after "++score"
  } cases[] = {{nullptr, "10-b", "11"}, {"", "-b", "1"}, {"99", "99-b", "100"}};
  for (const Case& c : cases) {
    // Deleting the bus also deletes the previous case's two handlers.
    TGameState::DeleteInstance();
    TGameState::AddHandler(new TFixedReadHandler(c.first));
    AddHandler("b")->suffix = "-b";
    Bus()->SetState("score", "10");
    EXPECT_EQ(std::string(Bus()->GetState("score").CStr()), c.expected) << (c.first ? c.first : "(null)");
    // "++" counts from the reading, a null reading giving the stored value.
    Bus()->SetState("++score", "");
    EXPECT_EQ(std::string(Bus()->PeekState("score").CStr()), c.counted)
        << (c.first ? c.first : "(null)");
  }
}

// Sequences of "mute" writes and the volumes the rule sets. "taken:" writes
// are taken by a handler; "nosound:" writes happen without a sound manager.
TEST_F(GameStateTest, MuteRuleFollowsTransitionsAndRestoresOnlyWhatItSaved) {
  // For {"1","2","0"}, "2" still counts as muted, so only the final "0" restores. "abc" counts as
  // unmuted, so the next "1" mutes. Two "++" go 0→1 (mute) then 1→2 (no change). After a taken
  // "1", the next "0" is an unmuting with nothing saved, so no set occurs, and a later mute cycle
  // works normally again.
  struct Case {
    std::vector<std::string> writes;
    std::vector<float> sets;
    float volumeAfter;
  } cases[] = {
      {{"1", "2", "0"}, {0.0f, 0.8f}, 0.8f},
      {{"abc", "1"}, {0.0f}, 0.0f},
      {{"++", "++", "0"}, {0.0f, 0.8f}, 0.8f},
      {{"0", "", "0"}, {}, 0.8f},
      {{"taken:1", "0"}, {}, 0.8f},
      {{"nosound:1", "0"}, {}, 0.8f},
      {{"1", "0", "taken:1", "0", "1", "0"}, {0.0f, 0.8f, 0.0f, 0.8f}, 0.8f},
  };
  for (const Case& c : cases) {
    // A fresh bus and a fresh volume for each case.
    TGameState::DeleteInstance();
    TFakeVolume volume;
    TGameState::SetVolumeControl(&volume);
    TRecordingHandler* a = AddHandler("a");
    std::string trace;
    for (const std::string& write : c.writes) {
      trace += write + " ";
      std::string value = write;
      // Reset before every write, so a prefix applies only to its own write.
      a->takes.clear();
      volume.hasSound = true;
      if (value.rfind("taken:", 0) == 0) {
        a->takes = {"mute"};
        value = value.substr(6);
      } else if (value.rfind("nosound:", 0) == 0) {
        volume.hasSound = false;
        value = value.substr(8);
      }
      // "++" goes through the counting path rather than storing a literal.
      if (value == "++") Bus()->SetState("++mute", "");
      else Bus()->SetState("mute", value.c_str());
    }
    EXPECT_EQ(volume.sets, c.sets) << trace;
    EXPECT_FLOAT_EQ(volume.volume, c.volumeAfter) << trace;
    // Cleared before the local volume goes out of scope, so the bus keeps no pointer to it.
    TGameState::SetVolumeControl(nullptr);
  }
}

// Records its own deletion in the shared call log.
class TRecordingAttachment : public TGameStateAttachment {
 public:
  explicit TRecordingAttachment(CallLog* log) : mLog(log) {}
  ~TRecordingAttachment() override {
    // The bus is still reachable while its attachments go.
    mLog->push_back(TGameState::GetExisting() ? "attachment deleted, bus alive" : "attachment deleted, no bus");
  }

 private:
  CallLog* mLog;
};

TEST_F(GameStateTest, CreateHookRunsOnceAndTeardownDeletesAttachmentsThenHandlers) {
  int created = 0;
  // The hook checks that the bus is already set when it runs, and attaches a recording attachment
  // to it.
  TGameState::SetCreateHook([&](TGameState* bus) {
    ++created;
    EXPECT_EQ(TGameState::GetExisting(), bus);
    bus->Attach(new TRecordingAttachment(&mCalls));
  });
  AddHandler("a");
  AddHandler("b");
  // The second call reuses the bus, so the hook runs only once.
  Bus();
  Bus();
  EXPECT_EQ(created, 1);
  TGameState::DeleteInstance();
  // The attachment goes first, while the bus still exists; the handlers follow in chain order.
  EXPECT_EQ(mCalls, (CallLog{"attachment deleted, bus alive", "a deleted", "b deleted"}));
  EXPECT_EQ(TGameState::GetExisting(), nullptr);
  EXPECT_EQ(TGameState::GetHandlerCount(), 0);
  // A later bus starts empty and runs the hook again.
  EXPECT_FALSE(Bus()->HasState("level"));
  // A new bus starts empty and runs the hook again.
  EXPECT_EQ(created, 2);
}

// A handler that brings another one into the chain while it is offered a write.
class TJoiningHandler : public TGameStateHandler {
 public:
  explicit TJoiningHandler(CallLog* log) : mLog(log) {}
  bool SetState(const char* key, const char*) override {
    if (std::string(key) == "join") {
      // Twenty handlers are added while the bus is still looping over the chain.
      for (int i = 0; i < 20; ++i) TGameState::AddHandler(new TRecordingHandler("late" + std::to_string(i), mLog));
    }
    return false;
  }

 private:
  CallLog* mLog;
};

TEST_F(GameStateTest, HandlerJoiningDuringAnOfferIsOfferedTheSameWrite) {
  TGameState::AddHandler(new TJoiningHandler(&mCalls));
  Bus()->SetState("join", "1");
  // The joining handler plus the twenty late ones.
  EXPECT_EQ(TGameState::GetHandlerCount(), 21);
  // The joining handler logs nothing; each of the twenty late handlers was offered the same write,
  // because the bus rereads the chain's size on every step.
  ASSERT_EQ(mCalls.size(), 20u);
  EXPECT_EQ(mCalls.front(), "late0 set join=1");
  EXPECT_EQ(mCalls.back(), "late19 set join=1");
}

}  // namespace
