// TOggDataSource: Ogg Vorbis decoded with vorbisfile, either straight from
// the engine's file as it plays (streamed) or from a copy of the whole file
// in memory (preloaded).
#pragma once

#include <memory>

#include "engine/sound/sounddatasource.h"

struct OggVorbis_File;

class TOggDataSource : public TSoundDataSource {
 public:
  // The largest file copied into memory for a preloaded sound.
  static constexpr int kMaxPreloadFileBytes = 64 << 20;

  TOggDataSource();
  ~TOggDataSource() override;
  TOggDataSource(const TOggDataSource&) = delete;
  TOggDataSource& operator=(const TOggDataSource&) = delete;

  uint32_t Read(void* buffer, uint32_t position, uint32_t count) override;
  int64_t GetSize() override { return mSize; }
  int GetRate() override { return mRate; }
  int GetChannels() override { return mChannels; }
  double GetDuration() override { return mDuration; }

  // Opens the file by its engine name, or with ".ogg" appended; false when
  // neither opens or it is not usable Ogg Vorbis (logged).
  virtual bool Open(TStr name, bool streamed);

 private:
  bool OpenDecoder(void* datasource, bool streamed);

  int mRate = 0;
  int mChannels = 0;
  double mDuration = 0.0;
  int64_t mSize = 0;
  std::unique_ptr<OggVorbis_File> mDecoder;  // set while a file is open
  uint32_t mPosition = 0;
  bool mFailed = false;  // the decoder failed: nothing more is read
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
 public:
  // Streamed: the Ogg source. Preloaded: decoded into memory when shorter
  // than two seconds or when "keepogguncompressed" is on.
  TSoundDataSourcePtr Build(TStr name, bool streamed) override;
};

// Registers the Ogg builder under "ogg" and the sound kind's asset loader
// for ".ogg" files; called once at start-up.
void RegisterOggDataSource();
