/*
 * Tests TStreamSpooler against an in-memory source whose bytes follow a known sequence: zero
 * padding, wrap-around, reads that continue across calls, empty or failing sources, and seeking.
 * Expected rebuilds the bytes a read should leave, so each test compares whole buffers.
 */
#include "engine/sound/streamspooler.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes 1, 2, 3, ... (wrapping at 255) that can be cut short or fail after
// a number of bytes, like a decoder meeting damaged data.
class TCountingSource : public TSoundDataSource {
 public:
  // size is what GetSize claims; readable is how far Read really yields data, so a readable value
  // below size behaves like a decoder that fails partway.
  TCountingSource(uint32_t size, uint32_t readable) : mSize(size), mReadable(readable) {}
  uint32_t Read(void* buffer, uint32_t position, uint32_t count) override {
    ++reads;
    if (position >= mReadable) return 0;
    count = std::min(count, mReadable - position);
    for (uint32_t i = 0; i < count; ++i) static_cast<uint8_t*>(buffer)[i] = Byte(position + i);
    return count;
  }
  int64_t GetSize() override { return mSize; }
  int GetRate() override { return 1000; }
  int GetChannels() override { return 2; }
  // Rate 1000 with 2 channels of 2 bytes is 4000 bytes per second, so 8000 bytes last 2.0 seconds.
  double GetDuration() override { return mSize / 4000.0; }
  // Values run from 1 to 255 and skip 0, so any byte the spooler zero-fills differs from real
  // data.
  static uint8_t Byte(uint32_t at) { return static_cast<uint8_t>(at % 255 + 1); }
  int reads = 0;

 private:
  uint32_t mSize;
  uint32_t mReadable;
};

// Bytes past size stay zero unless looping, where position 32 of a 30-byte source becomes Byte(2).
std::vector<uint8_t> Expected(uint32_t start, uint32_t count, uint32_t size, bool loop) {
  std::vector<uint8_t> bytes(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = start + i;
    if (at < size) bytes[i] = TCountingSource::Byte(at);
    else if (loop) bytes[i] = TCountingSource::Byte(at % size);
  }
  return bytes;
}

TEST(StreamSpoolerTest, ReadsFillZeroAndWrapAsTheDataEnds) {
  struct Case {
    const char* name;
    uint32_t size;
    uint32_t count;
    bool loop;
    bool result;
    uint32_t got;
  };
  const Case cases[] = {
      {"fits with room to spare", 100, 40, false, true, 40},
      {"exactly the rest", 40, 40, false, true, 40},
      {"runs past the end", 30, 40, false, false, 30},
      {"loops across the end", 30, 40, true, true, 40},
      {"loops several times", 7, 40, true, true, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStreamSpooler spooler(boost::make_shared<TCountingSource>(c.size, c.size));
    // Prefilled with 0xEE so that any byte the spooler never writes shows in the comparison.
    std::vector<uint8_t> buffer(c.count, 0xEE);
    uint32_t got = 0;
    EXPECT_EQ(spooler.Read(c.count, buffer.data(), &got, c.loop), c.result);
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(buffer, Expected(0, c.count, c.size, c.loop));
  }
}

TEST(StreamSpoolerTest, SecondReadContinuesWhereTheFirstStopped) {
  TStreamSpooler spooler(boost::make_shared<TCountingSource>(50, 50));
  std::vector<uint8_t> buffer(32);
  uint32_t got = 0;
  EXPECT_TRUE(spooler.Read(32, buffer.data(), &got, true));
  EXPECT_TRUE(spooler.Read(32, buffer.data(), &got, true));
  EXPECT_EQ(buffer, Expected(32, 32, 50, true));
  // The second read takes bytes 32 to 49, wraps, then takes 14 from the start, leaving the cursor
  // at 14.
  EXPECT_EQ(spooler.GetPosition(), 14u);
  // Exactly at the end: the next plain read ends with nothing.
  TStreamSpooler exact(boost::make_shared<TCountingSource>(32, 32));
  EXPECT_TRUE(exact.Read(32, buffer.data(), &got, false));
  // The read that exactly reached the end still returned true; only this next one, with nothing
  // left, reports the end and zero-fills the buffer.
  EXPECT_FALSE(exact.Read(32, buffer.data(), &got, false));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(32, 0));
}

// A source that yields nothing cannot keep a looping read spinning, and a
// damaged one ends the data where it fails.
TEST(StreamSpoolerTest, EmptyOrFailingSourcesEndTheRead) {
  std::vector<uint8_t> buffer(64);
  uint32_t got = 0;
  auto empty = boost::make_shared<TCountingSource>(0, 0);
  TStreamSpooler spooler(empty);
  // With size 0 nothing is read at position 0, so the looping read gives up instead of wrapping
  // forever.
  EXPECT_FALSE(spooler.Read(64, buffer.data(), &got, true));
  EXPECT_EQ(got, 0u);
  auto broken = boost::make_shared<TCountingSource>(1000, 0);
  TStreamSpooler none(broken);
  EXPECT_FALSE(none.Read(64, buffer.data(), &got, true));
  // The first read yields 0 at position 0, which ends the looping read at once rather than
  // retrying.
  EXPECT_LE(broken->reads, 2);
  TStreamSpooler damaged(boost::make_shared<TCountingSource>(1000, 20));
  // Decoding stops at 20 bytes, so the other 44 are zeros and the read reports the end.
  EXPECT_FALSE(damaged.Read(64, buffer.data(), &got, false));
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(buffer, Expected(0, 64, 20, false));
  TStreamSpooler nothing(TSoundDataSourcePtr{});
  // Without a source the read reports true, with nothing read and an all-zero buffer.
  EXPECT_TRUE(nothing.Read(64, buffer.data(), &got, false));
  EXPECT_EQ(got, 0u);
}

TEST(StreamSpoolerTest, SeekGoesToTheFrameAtThatTime) {
  TStreamSpooler spooler(boost::make_shared<TCountingSource>(8000, 8000));
  spooler.Seek(0.5f);
  EXPECT_EQ(spooler.GetPosition(), 500u * 2 * 2);
  // 0.0015 s is 1.5 frames at 1000 Hz, truncated to frame 1, which is 4 bytes in.
  spooler.Seek(0.0015f);  // part of a frame counts as the frame it is in
  EXPECT_EQ(spooler.GetPosition(), 4u);
  spooler.Rewind();
  EXPECT_EQ(spooler.GetPosition(), 0u);
  EXPECT_FLOAT_EQ(spooler.GetLength(), 2.0f);
}

}  // namespace
