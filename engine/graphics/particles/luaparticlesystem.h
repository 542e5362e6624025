// TLuaParticleSystem: a particle effect described by a script. The script
// allocates particle members, compiles expressions for their initial values
// and their per-frame changes into node programs, sets the particle count,
// texture and renderer options, and defines Update, which spawns particles
// over time. The owner calls Update and Draw every frame.
//
// Each system owns a script state, or (with the setting "lpsonescript") all
// systems share one; the built-in library particles.lua runs once in every
// new state. The compiler half of the class lives in
// luaparticlesystem_compiler.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/particles/particlecollection.h"
#include "engine/graphics/particles/particlefunction.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"
#include "engine/script/vm/lua.h"

class TParticleBlockProgram;
class TParticleRenderer;
class TRandom;
class TScript;
class TScriptCode;

// Makes a fresh node for a command of the compiler.
using TParticleFactory = std::shared_ptr<TParticleFunction> (*)();

// A particle member or bound node as the script sees it: one 32-bit value,
// base in the low half (negative: bound node -base - 1), size in the high.
struct TParticleMemberHandle {
  int16_t base = 0;
  uint16_t size = 0;

  uint32_t Pack() const { return static_cast<uint16_t>(base) | (static_cast<uint32_t>(size) << 16); }
  static TParticleMemberHandle Unpack(uint32_t packed) {
    return {static_cast<int16_t>(packed & 0xFFFFu), static_cast<uint16_t>(packed >> 16)};
  }
};

class TLuaParticleSystem {
 public:
  // Bounds of what one system compiles; programs that do not fit are
  // refused with a script error.
  static constexpr int kMaxMemberWidth = 4;       // floats of one member or assigned value
  static constexpr int kMaxMemberFloats = 255;    // floats of one particle
  static constexpr int kMaxArguments = 255;       // arguments of one instruction
  static constexpr int kWidthPoolBytes = 1024;    // argument widths of instructions past 3 arguments
  static constexpr int kMaxBoundNodes = 32768;    // bound nodes (their bases are int16)

  // With a null renderer the system makes a 2D particle renderer of its own;
  // a given one stays the caller's.
  explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
  virtual ~TLuaParticleSystem();
  TLuaParticleSystem(const TLuaParticleSystem&) = delete;
  TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

  // Runs an effect script: a file when the name holds ".lua" (in any case),
  // else the name itself as source text. False when the file is missing or
  // does not compile, or the script fails at its top level (logged).
  virtual bool Load(TStr name);
  // Calls the script's Update with the elapsed seconds, then the frame
  // program over every live particle.
  virtual void Update(int milliseconds);
  // Hands the live particles to the renderer; nothing without any.
  void Draw(const TVec3& offset);
  // The frame program over every live particle, newest first; particles
  // whose program expired them go back to the pool. Resolved programs run
  // over many particles at once, others node by node.
  void RunPrograms(int milliseconds);
  // The same, always node by node, one particle after another.
  void RunProgramsPerParticle(int milliseconds);

  // Makes a node usable in expressions as name(...); every use shares it.
  void RegisterFunction(TStr name, std::shared_ptr<TParticleFunction> node);
  // The same with a fresh node per use.
  void RegisterFactory(TStr name, TParticleFactory factory);
  // Makes a node (kept by the caller) readable like a particle member under
  // the global `name`; answers its base (-1 for the first), or 0 when it is
  // refused (wider than a member, or too many bound nodes).
  int BindFunction(TStr name, TParticleFunction* node);
  // The node of a command: a factory's fresh node, else the registered
  // object; empty (reported to _ALERT) for neither.
  std::shared_ptr<TParticleFunction> CreateNode(TStr command);
  // The native side of the script function CompileParam.
  int CompileParam(lua_State* state);

  // Set by the script function Done.
  bool IsDone() const { return mDone; }
  TScript* GetScript() const { return mScript; }
  TParticleRenderer* GetRenderer() const { return mRenderer; }
  const TParticleCollection& GetParticles() const { return *mParticles; }
  int GetMemberFloatCount() const { return mMemberFloatCount; }
  const std::vector<uint8_t>& GetMemberWidths() const { return mMemberWidths; }
  const std::vector<TParticleInstr>& GetPendingProgram() const { return mPendingProgram; }
  const std::vector<TParticleInstr>& GetInitProgram() const { return mInitProgram; }
  const std::vector<TParticleInstr>& GetFrameProgram() const { return mFrameProgram; }
  // The shared state's number for this system's Update (shared mode only;
  // -1 until a script is loaded).
  int GetUpdateId() const { return mUpdateId; }

  // The generator shared by every particle system (null while none lives).
  static TRandom* GetRandom();
  // Where the shared generator's four seed words come from when the first
  // system makes it: a new GUID, unless a test installs its own source
  // (null puts the GUID back).
  using TSeedSource = void (*)(unsigned words[4]);
  static void SetSeedSource(TSeedSource source);

 private:
  // Script state set-up, done once by the constructor.
  void SetUpScript();
  void BindScriptFunctions();
  // In shared mode, points the bound globals at this system.
  void MakeCurrent();
  void RegisterBuiltInNodes();
  void DefineExpressionFunction(TStr name);

  // Script functions bound to the system.
  template <int N>
  int SetRendererOption(lua_State* state);
  int SetNumParticles(lua_State* state);
  void SetTextureByName(TStr name);
  void CreateParticles(double count);
  int Allocate(lua_State* state);
  int GetParticleMemberParts(lua_State* state);
  int GetParticleCount();
  void AccumulateInitStream();
  void AccumulateAnimStream();
  void SetDone();

  // The compiler's cases.
  int CompileTable(lua_State* state);
  int CompileConstant(lua_State* state, int n);
  void CheckAssignment(lua_State* state, int args, int count, const uint8_t* widths);
  void CheckIndexedWrite(lua_State* state, int args);
  std::shared_ptr<TParticleFunction> CreateNode(TStr command, lua_State* state);
  void PushMemberHandle(lua_State* state, TParticleMemberHandle handle);
  // Sets up a run of a program over particles: the value stack emptied, the
  // particle state over the member widths.
  void BeginRun(TParticleState& state, TParticleEvalContext& context, uint32_t elapsedMs);

  bool mOwnsRenderer = false;
  TParticleRenderer* mRenderer = nullptr;
  std::unique_ptr<TParticleCollection> mParticles;
  TScript* mScript = nullptr;
  bool mShared = false;  // the script state is the shared one
  int mUpdateId = -1;
  boost::shared_ptr<TScriptCode> mCode;
  TStr mFolder;
  TLuaBindings mBindings;

  // The compiler state.
  int mMemberFloatCount = 0;
  std::vector<uint8_t> mMemberWidths;
  std::vector<TParticleFunction*> mBoundNodes;
  std::map<TStr, TParticleFactory> mOpMap;
  std::map<TStr, std::shared_ptr<TParticleFunction>> mObjectMap;
  std::array<uint8_t, kWidthPoolBytes> mWidthPool = {};
  int mWidthPoolUsed = 0;
  std::vector<TParticleInstr> mPendingProgram;
  std::vector<TParticleInstr> mInitProgram;
  std::vector<TParticleInstr> mFrameProgram;

  bool mDone = false;
  float mSpawnAccumulator = 0;
  // The scratch value stack of a run.
  std::unique_ptr<TParticleValueStack> mStack;
  // The frame program resolved for the run, and each block's alive flag.
  std::unique_ptr<TParticleBlockProgram> mBlockProgram;
  std::vector<uint8_t> mAlive;
};
