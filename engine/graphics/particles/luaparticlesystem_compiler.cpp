// The particle expression compiler: expression trees built by the script
// library's proxy values become node instructions in postfix order, appended
// to the pending program and moved to the init or frame program.
#include <cstdint>

#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/particles/particlenodes.h"
#include "engine/platform/log.h"
#include "engine/script/luautil.h"
#include "engine/script/script.h"
#include "engine/script/vm/lauxlib.h"

namespace {

// Each call makes a new node, so a command registered through a factory gets a separate node for
// every use. Because of that, a node may keep per-use state.
template <class T>
std::shared_ptr<TParticleFunction> Make() {
  return std::make_shared<T>();
}

// Pairs a command name with its factory. The two tables below use it to fill the command maps.
struct TNamedFactory {
  const char* name;
  TParticleFactory factory;
};

// The operators the library's metamethods produce.
const TNamedFactory kOperators[] = {
    {"assign", Make<FAssign>}, {"lt", Make<FLt>},         {"le", Make<FLe>},
    {"add", Make<FAdd>},       {"unm", Make<FUnm>},       {"mul", Make<FMul>},
    {"div", Make<FDiv>},       {"sub", Make<FSub>},       {"index", Make<FIndex>},
    {"vindex", Make<FVIndex>}, {"newindex", Make<FNewIndex>},
};

// The f-functions scripts call by name.
const TNamedFactory kFunctions[] = {
    {"fTimeScale", Make<FTimeScale>},
    {"fAge", Make<FAge>},
    {"fPick", Make<FPick>},
    {"fFade", Make<FFade>},
    {"fOpenCycle", Make<FOpenCycle>},
    {"fClosedCycle", Make<FClosedCycle>},
    {"fAlpha", Make<FAlpha>},
    {"fDebug", Make<FDebug>},
    {"fDistance", Make<FDistance>},
    {"f2dRadius", Make<F2dRadius>},
    {"f2dRotation", Make<F2dRotation>},
    {"fVec", Make<FVec>},
    {"fRange", Make<FRange>},
    {"fExpire", Make<FExpire>},
    {"fLess", Make<FLt>},
    {"fLessEqual", Make<FLe>},
};

// Reads back a handle that PushMemberHandle stored as the boxed pointer value itself. For example,
// base 5 and size 4 travel as 0x00040005. Any value that is not userdata gives base 0 and size 0.
TParticleMemberHandle HandleAt(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TUSERDATA) return {};
  return TParticleMemberHandle::Unpack(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(state, index))));
}

// Wraps a node with default argument fields. It is used for nodes that take no arguments, such as
// constants and member reads.
TParticleInstr Instruction(std::shared_ptr<TParticleFunction> node) {
  TParticleInstr instr;
  instr.node = std::move(node);
  return instr;
}

}  // namespace

// Operators go only into mOpMap, with no script function, because the library's metamethods name
// them directly. The f-functions also get a global script function through RegisterFactory.
void TLuaParticleSystem::RegisterBuiltInNodes() {
  for (const TNamedFactory& op : kOperators) mOpMap[op.name] = op.factory;
  for (const TNamedFactory& f : kFunctions) RegisterFactory(f.name, f.factory);
}

// The script function name(...) builds the expression that names the command.
void TLuaParticleSystem::DefineExpressionFunction(TStr name) {
  // The generated function passes its varargs table `arg` to CreateValue. So fWind(1) builds a
  // value whose cmd is "fWind" and whose arguments are {1}.
  mScript->DoLuaString(
      TStr::Format("function %s(...) return CreateValue('%s',arg); end", name.CStr(), name.CStr()));
}

void TLuaParticleSystem::RegisterFactory(TStr name, TParticleFactory factory) {
  // A name may sit in both maps. CreateNode looks in this map first, so a factory hides an object
  // of the same name.
  mOpMap[name] = factory;
  DefineExpressionFunction(name);
}

void TLuaParticleSystem::RegisterFunction(TStr name, std::shared_ptr<TParticleFunction> node) {
  mObjectMap[name] = std::move(node);
  DefineExpressionFunction(name);
}

