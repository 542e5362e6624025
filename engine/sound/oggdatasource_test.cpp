#include "engine/sound/oggdatasource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/memdatasource.h"
#include "engine/sound/soundtest_testutil.h"

namespace {

using soundtest::SoundTest;

std::vector<int16_t> ReadAll(TSoundDataSource& source, uint32_t position, uint32_t bytes) {
  std::vector<int16_t> pcm(bytes / 2);
  EXPECT_EQ(source.Read(pcm.data(), position, bytes), bytes);
  return pcm;
}

// Ogg's page checksum: CRC-32 with the polynomial 0x04C11DB7, unreflected,
// over the page with its checksum field zeroed.
uint32_t OggPageCrc(const uint8_t* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The file with its last page claiming `granule` sample frames.
std::string WithLastGranule(std::string bytes, uint64_t granule) {
  const size_t page = bytes.rfind("OggS");
  EXPECT_NE(page, std::string::npos);
  uint8_t* p = reinterpret_cast<uint8_t*>(&bytes[page]);
  for (int i = 0; i < 8; ++i) p[6 + i] = static_cast<uint8_t>(granule >> (8 * i));
  std::memset(p + 22, 0, 4);
  const uint32_t crc = OggPageCrc(p, bytes.size() - page);
  for (int i = 0; i < 4; ++i) p[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return bytes;
}

// The file with every page's checksum made right again, so that damage
// inside the pages reaches the decoder instead of being dropped by the page
// reader.
std::string WithFixedChecksums(std::string bytes) {
  size_t page = bytes.find("OggS");
  while (page != std::string::npos) {
    const size_t next = bytes.find("OggS", page + 4);
    const size_t end = next == std::string::npos ? bytes.size() : next;
    if (end - page > 26) {
      uint8_t* p = reinterpret_cast<uint8_t*>(&bytes[page]);
      std::memset(p + 22, 0, 4);
      const uint32_t crc = OggPageCrc(p, end - page);
      for (int i = 0; i < 4; ++i) p[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    page = next;
  }
  return bytes;
}

TEST_F(SoundTest, PreloadedShortEffectIsDecodedIntoMemory) {
  const std::vector<int16_t> effect = WriteTone("fx/chime.ogg", 1.5, 700);
  TSoundDataSourcePtr source = CreateSoundDataSource("fx/chime.ogg", false);
  ASSERT_TRUE(source);
  ASSERT_NE(dynamic_cast<TMemDataSource*>(source.get()), nullptr);
  EXPECT_EQ(source->GetSize(), static_cast<int64_t>(effect.size() * 2));
  EXPECT_EQ(source->GetSize(), static_cast<int64_t>(1.5 * 44100) * 2 * 2);
  EXPECT_EQ(source->GetRate(), 44100);
  EXPECT_EQ(source->GetChannels(), 2);
  EXPECT_NEAR(source->GetDuration(), 1.5, 0.001);
  EXPECT_EQ(ReadAll(*source, 0, static_cast<uint32_t>(effect.size() * 2)), effect);
  // Reads past the end are clipped.
  int16_t tail[8] = {};
  const uint32_t size = static_cast<uint32_t>(source->GetSize());
  EXPECT_EQ(source->Read(tail, size - 4, 16), 4u);
  EXPECT_EQ(source->Read(tail, size, 16), 0u);
}

TEST_F(SoundTest, LongPreloadedSoundStaysOggUnlessKeptUncompressed) {
  const std::vector<int16_t> music = WriteTone("music.ogg", 2.5, 300, 1, 22050);
  TSoundDataSourcePtr preloaded = CreateSoundDataSource("music.ogg", false);
  TSoundDataSourcePtr streamed = CreateSoundDataSource("music.ogg", true);
  ASSERT_TRUE(preloaded && streamed);
  EXPECT_NE(dynamic_cast<TOggDataSource*>(preloaded.get()), nullptr);
  EXPECT_NE(dynamic_cast<TOggDataSource*>(streamed.get()), nullptr);
  EXPECT_EQ(preloaded->GetChannels(), 1);
  EXPECT_EQ(preloaded->GetRate(), 22050);
  SetConfig("keepogguncompressed", "1");
  TSoundDataSourcePtr kept = CreateSoundDataSource("music.ogg", false);
  ASSERT_NE(dynamic_cast<TMemDataSource*>(kept.get()), nullptr);
  EXPECT_NE(dynamic_cast<TOggDataSource*>(CreateSoundDataSource("music.ogg", true).get()), nullptr);
  const uint32_t bytes = static_cast<uint32_t>(music.size() * 2);
  for (const TSoundDataSourcePtr& source : {preloaded, streamed, kept}) {
    EXPECT_EQ(source->GetSize(), static_cast<int64_t>(bytes));
    EXPECT_EQ(ReadAll(*source, 0, bytes), music);
  }
}

TEST_F(SoundTest, NameWithoutExtensionFindsTheOggFile) {
  WriteTone("sounds/door.ogg", 0.4, 500);
  for (bool streamed : {true, false}) {
    EXPECT_TRUE(CreateSoundDataSource("sounds/door", streamed));
    EXPECT_TRUE(CreateSoundDataSource("Sounds/Door.ogg", streamed));
  }
  EXPECT_FALSE(CreateSoundDataSource("sounds/door.wav", true));
  EXPECT_FALSE(CreateSoundDataSource("sounds/window", true));
  EXPECT_TRUE(TSound::Get("sounds/door", true, 1000));
}

// Reading at 0 after reading elsewhere seeks the decoder back: the rewind
// of a looping sound.
TEST_F(SoundTest, StreamedReadsSeekToTheirPosition) {
  const std::vector<int16_t> music = WriteTone("music.ogg", 2.5, 300);
  TSoundDataSourcePtr source = CreateSoundDataSource("music.ogg", true);
  ASSERT_NE(dynamic_cast<TOggDataSource*>(source.get()), nullptr);
  const uint32_t chunk = 4096 * 4;
  const uint32_t middle = 44100 * 4;  // one second in
  const std::vector<int16_t> second = ReadAll(*source, middle, chunk);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), music.begin() + middle / 2));
  const std::vector<int16_t> start = ReadAll(*source, 0, chunk);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), music.begin()));
  const std::vector<int16_t> next = ReadAll(*source, chunk, chunk);  // goes on without a seek
  EXPECT_TRUE(std::equal(next.begin(), next.end(), music.begin() + chunk / 2));
}

