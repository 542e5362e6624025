#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "oslayer/dsound/testdevice_testutil.h"

namespace dsound::testing {
namespace {

using ConcurrencyTest = DeviceTest;

// The audio thread renders without pause while the engine's threads create,
// refill, play, stop and release buffers, as the sound worker does.
TEST_F(ConcurrencyTest, RenderingWhileBuffersChangeStaysConsistent) {
  OpenDevice();
  backend::AudioSource* source = mBackend->source;
  ASSERT_NE(nullptr, source);
  std::atomic<bool> done{false};
  std::atomic<long> rendered{0};
  std::thread audio([&] {
    std::vector<int16_t> out(2 * 256);
    while (!done) {
      source->Render(out.data(), 256);
      ++rendered;
    }
  });

  for (int round = 0; round < 200; ++round) {
    IDirectSoundBuffer* buffer = MakeBuffer(round % 2 ? 22050 : 44100, round % 3 ? 2 : 1, 8192);
    ASSERT_NE(nullptr, buffer);
    ASSERT_EQ(DS_OK, buffer->Play(0, 0, round % 4 ? DSBPLAY_LOOPING : 0));
    // Let the audio thread mix this buffer at least once before it changes.
    const long seen = rendered;
    while (rendered < seen + 2) std::this_thread::yield();
    for (int step = 0; step < 10; ++step) {
      const auto [play, write] = Cursors(buffer);
      ASSERT_LT(play, 8192u);
      ASSERT_LT(write, 8192u);
      void* p1 = nullptr;
      void* p2 = nullptr;
      DWORD n1 = 0;
      DWORD n2 = 0;
      ASSERT_EQ(DS_OK, buffer->Lock(write, 4096, &p1, &n1, &p2, &n2, 0));
      std::memset(p1, step, n1);
      if (p2 != nullptr) std::memset(p2, step, n2);
      ASSERT_EQ(DS_OK, buffer->Unlock(p1, n1, p2, n2));
      ASSERT_EQ(DS_OK, buffer->SetVolume(-100 * step));
    }
    if (round % 5 == 0) {
      ASSERT_EQ(DS_OK, buffer->Stop());
    }
    mBuffers.pop_back();
    buffer->Release();  // released while it may still be playing
  }
  done = true;
  audio.join();
  EXPECT_GE(rendered.load(), 400);
}

}  // namespace
}  // namespace dsound::testing