// The width is asked with no arguments, so a bound node must know its width on its own. Bound
// nodes count from 1 and get the base -k. The first gets -1, and the 32768th gets -32768, which
// still fits the int16 base.
int TLuaParticleSystem::BindFunction(TStr name, TParticleFunction* node) {
  if (node == nullptr) return 0;
  int width = node->GetWidth(0, nullptr);
  if (width > kMaxMemberWidth) {
    LogPrintf("ERROR: BindFunction %s: a bound value is at most %d floats, not %d", name.CStr(), kMaxMemberWidth,
              width);
    return 0;
  }
  if (static_cast<int>(mBoundNodes.size()) >= kMaxBoundNodes) {
    LogPrintf("ERROR: BindFunction %s: no more than %d values can be bound", name.CStr(), kMaxBoundNodes);
    return 0;
  }
  mBoundNodes.push_back(node);
  int k = static_cast<int>(mBoundNodes.size());
  lua_State* state = mScript->GetState();
  // The handle becomes a global. Scripts then use it like a member, and CompileParam compiles it
  // to a member read with a negative base.
  PushMemberHandle(state, {static_cast<int16_t>(-k), static_cast<uint16_t>(width)});
  LuaSetGlobal(state, name.CStr());
  node->name = name;
  return -k;
}

std::shared_ptr<TParticleFunction> TLuaParticleSystem::CreateNode(TStr command) {
  return CreateNode(command, mScript->GetState());
}

// An object node is shared, and it is renamed to the command it was asked for, so it carries the
// last name used. If neither map holds the command, the caller gets null after the report.
std::shared_ptr<TParticleFunction> TLuaParticleSystem::CreateNode(TStr command, lua_State* state) {
  auto factory = mOpMap.find(command);
  if (factory != mOpMap.end()) return factory->second();
  auto object = mObjectMap.find(command);
  if (object != mObjectMap.end()) {
    object->second->name = command;
    return object->second;
  }
  // Handed over as a value, so that no command text is run as script.
  LuaReportToAlert(state, TStr("Type not found: ") + command);
  return nullptr;
}

void TLuaParticleSystem::PushMemberHandle(lua_State* state, TParticleMemberHandle handle) {
  // The packed handle is the pointer value of a boxed userdata. The metatable is attached only
  // when ParticleMemberMT is a table; otherwise the non-table is popped. Either way only the
  // handle is left on the stack.
  lua_pushboxeduserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle.Pack())));
  LuaGetGlobal(state, "ParticleMemberMT");
  if (lua_istable(state, -1)) {
    lua_setmetatable(state, -2);
  } else {
    lua_pop(state, 1);
  }
}

// A width of 0 is allowed and gives an empty member at the current end. The member-count check
// keeps mMemberWidths within 255 entries. The pool is restrided before anything is committed, so a
// refused growth leaves the float count unchanged. For example, with a 10-float layout,
// Allocate(2) answers base 10 size 2, and the next Allocate(1) answers base 12.
int TLuaParticleSystem::Allocate(lua_State* state) {
  int n = luaL_numbertoint(lua_tonumber(state, 1));
  if (n < 0 || n > kMaxMemberWidth) {
    return luaL_error(state, "Allocate: a particle member is 0 to %d floats, not %d", kMaxMemberWidth, n);
  }
  if (mMemberFloatCount + n > kMaxMemberFloats || static_cast<int>(mMemberWidths.size()) >= kMaxMemberFloats) {
    return luaL_error(state, "Allocate: %d more floats do not fit in a particle of %d floats (at most %d)", n,
                      mMemberFloatCount, kMaxMemberFloats);
  }
  // A pool sized before this member grows its blocks, so that writes to the
  // new member land inside them.
  if (!mParticles->Restride(mMemberFloatCount + n)) {
    return luaL_error(state, "Allocate: the particle pool cannot grow to %d floats a particle",
                      mMemberFloatCount + n);
  }
  TParticleMemberHandle handle{static_cast<int16_t>(mMemberFloatCount), static_cast<uint16_t>(n)};
  mMemberFloatCount += n;
  mMemberWidths.push_back(static_cast<uint8_t>(n));
  PushMemberHandle(state, handle);
  return 1;
}

// Answers two numbers, base then size. A value that is not a handle answers 0, 0.
int TLuaParticleSystem::GetParticleMemberParts(lua_State* state) {
  TParticleMemberHandle handle = HandleAt(state, 1);
  lua_pushnumber(state, handle.base);
  lua_pushnumber(state, handle.size);
  return 2;
}

void TLuaParticleSystem::AccumulateInitStream() {
  // Everything compiled since the last accumulate goes to exactly one program. Clearing the
  // pending program keeps it from being appended twice.
  mInitProgram.insert(mInitProgram.end(), mPendingProgram.begin(), mPendingProgram.end());
  mPendingProgram.clear();
}

void TLuaParticleSystem::AccumulateAnimStream() {
  mFrameProgram.insert(mFrameProgram.end(), mPendingProgram.begin(), mPendingProgram.end());
  mPendingProgram.clear();
}