// Header claims decide what gets allocated later; absurd ones fail cleanly
// or keep the sound out of memory.
TEST_F(SoundTest, OggFileClaimingAbsurdLengthsFailsCleanly) {
  // Long enough for several audio pages: the first one fixes where the
  // samples start, the last one where they end.
  const std::string good = soundtest::EncodeOgg(soundtest::MakeTone(4.0, 2, 44100, 400), 2, 44100);
  mFolder.Write("assets/huge.ogg", WithLastGranule(good, uint64_t{1} << 62));
  mFolder.Write("assets/big.ogg", WithLastGranule(good, 0x30000000u));  // 3 GB of PCM claimed
  BuildFileMap();
  for (bool preload : {true, false}) {
    TLogCapture log;
    EXPECT_FALSE(TSound::Get("huge.ogg", preload, 1000));
    EXPECT_TRUE(log.Contains("OGG file could not be opened"));
    EXPECT_TRUE(log.Contains("TSound::Get: No valid sound file found: huge.ogg"));
  }
  SetConfig("keepogguncompressed", "1");
  TSoundDataSourcePtr big = CreateSoundDataSource("big.ogg", false);
  ASSERT_TRUE(big);
  EXPECT_NE(dynamic_cast<TOggDataSource*>(big.get()), nullptr);
  EXPECT_EQ(big->GetSize(), int64_t{0x30000000} * 4);
}

