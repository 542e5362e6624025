// Singleton: the base of the game's managers (DeltaTime, TransformManager,
// AudioManager, TSettings and the player record). Each manager exists once;
// its constructor makes it the instance and its destructor clears that. The
// frame clock's update list calls Update on the managers it holds, through
// the common SingletonBase.
#pragma once

class SingletonBase {
 public:
  SingletonBase() = default;
  virtual ~SingletonBase() = default;
  SingletonBase(const SingletonBase&) = delete;
  SingletonBase& operator=(const SingletonBase&) = delete;

  // Per-frame work; only the managers that animate something override it.
  virtual void Update() {}
};

template <class T>
class Singleton : public SingletonBase {
 public:
  // The one instance, or null outside its lifetime.
  static T* Instance() { return static_cast<T*>(sInstance); }

 protected:
  // Kept as the base: while this constructor runs, the object is no T yet.
  Singleton() { sInstance = this; }
  ~Singleton() override {
    if (sInstance == this) sInstance = nullptr;
  }

 private:
  static inline Singleton* sInstance = nullptr;
};
