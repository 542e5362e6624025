// Class identity for the engine's class families (assets, windows, sprites,
// messages, particle nodes): a class id per class, its name, and IsKindOf,
// which walks the bases. A class declares its identity in one line, first
// in its body (the members it adds are public):
//
//   class TAsset { QX_ROOT_CLASS(TAsset) ... };
//   class TSound : public TAsset { QX_CLASS(TSound, TAsset) ... };
//
//   if (asset->IsKindOf(TSound::ClassId())) ...
//   TSound* sound = KindCast<TSound>(asset);   // null when it is not one
#pragma once

// What a class id points at: the class's name and its base's identity.
struct TClassInfo {
  const char* name;
  const TClassInfo* base;
};
using TClassId = const TClassInfo*;

// Whether `id` is `self` or one of its bases.
inline bool ClassIdIsKindOf(TClassId self, TClassId id) {
  for (TClassId c = self; c; c = c->base) {
    if (c == id) return true;
  }
  return false;
}

// The root of a family: declares the operations its classes override.
#define QX_ROOT_CLASS(Class)                                           \
 public:                                                               \
  static TClassId ClassId() {                                          \
    static const TClassInfo info{#Class, nullptr};                     \
    return &info;                                                      \
  }                                                                    \
  virtual const char* GetClassName() const { return #Class; }          \
  virtual bool IsKindOf(TClassId id) const { return id == ClassId(); } \
  virtual TClassId GetClassId() const { return ClassId(); }

// A class derived from `Base` in the same family.
#define QX_CLASS(Class, Base)                                                         \
 public:                                                                              \
  static TClassId ClassId() {                                                         \
    static const TClassInfo info{#Class, Base::ClassId()};                            \
    return &info;                                                                     \
  }                                                                                   \
  const char* GetClassName() const override { return #Class; }                        \
  bool IsKindOf(TClassId id) const override { return id == ClassId() || Base::IsKindOf(id); } \
  TClassId GetClassId() const override { return ClassId(); }

// `object` as a T when it is one (or derives from one), else null.
template <class T, class U>
T* KindCast(U* object) {
  return object && object->IsKindOf(T::ClassId()) ? static_cast<T*>(object) : nullptr;
}
template <class T, class U>
const T* KindCast(const U* object) {
  return object && object->IsKindOf(T::ClassId()) ? static_cast<const T*>(object) : nullptr;
}