// A codebook whose code lengths do not make a code: the decoder cannot be
// made ready, and the library would decode with the half-made books on the
// next read (dividing by zero). The file is refused when it is opened.
TEST_F(SoundTest, FileWhoseCodebooksDoNotBuildIsRefused) {
  std::string bytes = soundtest::EncodeOgg(soundtest::MakeTone(1.0, 2, 44100, 400), 2, 44100);
  // A byte among the first codebook's code lengths in the setup header.
  constexpr size_t kLengthByte = 405;
  ASSERT_GT(bytes.size(), kLengthByte);
  ASSERT_EQ(static_cast<uint8_t>(bytes[kLengthByte]), 0x28);  // the encoder still writes what this case expects
  bytes[kLengthByte] = static_cast<char>(0xAE);
  mFolder.Write("assets/broken.ogg", WithFixedChecksums(bytes));
  BuildFileMap();
  for (bool preload : {true, false}) {
    SCOPED_TRACE(preload ? "preloaded" : "streamed");
    TLogCapture log;
    EXPECT_FALSE(TSound::Get("broken.ogg", preload, 1000));
    EXPECT_TRUE(log.Contains("OGG file could not be opened"));
    EXPECT_TRUE(log.Contains("TSound::Get: No valid sound file found: broken.ogg"));
  }
}

// The same damage in the second section of a chained file shows only when
// playing gets there: the read fails, and the reads after it give nothing
// instead of decoding with the half-made books.
TEST_F(SoundTest, ChainedSectionWhoseCodebooksDoNotBuildEndsTheData) {
  const std::vector<int16_t> tone = soundtest::MakeTone(1.0, 2, 44100, 400);
  const std::string first = soundtest::EncodeOgg(tone, 2, 44100);
  std::string second = first;
  ASSERT_EQ(static_cast<uint8_t>(second[405]), 0x28);
  second[405] = static_cast<char>(0xAE);
  // Its own stream number, as a chained section has.
  for (size_t page = second.find("OggS"); page != std::string::npos; page = second.find("OggS", page + 4)) {
    second[page + 14] = static_cast<char>(second[page + 14] ^ 0x5A);
  }
  mFolder.Write("assets/chained.ogg", first + WithFixedChecksums(second));
  BuildFileMap();
  TSoundDataSourcePtr source = CreateSoundDataSource("chained.ogg", true);
  ASSERT_TRUE(source);
  const uint32_t chunk = 44100;
  std::vector<uint8_t> buffer(chunk);
  uint32_t total = 0;
  uint32_t position = 0;
  for (int i = 0; i < 20; ++i) {
    const uint32_t got = source->Read(buffer.data(), position, chunk);
    total += got;
    position += got;
  }
  // The first section's second of sound, and nothing of the broken one.
  EXPECT_EQ(total, tone.size() * 2);
  EXPECT_EQ(source->Read(buffer.data(), 0, chunk), 0u);
}

// Damaged files, with and without right checksums, cut short or not: each
// is refused with the log lines or plays; nothing crashes.
TEST_F(SoundTest, DamagedFilesAreRefusedOrPlayWithoutCrashing) {
  const std::string good = soundtest::EncodeOgg(soundtest::MakeTone(1.0, 2, 44100, 400), 2, 44100);
  ASSERT_TRUE(StartManager());
  std::mt19937 random(20261214);
  int refused = 0;
  int played = 0;
  for (int i = 0; i < 300; ++i) {
    std::string bytes = good;
    // A third of the files are damaged in their headers only.
    const size_t reach = i % 3 == 0 ? 4000 : bytes.size();
    for (uint32_t n = 1 + random() % 20; n > 0; --n) bytes[random() % reach] = static_cast<char>(random());
    if (i % 7 == 0) bytes.resize(random() % bytes.size());
    if (i % 2 == 0 || i % 5 == 0) bytes = WithFixedChecksums(bytes);
    const std::string name = "damaged" + std::to_string(i) + ".ogg";
    mFolder.Write("assets/" + name, bytes);
  }
  BuildFileMap();
  for (int i = 0; i < 300; ++i) {
    const std::string name = "damaged" + std::to_string(i) + ".ogg";
    for (bool preload : {true, false}) {
      SCOPED_TRACE(name + (preload ? " preloaded" : " streamed"));
      TLogCapture log;
      TSoundPtr sound = TSound::Get(name.c_str(), preload, 1000);
      if (!sound) {
        ++refused;
        EXPECT_TRUE(log.Contains("TSound::Get: No valid sound file found: " + name));
        continue;
      }
      ++played;
      boost::shared_ptr<TSoundInstance> instance = sound->Play(i % 2 == 0);
      ASSERT_TRUE(instance);
      Run(100);
      instance->Stop();
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(played, 0);
}

}  // namespace