int TLuaParticleSystem::CompileParam(lua_State* state) {
  // Every compiled case answers the width of its value as a number. Other types compile nothing
  // and answer 0. CompileConstant may answer no result at all, which the script sees as nil.
  switch (lua_type(state, 1)) {
    case LUA_TTABLE:
      return CompileTable(state);
    case LUA_TNUMBER:
      mPendingProgram.push_back(Instruction(std::make_shared<FPush<float>>(static_cast<float>(lua_tonumber(state, 1)))));
      lua_pushnumber(state, 1);
      return 1;
    case LUA_TUSERDATA: {
      TParticleMemberHandle handle = HandleAt(state, 1);
      TParticleInstr instr = Instruction(std::make_shared<FGetParticleParam>(handle.base, handle.size));
      // For information only: the instruction takes no arguments.
      instr.inlineWidths[0] = static_cast<uint8_t>(handle.base);
      instr.inlineWidths[1] = static_cast<uint8_t>(handle.size);
      mPendingProgram.push_back(std::move(instr));
      lua_pushnumber(state, handle.size);
      return 1;
    }
    default:
      lua_pushnumber(state, 0);
      return 1;
  }
}

// A constant of n numbers: 1 to 4 compile, other counts compile to nothing
// and answer no result.
int TLuaParticleSystem::CompileConstant(lua_State* state, int n) {
  // Slots past n stay 0. An empty table, or one of 5 or more numbers, returns without pushing any
  // instruction.
  float v[kMaxMemberWidth] = {};
  if (n < 1 || n > kMaxMemberWidth) return 0;
  for (int i = 0; i < n; ++i) {
    lua_rawgeti(state, 1, i + 1);
    v[i] = static_cast<float>(lua_tonumber(state, -1));
    lua_pop(state, 1);
  }
  std::shared_ptr<TParticleFunction> node;
  // The count picks the constant's type. For example, {1, 2, 3} becomes FPush<TVec3> with width 3.
  switch (n) {
    case 1: node = std::make_shared<FPush<float>>(v[0]); break;
    case 2: node = std::make_shared<FPush<TVec2>>(TVec2(v[0], v[1])); break;
    case 3: node = std::make_shared<FPush<TVec3>>(TVec3(v[0], v[1], v[2])); break;
    default: node = std::make_shared<FPush<TVec4>>(TVec4(v[0], v[1], v[2], v[3])); break;
  }
  mPendingProgram.push_back(Instruction(std::move(node)));
  lua_pushnumber(state, n);
  return 1;
}

int TLuaParticleSystem::CompileTable(lua_State* state) {
  // lua_getn also honours an explicit n field, as in { n = 256 }. The scan stops at the first
  // non-number.
  int n = lua_getn(state, 1);
  bool allNumbers = true;
  for (int i = 1; i <= n && allNumbers; ++i) {
    lua_rawgeti(state, 1, i);
    allNumbers = lua_type(state, -1) == LUA_TNUMBER;
    lua_pop(state, 1);
  }
  lua_pushstring(state, "cmd");
  lua_rawget(state, 1);
  bool hasCommand = !lua_isnil(state, -1);
  TStr command = LuaToString(state, -1);
  lua_pop(state, 1);
  // Only a table with no cmd and only numbers is a constant. An empty table counts as all numbers,
  // so it reaches CompileConstant with 0.
  if (!hasCommand && allNumbers) return CompileConstant(state, n);

  // A table with no usable command, such as {pScale, pScale, 1}, becomes the argument list of
  // fVec. It is pushed again so that, in both branches, the argument table is on top.
  if (command.IsEmpty()) {
    command = "fVec";
    lua_pushvalue(state, 1);
  } else {
    lua_pushstring(state, "params");
    lua_rawget(state, 1);
    if (!lua_istable(state, -1)) {
      return luaL_error(state, "CompileParam: the params of '%s' are not a table", command.CStr());
    }
  }
  int args = lua_gettop(state);
  int count = lua_getn(state, args);
  // argc is stored in a byte, so at most 255 arguments fit. A negative n is refused too.
  if (count < 0 || count > kMaxArguments) {
    return luaL_error(state, "CompileParam: '%s' has %d arguments; at most %d are allowed", command.CStr(), count,
                      kMaxArguments);
  }

  // A refused expression leaves nothing behind: what its arguments compiled
  // is taken back, also when the refusal comes from an argument inside it
  // (a script error unwinds through here).
  struct TRollback {
    TLuaParticleSystem* system;
    // These marks are taken before CompileParameters runs. That way the rollback also removes the
    // instructions of the arguments.
    size_t pending;
    int poolUsed;
    bool keep = false;
    ~TRollback() {
      if (keep) return;
      system->mPendingProgram.resize(pending);
      system->mWidthPoolUsed = poolUsed;
    }
  } rollback{this, mPendingProgram.size(), mWidthPoolUsed};

  // The arguments' instructions are appended during this call, before this command's own node,
  // which gives postfix order. Its result is read as the widths; a result that is not a table
  // leaves every width at 0.
  LuaGetGlobal(state, "CompileParameters");
  lua_pushvalue(state, args);
  lua_call(state, 1, 1);
  int widthTable = lua_gettop(state);

  TParticleInstr instr;
  uint8_t* widths = instr.inlineWidths;
  // Up to 3 widths fit inline in the instruction; more take their own slice of the pool. For
  // example, with 1020 bytes used, 4 arguments fit exactly and 5 need 1025, which is refused.
  if (count > 3) {
    if (mWidthPoolUsed + count > kWidthPoolBytes) {
      return luaL_error(state, "CompileParam: the argument widths of the particle programs need more than %d bytes",
                        kWidthPoolBytes);
    }
    widths = mWidthPool.data() + mWidthPoolUsed;
    mWidthPoolUsed += count;
    instr.argWidths = widths;
  }
  for (int i = 0; i < count; ++i) {
    int width = 0;
    if (lua_istable(state, widthTable)) {
      lua_rawgeti(state, widthTable, i + 1);
      width = luaL_numbertoint(lua_tonumber(state, -1));
      lua_pop(state, 1);
    }
    // Each width is stored as one byte. An argument that compiled to nothing, such as nil, reports
    // 0.
    widths[i] = static_cast<uint8_t>(width);
  }

  std::shared_ptr<TParticleFunction> node = CreateNode(command, state);
  if (!node) {
    // As an unknown command always did: its arguments stay in the program.
    rollback.keep = true;
    lua_pushnumber(state, 0);
    return 1;
  }
  // These checks may raise a script error. In that case the rollback takes back the arguments and
  // the pool bytes.
  if (node->IsKindOf(FAssign::ClassId())) CheckAssignment(state, args, count, widths);
  if (node->IsKindOf(FNewIndex::ClassId())) CheckIndexedWrite(state, args);
  // The node derives its result width from the argument widths. For example, FAdd(2:2,1) answers
  // 2.
  int width = node->GetWidth(static_cast<uint8_t>(count), widths);
  instr.node = std::move(node);
  instr.argc = static_cast<uint8_t>(count);
  mPendingProgram.push_back(std::move(instr));
  // The flag is set only after the instruction is pushed, so a complete expression is never
  // undone.
  rollback.keep = true;
  lua_pushnumber(state, width);
  return 1;
}

