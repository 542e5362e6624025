/*
 * Tests a secondary buffer through the DeviceTest fixture: each test opens a 44100 Hz stereo
 * device, makes buffers, fills them through Lock and Unlock, pulls output with Render and checks
 * cursors, status, samples and which notification events fired. Render counts output frames, so a
 * 44100 Hz stereo buffer moves 4 bytes per rendered frame, and kLead44k is 441 such frames, 1764
 * bytes. TakeSignalled reports event indices in creation order, not in the order they fired.
 */
#include "oslayer/dsound/secondarybuffer.h"

#include <gtest/gtest.h>

#include "oslayer/dsound/knobs.h"
#include "oslayer/dsound/testdevice_testutil.h"

namespace dsound::testing {
namespace {

// One mixer period of a 44100 Hz stereo buffer, in bytes.
constexpr DWORD kLead44k = 441 * 4;

class SecondaryBufferTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    OpenDevice();
  }

  // The query adds a reference to the shared count; releasing it leaves the fixture's creation
  // reference, so the caller must not release the returned pointer.
  IDirectSoundNotify* Notify(IDirectSoundBuffer* buffer) {
    void* object = nullptr;
    EXPECT_EQ(DS_OK, buffer->QueryInterface(IID_IDirectSoundNotify, &object));
    buffer->Release();  // the buffer's own reference keeps it alive
    return static_cast<IDirectSoundNotify*>(object);
  }
};

TEST_F(SecondaryBufferTest, WriteCursorLeadsByOnePeriodWhilePlayingAndStopKeepsThePosition) {
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 176400);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(std::make_pair(0u, 0u), Cursors(buffer));

  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  // Starting play puts the write cursor one mixer period, 1764 bytes, ahead of the play cursor.
  EXPECT_EQ(std::make_pair(0u, kLead44k), Cursors(buffer));
  // 4410 frames of 4 bytes move the play cursor 17640 bytes.
  Render(4410);
  EXPECT_EQ(std::make_pair(17640u, 17640u + kLead44k), Cursors(buffer));

  ASSERT_EQ(DS_OK, buffer->Stop());
  // Once stopped the write cursor equals the play cursor, with no lead.
  EXPECT_EQ(std::make_pair(17640u, 17640u), Cursors(buffer));
  EXPECT_EQ(0u, Status(buffer));
  Render(1000);
  EXPECT_EQ(std::make_pair(17640u, 17640u), Cursors(buffer));

  // Play goes on from where Stop left it.
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, 0));
  EXPECT_EQ(DSBSTATUS_PLAYING, Status(buffer));
  Render(10);
  // Ten more frames add 40 bytes: 17640 + 40 = 17680.
  EXPECT_EQ(17680u, Cursors(buffer).first);

  ASSERT_EQ(DS_OK, buffer->SetCurrentPosition(402));  // inside a frame: the frame's start
  EXPECT_EQ(400u, Cursors(buffer).first);
  // 176400 is the buffer size itself, one past the last byte.
  EXPECT_EQ(DSERR_INVALIDPARAM, buffer->SetCurrentPosition(176400));
}

TEST_F(SecondaryBufferTest, LoopingWrapsAndAOnceBufferStopsAtItsEnd) {
  IDirectSoundBuffer* looping = MakeBuffer(44100, 2, 4000);
  ASSERT_NE(nullptr, looping);
  // 2000 samples are 4000 bytes, filling the buffer.
  Write(looping, 0, std::vector<int16_t>(2000, 1000));
  ASSERT_EQ(DS_OK, looping->Play(0, 0, DSBPLAY_LOOPING));
  EXPECT_EQ(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING, Status(looping));
  std::vector<int16_t> out = Render(2500);
  // 2500 frames are 2.5 passes over the 1000-frame buffer, so the play cursor ends at 10000 mod
  // 4000 = 2000.
  EXPECT_EQ(std::vector<int16_t>(5000, 1000), out);  // no gap at the wraps
  EXPECT_EQ(std::make_pair(2000u, 2000u + kLead44k), Cursors(looping));
  Render(400);
  // 400 frames add 1600 bytes, giving 3600; the write cursor's lead passes the end and wraps:
  // (3600 + 1764) mod 4000 = 1364.
  EXPECT_EQ(std::make_pair(3600u, (3600u + kLead44k) % 4000u), Cursors(looping));
  ASSERT_EQ(DS_OK, looping->Stop());

  IDirectSoundBuffer* once = MakeBuffer(44100, 2, 4000);
  ASSERT_NE(nullptr, once);
  Write(once, 0, std::vector<int16_t>(2000, 700));
  ASSERT_EQ(DS_OK, once->Play(0, 0, 0));
  // 1000 frames of data are followed by 500 frames of silence, after which the buffer has stopped
  // and rewound to 0.
  out = Render(1500);
  EXPECT_EQ(std::vector<int16_t>(2000, 700), std::vector<int16_t>(out.begin(), out.begin() + 2000));
  EXPECT_EQ(std::vector<int16_t>(1000, 0), std::vector<int16_t>(out.begin() + 2000, out.end()));
  EXPECT_EQ(0u, Status(once));
  EXPECT_EQ(std::make_pair(0u, 0u), Cursors(once));
}

