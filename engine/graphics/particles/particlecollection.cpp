#include "engine/graphics/particles/particlecollection.h"

#include <algorithm>
#include <cstring>
#include <new>

TParticleCollection::~TParticleCollection() = default;

namespace {

// Blocks of no floats still cost a link each, so they count as one.
bool Fits(int n, int floats) {
  return n >= 0 && floats >= 0 && static_cast<int64_t>(n) * std::max(floats, 1) <= TParticleCollection::kMaxFloats;
}

}  // namespace

std::unique_ptr<float[]> TParticleCollection::Allocate(int n, int floats) {
  if (!Fits(n, floats)) return nullptr;
  // At least one float, so that an empty pool still has an array to point at.
  size_t count = static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(n) * floats, 1));
  std::unique_ptr<float[]> array(new (std::nothrow) float[count]);
  if (array) std::memset(array.get(), 0, count * sizeof(float));
  return array;
}

bool TParticleCollection::Init(int n, int floats, float* array) {
  if (!Fits(n, floats)) return false;
  std::unique_ptr<float[]> owned;
  if (array == nullptr) {
    owned = Allocate(n, floats);
    if (!owned) return false;
    array = owned.get();
  }
  Clear();
  mOwned = std::move(owned);
  mBlocks = array;
  mStrideFloats = floats;
  mCapacity = n;
  mNext.assign(static_cast<size_t>(n), -1);
  // Each block in turn goes to the front of the free list, so the first
  // one handed out is the last of the array.
  for (int i = 0; i < n; ++i) {
    mNext[i] = mFreeHead;
    mFreeHead = i;
  }
  return true;
}

void TParticleCollection::Clear() {
  mOwned.reset();
  mBlocks = nullptr;
  mCapacity = 0;
  mStrideFloats = 0;
  mNext.clear();
  mLiveHead = -1;
  mFreeHead = -1;
  mLiveCount = 0;
}

bool TParticleCollection::Restride(int floats) {
  // Nothing to move before the pool is sized.
  if (floats == mStrideFloats || mBlocks == nullptr) return true;
  if (!mOwned) return false;
  std::unique_ptr<float[]> array = Allocate(mCapacity, floats);
  if (!array) return false;
  size_t keep = static_cast<size_t>(std::min(floats, mStrideFloats));
  for (int i = 0; i < mCapacity; ++i) {
    std::memcpy(array.get() + static_cast<size_t>(i) * static_cast<size_t>(floats), Block(i), keep * sizeof(float));
  }
  mOwned = std::move(array);
  mBlocks = mOwned.get();
  mStrideFloats = floats;
  return true;
}

float* TParticleCollection::Spawn() {
  if (mFreeHead == -1) return nullptr;
  int at = mFreeHead;
  mFreeHead = mNext[at];
  mNext[at] = mLiveHead;
  mLiveHead = at;
  ++mLiveCount;
  return Block(at);
}
