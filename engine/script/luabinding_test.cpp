/*
 * Tests the binding layer through a real TScript. It covers argument conversion for each supported
 * kind, free functions, a stack member that yields, dead objects and rebinding of a name, release
 * of handles after a failed call, and bindings that outlive their state. A recycling allocator
 * places a new state at the address of a closed one, and every freed block is checked to show that
 * no stale binding wrote into freed memory.
 */
#include "engine/script/luabinding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"

namespace {

// A native object with members of several signatures, recording its calls.
class TTarget {
 public:
  void SetFlag(bool on) { calls.push_back(std::string("flag ") + (on ? "true" : "false")); }
  void Place(int x, double y, TStr name, bool visible) {
    // std::to_string on a double prints six decimals, hence "2.500000" in the expectations.
    calls.push_back("place " + std::to_string(x) + " " + std::to_string(y) + " " + name.CStr() + " " +
                    (visible ? "visible" : "hidden"));
  }
  TStr GetLabel() const { return label; }
  int Sum(int a, int b) { return a + b; }
  bool HasTable(TLuaTable* table) {
    calls.push_back(table ? "table w=" + std::to_string(table->GetNumber("w", -1)) : "no table");
    return table != nullptr;
  }
  // Works on the stack itself: yields its argument doubled.
  int Wait(lua_State* state) {
    lua_pushnumber(state, lua_tonumber(state, 1) * 2);
    return lua_yield(state, 1);
  }

  TStr label = "ready";
  std::vector<std::string> calls;
};

std::vector<std::string> gFreeCalls;
void FreeString(TStr text) { gFreeCalls.push_back(text.CStr()); }
double Half(double value) { return value / 2; }

class LuaBindingTest : public ScriptFixture {
 protected:
  void Bind(TLuaBindings& bindings, TTarget* target) {
    bindings.BindMember("SetFlag", target, &TTarget::SetFlag);
    bindings.BindMember("Place", target, &TTarget::Place);
    bindings.BindMember("GetLabel", target, &TTarget::GetLabel);
    bindings.BindMember("Sum", target, &TTarget::Sum);
    bindings.BindMember("HasTable", target, &TTarget::HasTable);
    bindings.BindMember("Wait", target, &TTarget::Wait);
  }