TEST_F(SecondaryBufferTest, LockAtTheEndGivesTwoRegionsCommittedAtUnlock) {
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 1000);
  ASSERT_NE(nullptr, buffer);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0;
  DWORD n2 = 0;
  // 400 bytes from offset 800 in a 1000-byte buffer split into 200 up to the end and 200 from the
  // start.
  ASSERT_EQ(DS_OK, buffer->Lock(800, 400, &p1, &n1, &p2, &n2, 0));
  ASSERT_EQ(200u, n1);
  ASSERT_EQ(200u, n2);
  std::vector<int16_t> first(100, 111);
  std::vector<int16_t> second(100, 222);
  std::memcpy(p1, first.data(), n1);
  std::memcpy(p2, second.data(), n2);

  // Nothing is heard of the locked data before Unlock.
  ASSERT_EQ(DS_OK, buffer->SetCurrentPosition(800));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  // 100 frames from byte 800 read bytes 800 to 999 and 0 to 199, still zero because the writes sit
  // in the lock's copy.
  EXPECT_EQ(std::vector<int16_t>(200, 0), Render(100));
  ASSERT_EQ(DS_OK, buffer->Stop());
  ASSERT_EQ(DS_OK, buffer->Unlock(p1, n1, p2, n2));

  ASSERT_EQ(DS_OK, buffer->SetCurrentPosition(800));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  std::vector<int16_t> expected(first);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(expected, Render(100));
  ASSERT_EQ(DS_OK, buffer->Stop());

  // Without a second pointer only the part up to the end is locked.
  ASSERT_EQ(DS_OK, buffer->Lock(800, 400, &p1, &n1, nullptr, nullptr, 0));
  EXPECT_EQ(200u, n1);
  // Four bytes more than the locked region is refused.
  EXPECT_EQ(DSERR_INVALIDPARAM, buffer->Unlock(p1, n1 + 4, nullptr, 0));
  EXPECT_EQ(DS_OK, buffer->Unlock(p1, n1, nullptr, 0));

  struct Case {
    DWORD offset;
    DWORD bytes;
  };
  // Offset at the size, a count over the size, and a zero count are each refused.
  for (const Case c : {Case{1000, 4}, Case{0, 1004}, Case{0, 0}}) {
    EXPECT_EQ(DSERR_INVALIDPARAM, buffer->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0)) << c.offset << " " << c.bytes;
  }
  int16_t stranger[2];
  // A pointer Lock never returned matches no pending lock.
  EXPECT_EQ(DSERR_INVALIDPARAM, buffer->Unlock(stranger, 4, nullptr, 0));
}

TEST_F(SecondaryBufferTest, LockFromTheWriteCursor) {
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 8000);
  ASSERT_NE(nullptr, buffer);
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  Render(100);
  void* p1 = nullptr;
  DWORD n1 = 0;
  // After 100 frames the play cursor is at 400, so the write cursor, and this lock, start at 400 +
  // 1764.
  ASSERT_EQ(DS_OK, buffer->Lock(0, 4, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR));
  const int16_t marker[2] = {-5, 5};
  std::memcpy(p1, marker, 4);
  ASSERT_EQ(DS_OK, buffer->Unlock(p1, 4, nullptr, 0));
  ASSERT_EQ(DS_OK, buffer->Stop());

  // Locking the whole buffer copies its contents out, so the marker can be read; samples are
  // indexed by byte offset over 2.
  ASSERT_EQ(DS_OK, buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
  const DWORD at = 400 + kLead44k;
  const auto* samples = static_cast<const int16_t*>(p1);
  EXPECT_EQ(-5, samples[at / 2]);
  EXPECT_EQ(5, samples[at / 2 + 1]);
  // Zero counts copy nothing back and only release the pending lock.
  EXPECT_EQ(DS_OK, buffer->Unlock(p1, 0, nullptr, 0));
}

