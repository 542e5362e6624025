// TParticleCollection: every particle of a system as a fixed-size block of
// floats in one array, handed out and taken back through two lists (live,
// newest first; free, most recently freed first). Creating and expiring a
// particle relinks one block and moves no data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The live particles in list order, as float blocks.
class TParticleList {
 public:
  class Iterator {
   public:
    Iterator(float* blocks, int stride, const int* next, int at) : mBlocks(blocks), mStride(stride), mNext(next), mAt(at) {}
    float* operator*() const { return mBlocks + static_cast<size_t>(mAt) * static_cast<size_t>(mStride); }
    Iterator& operator++() {
      mAt = mNext[mAt];
      return *this;
    }
    bool operator!=(const Iterator& o) const { return mAt != o.mAt; }

   private:
    float* mBlocks;
    int mStride;
    const int* mNext;
    int mAt;
  };

  TParticleList(float* blocks, int stride, const int* next, int head) : mBlocks(blocks), mStride(stride), mNext(next), mHead(head) {}
  Iterator begin() const { return Iterator(mBlocks, mStride, mNext, mHead); }
  Iterator end() const { return Iterator(mBlocks, mStride, mNext, -1); }

 private:
  float* mBlocks;
  int mStride;
  const int* mNext;
  int mHead;
};

class TParticleCollection {
 public:
  // The most floats one collection holds (256 MB); larger pools are refused
  // rather than attempted.
  static constexpr int64_t kMaxFloats = int64_t{1} << 26;

  TParticleCollection() = default;
  virtual ~TParticleCollection();
  TParticleCollection(const TParticleCollection&) = delete;
  TParticleCollection& operator=(const TParticleCollection&) = delete;

  // n blocks of `floats` floats each, all free, over `array` (the caller's,
  // never freed here; it holds n x floats floats) or a new zeroed array.
  // Every particle held before is dropped. False, changing nothing, when n
  // or floats is negative or the pool is too large or cannot be allocated.
  bool Init(int n, int floats, float* array = nullptr);
  // Frees the array (unless the caller's) and empties both lists.
  void Clear();
  // Gives every block `floats` floats in a new array, keeping each block's
  // place in its list and its data (cut, or zero-filled past the old end).
  // False, changing nothing, for the caller's array or when the new pool
  // cannot be had.
  bool Restride(int floats);

  // The first free block made the newest live one; null when none is free.
  float* Spawn();
  // Visits the live blocks in list order; a block for which keep(block)
  // answers false moves to the front of the free list.
  template <class Keep>
  void Sweep(Keep keep);

  TParticleList Live() const { return TParticleList(mBlocks, mStrideFloats, mNext.data(), mLiveHead); }
  int GetLiveCount() const { return mLiveCount; }
  int GetCapacity() const { return mCapacity; }
  int GetStrideFloats() const { return mStrideFloats; }
  float* GetBlocks() const { return mBlocks; }
  // The block's number in the array (its place, not its list position).
  int IndexOf(const float* block) const {
    return mStrideFloats > 0 ? static_cast<int>((block - mBlocks) / mStrideFloats) : 0;
  }

 private:
  float* Block(int i) const { return mBlocks + static_cast<size_t>(i) * static_cast<size_t>(mStrideFloats); }
  static std::unique_ptr<float[]> Allocate(int n, int floats);

  float* mBlocks = nullptr;
  std::unique_ptr<float[]> mOwned;  // empty when the array is the caller's
  int mCapacity = 0;
  int mStrideFloats = 0;
  // One link per block in whichever list holds it; -1 ends a list.
  std::vector<int> mNext;
  int mLiveHead = -1;
  int mFreeHead = -1;
  int mLiveCount = 0;
};

template <class Keep>
void TParticleCollection::Sweep(Keep keep) {
  int previous = -1;
  for (int at = mLiveHead; at != -1;) {
    int next = mNext[at];
    if (keep(Block(at))) {
      previous = at;
    } else {
      (previous == -1 ? mLiveHead : mNext[previous]) = next;
      mNext[at] = mFreeHead;
      mFreeHead = at;
      --mLiveCount;
    }
    at = next;
  }
}