// An assignment (value, base, size) writes at most a member's width, and,
// when its base is a constant, only inside the particle's members.
void TLuaParticleSystem::CheckAssignment(lua_State* state, int args, int count, const uint8_t* widths) {
  // The value's width is that of the first argument, and the base is the second argument. For
  // example, a Vec2 at base 9 in a 10-float particle needs 9 + 2 = 11 floats, so it is refused. A
  // computed base is not checked here.
  int valueWidth = count > 0 ? widths[0] : 0;
  if (valueWidth > kMaxMemberWidth) {
    luaL_error(state, "CompileParam: a value of %d floats cannot be assigned (at most %d)", valueWidth,
               kMaxMemberWidth);
  }
  lua_rawgeti(state, args, 2);
  bool constant = lua_type(state, -1) == LUA_TNUMBER;
  int base = luaL_numbertoint(lua_tonumber(state, -1));
  lua_pop(state, 1);
  if (constant && (base < 0 || base + valueWidth > mMemberFloatCount)) {
    luaL_error(state, "CompileParam: assigning %d floats at float %d reaches past the %d floats of the particle",
               valueWidth, base, mMemberFloatCount);
  }
}

// A write of one float (base, k, value) lands inside the particle's members
// when its base and index are constants; computed ones are bounded when run.
void TLuaParticleSystem::CheckIndexedWrite(lua_State* state, int args) {
  // k counts from 1, so the float written is base + k - 1, summed in 64 bits. For example, base 5
  // with k 6 gives 10, which is refused in a 10-float particle. Base 0 with k 0 gives -1, which is
  // refused as well.
  lua_rawgeti(state, args, 1);
  lua_rawgeti(state, args, 2);
  bool constant = lua_type(state, -2) == LUA_TNUMBER && lua_type(state, -1) == LUA_TNUMBER;
  int base = luaL_numbertoint(lua_tonumber(state, -2));
  int k = luaL_numbertoint(lua_tonumber(state, -1));
  lua_pop(state, 2);
  // A negative base names a bound node, which is never written.
  if (!constant || base < 0) return;
  int64_t target = static_cast<int64_t>(base) + k - 1;
  if (target < 0 || target >= mMemberFloatCount) {
    luaL_error(state,
               "CompileParam: writing float %d of a member at float %d reaches past the %d floats of the particle", k,
               base, mMemberFloatCount);
  }
}
