// A fixture for particle-system tests: the script fixture's platform, file
// map and log capture; the shared generator seeded from fixed words; a
// renderer that records what it is asked; and helpers that run script text
// in a system's state.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/particles/particlerenderer.h"
#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"
#include "engine/script/vm/lua.h"

// The 2D renderer's members and defaults, recording options and draws
// instead of drawing.
class TRecordingParticleRenderer : public T2dParticleRenderer {
 public:
  struct TDraw {
    TVec3 offset;
    float alphaFactor;
    std::vector<std::vector<float>> particles;  // first 10 floats, list order
    int capacity;
  };
  struct Option {
    std::string name;
    std::vector<float> values;
  };

  void Draw(const TVec3& offset, float alphaFactor, const TParticleList& live, int capacity) override {
    TDraw draw{offset, alphaFactor, {}, capacity};
    for (float* block : live) draw.particles.emplace_back(block, block + 10);
    draws.push_back(draw);
  }
  void SetOption(TStr name, const float* values) override {
    options.push_back({name.CStr(), std::vector<float>(values, values + 4)});
    T2dParticleRenderer::SetOption(name, values);
  }

  std::vector<TDraw> draws;
  std::vector<Option> options;
};

// A program as text: each instruction's node class, and for instructions
// that take arguments their count and the widths the compiler recorded,
// "FAdd(2:2,2)".
inline std::string DescribeProgram(const std::vector<TParticleInstr>& program) {
  std::string text;
  for (const TParticleInstr& instr : program) {
    if (!text.empty()) text += " ";
    text += instr.node ? instr.node->GetClassId()->name : "null";
    if (instr.argc == 0) continue;
    text += "(" + std::to_string(instr.argc) + ":";
    for (int i = 0; i < instr.argc; ++i) text += (i ? "," : "") + std::to_string(instr.ArgWidths()[i]);
    text += ")";
  }
  return text;
}

// Seed words the tests give the shared generator.
inline unsigned gParticleTestSeed[4] = {1, 2, 3, 4};

class ParticleSystemTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    TLuaParticleSystem::SetSeedSource([](unsigned words[4]) {
      for (int i = 0; i < 4; ++i) words[i] = gParticleTestSeed[i];
    });
  }
  void TearDown() override {
    systems.clear();
    TLuaParticleSystem::SetSeedSource(nullptr);
    ScriptFixture::TearDown();
  }

  // A new system over a recording renderer of its own; both live until the
  // test ends unless the test drops them.
  TLuaParticleSystem* NewSystem() {
    renderers.push_back(std::make_unique<TRecordingParticleRenderer>());
    systems.push_back(std::make_unique<TLuaParticleSystem>(renderers.back().get()));
    return systems.back().get();
  }
  TRecordingParticleRenderer* RendererOf(size_t i) { return renderers[i].get(); }

  // Runs `code` in the system's state; answers its one result as text
  // ("nil" for nil, "true"/"false" for booleans).
  static std::string Eval(TLuaParticleSystem* system, const std::string& code) {
    TScript* script = system->GetScript();
    lua_State* state = script->GetState();
    int top = lua_gettop(state);
    if (!script->DoLuaString(code.c_str(), -1, 1)) {
      lua_settop(state, top);
      return "<error>";
    }
    std::string text;
    switch (lua_type(state, -1)) {
      case LUA_TNIL: text = "nil"; break;
      case LUA_TBOOLEAN: text = lua_toboolean(state, -1) ? "true" : "false"; break;
      default: {
        const char* value = lua_tostring(state, -1);
        text = value ? value : "<" + std::string(lua_typename(state, lua_type(state, -1))) + ">";
      }
    }
    lua_settop(state, top);
    return text;
  }
  static bool Run(TLuaParticleSystem* system, const std::string& code) {
    return system->GetScript()->DoLuaString(code.c_str());
  }

  // The live particles' first `floats` floats, in list order.
  static std::vector<std::vector<float>> LiveFloats(const TLuaParticleSystem* system, int floats) {
    std::vector<std::vector<float>> result;
    EXPECT_LE(floats, system->GetParticles().GetStrideFloats());
    floats = std::min(floats, system->GetParticles().GetStrideFloats());
    for (float* block : system->GetParticles().Live()) result.emplace_back(block, block + floats);
    return result;
  }

  std::vector<std::unique_ptr<TRecordingParticleRenderer>> renderers;
  std::vector<std::unique_ptr<TLuaParticleSystem>> systems;
};