  TScript mScript;
};

TEST_F(LuaBindingTest, MemberClosuresCallTheMemberWithConvertedArguments) {
  TTarget target;
  TLuaBindings bindings(mScript.GetState());
  Bind(bindings, &target);
  lua_State* state = mScript.GetState();
  mScript.DoLuaString(
      "SetFlag() SetFlag( 0 ) SetFlag( nil ) SetFlag( false )\n"
      "Place( 3.9, '2.5', 'box', 1 ) Place( -3.9 )\n"
      "label = GetLabel() sum = Sum( 20, 22.7 )\n"
      "withTable = HasTable{ w = 4 } withoutTable = HasTable( 'x' )");
  // SetFlag(0) is true because 0 is truthy in Lua; Place('2.5') converts the string to 2.5, and
  // Place(-3.9) reads its missing arguments as 0, an empty name and false.
  std::vector<std::string> expected = {
      "flag false", "flag true", "flag false", "flag false",
      "place 3 2.500000 box visible", "place -3 0.000000  hidden",
      "table w=4.000000", "no table"};
  EXPECT_EQ(target.calls, expected);
  EXPECT_EQ(GlobalString(state, "label"), "ready");
  EXPECT_EQ(GlobalNumber(state, "sum"), 42);
  // withTable holds a boolean, which GlobalString reads as empty; the two values are checked by
  // popping them below instead.
  EXPECT_EQ(GlobalString(state, "withTable"), "");
  mScript.DoLuaString("return withTable, withoutTable", -1, 2);
  // The last result is on the top, so withoutTable (false) pops first.
  EXPECT_FALSE(mScript.PopBool());
  EXPECT_TRUE(mScript.PopBool());
  EXPECT_TRUE(mLog.Lines().empty());
  // The argument's handle was released with the call.
  lua_pushnil(state);
  int anchored = 0;
  // Table handles anchor themselves in the registry under a light-userdata key; binding anchors
  // hold userdata, not tables, so they are not counted here.
  while (lua_next(state, LUA_REGISTRYINDEX)) {
    if (lua_type(state, -2) == LUA_TLIGHTUSERDATA && lua_istable(state, -1)) ++anchored;
    lua_pop(state, 1);
  }
  EXPECT_EQ(anchored, 0);
}

TEST_F(LuaBindingTest, FreeFunctionsBindByTheSameScheme) {
  gFreeCalls.clear();
  LuaBindFunction(mScript.GetState(), "Note", &FreeString);
  LuaBindFunction(mScript.GetState(), "Half", &Half);
  // Note(12) arrives as "12" and Note() as ""; Half(9) gives 4.5.
  mScript.DoLuaString("Note( 'a' ) Note( 12 ) Note() half = Half( 9 )");
  EXPECT_EQ(gFreeCalls, (std::vector<std::string>{"a", "12", ""}));
  EXPECT_EQ(GlobalNumber(mScript.GetState(), "half"), 4.5);
}

TEST_F(LuaBindingTest, AStackMemberMayYieldTheCoroutine) {
  TTarget target;
  TLuaBindings bindings(mScript.GetState());
  Bind(bindings, &target);
  mScript.DoLuaString("return function() got = Wait( 21 ) end");
  EXPECT_TRUE(mScript.IsYielded());
  lua_pushnumber(mScript.GetState(), 5);
  // The value pushed before resuming becomes the result of Wait, so got is 5, not the yielded 42.
  EXPECT_EQ(mScript.Resume(1), 0);
  EXPECT_FALSE(mScript.IsYielded());
  EXPECT_EQ(GlobalNumber(mScript.GetState(), "got"), 5);
}

TEST_F(LuaBindingTest, ADeadObjectIsNeverReached) {
  lua_State* state = mScript.GetState();
  TTarget* target = new TTarget;
  TLuaBindings* bindings = new TLuaBindings(state);
  Bind(*bindings, target);
  mScript.DoLuaString("kept = Sum SetFlag( true )");
  EXPECT_EQ(target->calls.size(), 1u);
  // The bindings go before the object, so no closure can reach the freed target.
  delete bindings;  // as the owner's destructor does
  delete target;
  mScript.DoLuaString("gone = ( Sum == nil and SetFlag == nil )");
  mScript.DoLuaString("return gone", -1, 1);
  EXPECT_TRUE(mScript.PopBool());
  // The call raises a script error, so late is never assigned and reads as empty.
  mScript.DoLuaString("late = kept( 1, 2 )");
  EXPECT_EQ(CountLines("bound function called after its object was destroyed"), 1);
  EXPECT_EQ(GlobalString(state, "late"), "");
  lua_settop(state, 0);

  // A name bound again by another object keeps that binding.
  TTarget first, second;
  {
    TLuaBindings firstBindings(state);
    firstBindings.BindMember("GetLabel", &first, &TTarget::GetLabel);
    TLuaBindings secondBindings(state);
    second.label = "second";
    secondBindings.BindMember("GetLabel", &second, &TTarget::GetLabel);
    // The global now holds the second closure, so the first bindings leave it; the second
    // bindings, destroyed first at the end of the block, clear it.
    firstBindings.UnbindAll();
    mScript.DoLuaString("label = GetLabel()");
    EXPECT_EQ(GlobalString(state, "label"), "second");
  }
  mScript.DoLuaString("return GetLabel == nil", -1, 1);
  EXPECT_TRUE(mScript.PopBool());
}

TEST_F(LuaBindingTest, HandlesOfAFailedCallAreReleasedBeforeTheScriptRunsAgain) {
  struct TThrower {
    void Fail(TLuaTable* table) { luaL_error(table->GetState(), "refused"); }
  } thrower;
  lua_State* state = mScript.GetState();
  TLuaBindings bindings(state);
  bindings.BindMember("Fail", &thrower, &TThrower::Fail);
  // weak[1] is held only weakly, so it stays alive only while the failed call's handle anchors it.
  mScript.DoLuaString("weak = setmetatable( {}, { __mode = 'v' } ) weak[1] = {} Fail( weak[1] )");
  EXPECT_EQ(CountLines("refused"), 1);
  lua_settop(state, 0);
  mScript.DoLuaString("x = 1");  // runs the script again: the handle goes
  // A zero threshold makes the collector run, so the table goes once its anchor has been released.
  lua_setgcthreshold(state, 0);
  mScript.DoLuaString("return weak[1] == nil", -1, 1);
  EXPECT_TRUE(mScript.PopBool());
}

TEST_F(LuaBindingTest, BindingsOutlivingTheirScriptDoNothingWhenDestroyed) {
  TTarget target;
  TScript* script = new TScript;
  TLuaBindings bindings(script->GetState());
  bindings.BindMember("SetFlag", &target, &TTarget::SetFlag);
  script->DoLuaString("SetFlag( true )");
  delete script;
  // Deleting the script changed its serial, so this only drops the entries.
  bindings.UnbindAll();  // must not touch the closed state
  EXPECT_EQ(bindings.Count(), 0);
  EXPECT_EQ(target.calls.size(), 1u);
}

// An allocator that hands a closed state's block to the next state opened
// with it (as malloc often does) and keeps every other freed block, filled
// with a mark, so that a late write into one shows.
class TRecyclingPool {
 public:
  ~TRecyclingPool() {
    for (const auto& block : mParked) std::free(block.first);
    std::free(mSpareState);
  }
  static void* Alloc(void* ud, void* block, size_t oldSize, size_t newSize, int, int) {
    TRecyclingPool* pool = static_cast<TRecyclingPool*>(ud);
    if (newSize == 0) {
      if (block == nullptr) return nullptr;
      // The first freed block of a state's size is kept aside for the next state; every other
      // freed block is filled with the mark and is not freed until the pool is destroyed.
      if (oldSize == sizeof(lua_State) && pool->mSpareState == nullptr) {
        pool->mSpareState = block;
      } else {
        std::memset(block, kMark, oldSize);
        pool->mParked.emplace_back(static_cast<unsigned char*>(block), oldSize);
      }
      return nullptr;
    }
    // The next state-sized allocation gets that block back, so the new state opens at the old
    // address.
    if (block == nullptr && newSize == sizeof(lua_State) && pool->mSpareState != nullptr) {
      void* state = pool->mSpareState;
      pool->mSpareState = nullptr;
      return state;
    }
    return std::realloc(block, newSize);
  }
  // Whether every freed block still holds only the mark.
  bool Untouched() const {
    for (const auto& block : mParked) {
      for (size_t i = 0; i < block.second; ++i) {
        if (block.first[i] != kMark) return false;
      }
    }
    return true;
  }

