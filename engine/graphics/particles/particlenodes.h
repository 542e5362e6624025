// The particle expression nodes: arithmetic, comparisons, member access,
// constants, time, randomness and keyframes. Every node checks the argument
// count and widths it relies on and fails (pushing nothing) otherwise;
// computed results hold at most 4 floats.
#pragma once

#include "engine/graphics/particles/particlefunction.h"
#include "engine/platform/vec.h"

// Classes that answer the base's name but have an identity of their own.
#define QX_PARTICLE_CLASS_UNNAMED(Class, Name)                                                                 \
 public:                                                                                                       \
  static TClassId ClassId() {                                                                                  \
    static const TClassInfo info{Name, TParticleFunction::ClassId()};                                          \
    return &info;                                                                                              \
  }                                                                                                            \
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TParticleFunction::IsKindOf(id); } \
  TClassId GetClassId() const override { return ClassId(); }

// Declares a node class with its two operations.
#define QX_PARTICLE_NODE(Class)                                          \
  class Class : public TParticleFunction {                               \
    QX_CLASS(Class, TParticleFunction)                                   \
    uint8_t GetWidth(uint8_t argc, const uint8_t* widths) override;      \
    bool Evaluate(TParticleState& state, TParticleEvalContext& context) override; \
  };

QX_PARTICLE_NODE(FAssign)
QX_PARTICLE_NODE(FTimeScale)
QX_PARTICLE_NODE(FExpire)
QX_PARTICLE_NODE(FAge)
QX_PARTICLE_NODE(FVec)
QX_PARTICLE_NODE(FAdd)
QX_PARTICLE_NODE(FSub)
QX_PARTICLE_NODE(FMul)
QX_PARTICLE_NODE(FDiv)
QX_PARTICLE_NODE(FUnm)
QX_PARTICLE_NODE(FDistance)
QX_PARTICLE_NODE(FDebug)
QX_PARTICLE_NODE(FAlpha)
QX_PARTICLE_NODE(FVIndex)
QX_PARTICLE_NODE(FIndex)
QX_PARTICLE_NODE(FNewIndex)
QX_PARTICLE_NODE(FLt)
QX_PARTICLE_NODE(FLe)
QX_PARTICLE_NODE(FRange)
QX_PARTICLE_NODE(FPick)
QX_PARTICLE_NODE(FFade)
QX_PARTICLE_NODE(F2dRadius)
QX_PARTICLE_NODE(F2dRotation)

// A value from k = 0, 1, ... n - 1 (then again from 0) between two values;
// one counter serves every particle of the program. The closed form reaches
// the second value on the last step, the open form stops short of it.
class FOpenCycle : public TParticleFunction {
  QX_CLASS(FOpenCycle, TParticleFunction)
  uint8_t GetWidth(uint8_t argc, const uint8_t* widths) override;
  bool Evaluate(TParticleState& state, TParticleEvalContext& context) override;
  unsigned counter = 0;
};

class FClosedCycle : public TParticleFunction {
  QX_CLASS(FClosedCycle, TParticleFunction)
  uint8_t GetWidth(uint8_t argc, const uint8_t* widths) override;
  bool Evaluate(TParticleState& state, TParticleEvalContext& context) override;
  unsigned counter = 0;
};

// A particle member (base >= 0) or a bound node (base < 0) used as a value.
class FGetParticleParam : public TParticleFunction {
  QX_PARTICLE_CLASS_UNNAMED(FGetParticleParam, "FGetParticleParam")
  FGetParticleParam(int16_t base_, uint16_t size_) : base(base_), size(size_) {}
  uint8_t GetWidth(uint8_t argc, const uint8_t* widths) override;
  bool Evaluate(TParticleState& state, TParticleEvalContext& context) override;
  int16_t base;
  uint16_t size;
};

// The identity names and widths of the constant classes.
template <class T>
struct TParticlePushName;
template <>
struct TParticlePushName<float> {
  static constexpr const char* kName = "FPush<float>";
  static constexpr int kWidth = 1;
};
template <>
struct TParticlePushName<TVec2> {
  static constexpr const char* kName = "FPush<TVec2>";
  static constexpr int kWidth = 2;
};
template <>
struct TParticlePushName<TVec3> {
  static constexpr const char* kName = "FPush<TVec3>";
  static constexpr int kWidth = 3;
};
template <>
struct TParticlePushName<TVec4> {
  static constexpr const char* kName = "FPush<TVec4>";
  static constexpr int kWidth = 4;
};

// A constant of 1 to 4 floats.
template <class T>
class FPush : public TParticleFunction {
  QX_PARTICLE_CLASS_UNNAMED(FPush, TParticlePushName<T>::kName)
  explicit FPush(const T& value_) : value(value_) {}
  uint8_t GetWidth(uint8_t, const uint8_t*) override { return TParticlePushName<T>::kWidth; }
  bool Evaluate(TParticleState&, TParticleEvalContext& context) override {
    static_assert(sizeof(T) == TParticlePushName<T>::kWidth * sizeof(float));
    return context.Push(reinterpret_cast<const float*>(&value), TParticlePushName<T>::kWidth);
  }
  T value;
};