TEST_F(SecondaryBufferTest, NotificationsFireWhenThePlayCursorReachesThem) {
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 4000);
  ASSERT_NE(nullptr, buffer);
  IDirectSoundNotify* notify = Notify(buffer);
  // Event 0 is at byte 0, event 1 at byte 2000, and event 2 fires on stop.
  const DSBPOSITIONNOTIFY positions[] = {{0, MakeEvent()}, {2000, MakeEvent()}, {DSBPN_OFFSETSTOP, MakeEvent()}};
  ASSERT_EQ(DS_OK, notify->SetNotificationPositions(3, positions));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));

  using Events = std::vector<int>;
  Render(1);
  EXPECT_EQ(Events{}, TakeSignalled());  // leaving a position does not reach it
  // 499 frames in total are 1996 bytes, four short of position 2000.
  Render(498);
  EXPECT_EQ(Events{}, TakeSignalled());
  Render(1);  // the cursor reaches byte 2000
  EXPECT_EQ(Events{1}, TakeSignalled());
  EXPECT_EQ(2000u, Cursors(buffer).first);
  // 500 more frames add 2000 bytes, reaching 4000, which wraps to 0.
  Render(500);  // and wraps to 0
  EXPECT_EQ(Events{0}, TakeSignalled());

  // Positions cannot be replaced while playing.
  EXPECT_EQ(DSERR_INVALIDCALL, notify->SetNotificationPositions(3, positions));
  ASSERT_EQ(DS_OK, buffer->Stop());
  EXPECT_EQ(Events{2}, TakeSignalled());
  ASSERT_EQ(DS_OK, buffer->Stop());  // already stopped: no second stop event
  EXPECT_EQ(Events{}, TakeSignalled());

  // A buffer played once reaches its remaining positions, returns to 0 and stops.
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, 0));
  // Starting from 0, 2000 frames pass byte 2000, reach the end and stop, so all three events fire.
  Render(2000);
  EXPECT_EQ((Events{0, 1, 2}), TakeSignalled());

  // Several loops in one render signal each position once.
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  // 3500 frames are 14000 bytes, three and a half loops; auto-reset events show each index at most
  // once per TakeSignalled however often it was passed.
  Render(3500);
  EXPECT_EQ((Events{0, 1}), TakeSignalled());
  ASSERT_EQ(DS_OK, buffer->Stop());
  TakeSignalled();

  const DSBPOSITIONNOTIFY outside[] = {{4000, MakeEvent()}};
  // 4000 equals the buffer size, so it is outside; a count of 1 with no array is refused too.
  EXPECT_EQ(DSERR_INVALIDPARAM, notify->SetNotificationPositions(1, outside));
  EXPECT_EQ(DSERR_INVALIDPARAM, notify->SetNotificationPositions(1, nullptr));
  // Zero positions clear the list, so nothing fires afterwards.
  ASSERT_EQ(DS_OK, notify->SetNotificationPositions(0, nullptr));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  Render(3000);
  EXPECT_EQ(Events{}, TakeSignalled());
}

TEST_F(SecondaryBufferTest, TheEnginesHalfBufferNotificationsFollowAResampledBuffer) {
  // Two seconds of 22050 Hz mono, notified at its start and half, as the engine's streams are.
  IDirectSoundBuffer* buffer = MakeBuffer(22050, 1, 88200);
  ASSERT_NE(nullptr, buffer);
  const DSBPOSITIONNOTIFY positions[] = {{0, MakeEvent()}, {44100, MakeEvent()}};
  ASSERT_EQ(DS_OK, Notify(buffer)->SetNotificationPositions(2, positions));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  using Events = std::vector<int>;
  Render(44100 - 1);  // just short of one second of output
  EXPECT_EQ(Events{}, TakeSignalled());
  // 44099 output frames are 22049.5 source frames; the cursor sits on frame 22049, byte 44098.
  EXPECT_EQ(44098u, Cursors(buffer).first);
  Render(1);  // one second: the first half has played
  EXPECT_EQ(Events{1}, TakeSignalled());
  // One more output frame completes 22050 source frames, byte 44100.
  EXPECT_EQ(44100u, Cursors(buffer).first);
  Render(44100);
  // Another 44100 output frames add 22050 source frames, 88200 bytes, which wraps to 0.
  EXPECT_EQ(Events{0}, TakeSignalled());
}

TEST_F(SecondaryBufferTest, LostBuffersRefuseLockAndPlayUntilRestored) {
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 4000);
  ASSERT_NE(nullptr, buffer);
  Write(buffer, 0, std::vector<int16_t>(2000, 900));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  void* p1 = nullptr;
  DWORD n1 = 0;
  // This lock is taken before the loss, so its Unlock afterwards can be checked.
  ASSERT_EQ(DS_OK, buffer->Lock(0, 8, &p1, &n1, nullptr, nullptr, 0));

  LoseAllBuffers();
  EXPECT_EQ(DSBSTATUS_BUFFERLOST, Status(buffer));
  EXPECT_EQ(DSBSTATUS_BUFFERLOST, Status(mPrimary));
  // 100 frames of stereo output are 200 samples, all silent while the buffer is lost.
  EXPECT_EQ(std::vector<int16_t>(200, 0), Render(100));
  EXPECT_EQ(DSERR_BUFFERLOST, buffer->Play(0, 0, DSBPLAY_LOOPING));
  void* p2 = nullptr;
  DWORD n2 = 0;
  EXPECT_EQ(DSERR_BUFFERLOST, buffer->Lock(0, 8, &p2, &n2, nullptr, nullptr, 0));
  EXPECT_EQ(DS_OK, buffer->Unlock(p1, n1, nullptr, 0));  // the data is gone with the buffer

  ASSERT_EQ(DS_OK, buffer->Restore());
  ASSERT_EQ(DS_OK, mPrimary->Restore());
  EXPECT_EQ(0u, Status(buffer));
  EXPECT_EQ(0u, Status(mPrimary));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  EXPECT_EQ(std::vector<int16_t>(200, 0), Render(100));  // contents must be written again
  Write(buffer, 0, std::vector<int16_t>(2000, 900));
  // After rewriting, both channels of all 100 frames carry 900.
  EXPECT_EQ(std::vector<int16_t>(200, 900), Render(100));
}

}  // namespace
}  // namespace dsound::testing