 private:
  static constexpr unsigned char kMark = 0xAB;
  void* mSpareState = nullptr;
  std::vector<std::pair<unsigned char*, size_t>> mParked;
};

TEST_F(LuaBindingTest, BindingsOfAClosedStateLeaveANewStateAtItsAddressAlone) {
  TRecyclingPool pool;
  TTarget gone, live;
  TLuaBindings stale;
  TScript* first = new TScript(lua_openalloc(&TRecyclingPool::Alloc, &pool));
  lua_State* address = first->GetState();
  stale.SetState(address);
  stale.BindMember("SetFlag", &gone, &TTarget::SetFlag);
  delete first;
  // Closing the state freed the binding blocks; the unchanged marks show that nothing wrote into
  // them afterwards.
  ASSERT_TRUE(pool.Untouched());
  TScript* again = new TScript(lua_openalloc(&TRecyclingPool::Alloc, &pool));
  ASSERT_EQ(again->GetState(), address);
  {
    TLuaBindings fresh(again->GetState());
    fresh.BindMember("SetFlag", &live, &TTarget::SetFlag);
    // The pointer matches the new state but the serial does not, so stale neither writes into its
    // freed blocks nor clears fresh's SetFlag.
    stale.UnbindAll();  // its blocks are gone with the first state
    EXPECT_TRUE(pool.Untouched());
    EXPECT_EQ(stale.Count(), 0);
    again->DoLuaString("SetFlag( true )");
    EXPECT_EQ(live.calls, (std::vector<std::string>{"flag true"}));
    EXPECT_TRUE(gone.calls.empty());
    EXPECT_TRUE(mLog.Lines().empty());
  }
  delete again;
}

TEST_F(LuaBindingTest, BoundCallsFromScriptCoroutinesReadTheirArguments) {
  TTarget target;
  TLuaBindings bindings(mScript.GetState());
  Bind(bindings, &target);
  // The thunk runs on the coroutine and reads its arguments from the coroutine's stack, while the
  // table handles anchor in the main thread; w reads 6, then 7 after the yield.
  mScript.DoLuaString(
      "local co = coroutine.create( function( w ) HasTable{ w = w } coroutine.yield() HasTable{ w = w + 1 } end )\n"
      "coroutine.resume( co, 6 ) coroutine.resume( co )");
  EXPECT_EQ(target.calls, (std::vector<std::string>{"table w=6.000000", "table w=7.000000"}));
  EXPECT_TRUE(mLog.Lines().empty());
}

}  // namespace
