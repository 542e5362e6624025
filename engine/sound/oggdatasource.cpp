#include "engine/sound/oggdatasource.h"

#include <vorbis/vorbisfile.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/platform/files/file.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/memdatasource.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundmanager.h"

namespace {

// vorbisfile reading straight from an engine file.
size_t FileReadFunc(void* ptr, size_t size, size_t count, void* datasource) {
  auto* file = static_cast<TFile*>(datasource);
  if (size == 0 || count == 0) return 0;
  const size_t items = std::min(count, static_cast<size_t>(INT_MAX) / size);
  const int got = file->Read(ptr, static_cast<int>(items * size));
  if (got <= 0) return 0;
  // Only whole items count; the file steps back over a partial one.
  const size_t rest = static_cast<size_t>(got) % size;
  if (rest != 0) file->Seek(-static_cast<int>(rest), kSeekCurrent);
  return static_cast<size_t>(got) / size;
}

int FileSeekFunc(void* datasource, ogg_int64_t offset, int whence) {
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  int origin;
  switch (whence) {
    case SEEK_SET: origin = kSeekStart; break;
    case SEEK_CUR: origin = kSeekCurrent; break;
    case SEEK_END: origin = kSeekEnd; break;
    default: return -1;
  }
  static_cast<TFile*>(datasource)->Seek(static_cast<int>(offset), origin);
  return 0;
}

int FileCloseFunc(void* datasource) {
  delete static_cast<TFile*>(datasource);
  return 0;
}

long FileTellFunc(void* datasource) { return static_cast<TFile*>(datasource)->Tell(); }

// The whole file in memory, for preloaded sounds.
struct TOggMemoryFile {
  std::unique_ptr<uint8_t[]> data;
  int size = 0;
  int position = 0;
};

size_t MemoryReadFunc(void* ptr, size_t size, size_t count, void* datasource) {
  auto* record = static_cast<TOggMemoryFile*>(datasource);
  if (size == 0 || count == 0) return 0;
  const size_t left = static_cast<size_t>(record->size - record->position);
  const size_t items = std::min(count, left / size);
  std::memcpy(ptr, record->data.get() + record->position, items * size);
  record->position += static_cast<int>(items * size);
  return items;
}

int MemorySeekFunc(void* datasource, ogg_int64_t offset, int whence) {
  auto* record = static_cast<TOggMemoryFile*>(datasource);
  ogg_int64_t position;
  switch (whence) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position = offset + record->position; break;
    case SEEK_END: position = offset + record->size; break;
    default: return -1;
  }
  record->position = static_cast<int>(std::clamp<ogg_int64_t>(position, 0, record->size));
  return 0;
}

int MemoryCloseFunc(void* datasource) {
  delete static_cast<TOggMemoryFile*>(datasource);
  return 0;
}

long MemoryTellFunc(void* datasource) { return static_cast<TOggMemoryFile*>(datasource)->position; }

const ov_callbacks kFileCallbacks = {FileReadFunc, FileSeekFunc, FileCloseFunc, FileTellFunc};
const ov_callbacks kMemoryCallbacks = {MemoryReadFunc, MemorySeekFunc, MemoryCloseFunc, MemoryTellFunc};

// The open file copied into a memory record; null when it is empty, too
// large or cannot be read whole.
TOggMemoryFile* CopyToMemory(TFile& file) {
  file.Seek(0, kSeekEnd);
  const int size = file.Tell();
  file.Seek(0, kSeekStart);
  if (size <= 0 || size > TOggDataSource::kMaxPreloadFileBytes) return nullptr;
  auto* record = new TOggMemoryFile;
  record->data.reset(new (std::nothrow) uint8_t[size]);
  record->size = size;
  if (!record->data || file.Read(record->data.get(), size) != size) {
    delete record;
    return nullptr;
  }
  return record;
}

}  // namespace

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() {
  if (mDecoder) ov_clear(mDecoder.get());  // closes its file or record too
}

bool TOggDataSource::Open(TStr name, bool streamed) {
  auto file = std::make_unique<TFile>();
  if (!file->Open(name, kFileReadBinary) && !file->Open(name + ".ogg", kFileReadBinary)) return false;
  if (streamed) return OpenDecoder(file.release(), true);
  TOggMemoryFile* record = CopyToMemory(*file);
  file.reset();
  if (!record) {
    LogPrintf("OGG file could not be opened");
    return false;
  }
  return OpenDecoder(record, false);
}

bool TOggDataSource::OpenDecoder(void* datasource, bool streamed) {
  const ov_callbacks& callbacks = streamed ? kFileCallbacks : kMemoryCallbacks;
  mDecoder = std::make_unique<OggVorbis_File>();
  std::memset(mDecoder.get(), 0, sizeof(OggVorbis_File));
  if (ov_open_callbacks(datasource, mDecoder.get(), nullptr, 0, callbacks) < 0) {
    LogPrintf("OGG file could not be opened");
    callbacks.close_func(datasource);  // a failed open leaves its source to us
    mDecoder.reset();
    return false;
  }
  const vorbis_info* info = ov_info(mDecoder.get(), -1);
  const ogg_int64_t frames = ov_pcm_total(mDecoder.get(), -1);
  // The header's claims decide sizes later: they must fit the 32-bit byte
  // positions the streams use.
  if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > INT_MAX || frames < 0 ||
      static_cast<uint64_t>(frames) > UINT32_MAX / (static_cast<uint64_t>(info->channels) * 2)) {
    LogPrintf("OGG file could not be opened");
    ov_clear(mDecoder.get());
    mDecoder.reset();
    return false;
  }
  // The seek makes the decoder ready. When its codebooks do not build, the
  // library keeps them half made and a later read would decode with them
  // (and crash): such a file is refused here.
  if (ov_pcm_seek(mDecoder.get(), 0) != 0) {
    LogPrintf("OGG file could not be opened");
    ov_clear(mDecoder.get());
    mDecoder.reset();
    return false;
  }
  mRate = static_cast<int>(info->rate);
  mChannels = info->channels;
  mDuration = ov_time_total(mDecoder.get(), -1);
  mSize = frames * mChannels * 2;
  mPosition = 0;
  return true;
}

uint32_t TOggDataSource::Read(void* buffer, uint32_t position, uint32_t count) {
  TSoundLock lock;
  if (!mDecoder || mFailed) return 0;
  if (position != mPosition) {
    if (ov_pcm_seek(mDecoder.get(), position / (static_cast<uint32_t>(mChannels) * 2)) != 0) {
      mFailed = true;
      return 0;
    }
    mPosition = position;
  }
  char* out = static_cast<char*>(buffer);
  uint32_t got = 0;
  while (got < count) {
    int bitstream = 0;
    const int want = static_cast<int>(std::min<uint32_t>(count - got, 1u << 16));
    const long n = ov_read(mDecoder.get(), out + got, want, 0, 2, 1, &bitstream);
    // A gap in the data ends this read only; any other failure leaves the
    // decoder in a state it must not be used in again (a section whose
    // codebooks did not build would be decoded with half-made ones).
    if (n < 0 && n != OV_HOLE) mFailed = true;
    if (n <= 0) break;  // the end of the data, or a decoding error
    got += static_cast<uint32_t>(n);
  }
  mPosition += got;
  return got;
}

TSoundDataSourcePtr TOggDataSourceBuilder::Build(TStr name, bool streamed) {
  boost::shared_ptr<TOggDataSource> ogg = boost::make_shared<TOggDataSource>();
  if (!ogg->Open(name, streamed)) return TSoundDataSourcePtr();
  if (streamed) return ogg;
  if (ogg->GetDuration() < 2.0 || IsEnabled("keepogguncompressed")) {
    boost::shared_ptr<TMemDataSource> memory = boost::make_shared<TMemDataSource>(*ogg);
    if (memory->IsValid()) return memory;
  }
  return ogg;
}

void RegisterOggDataSource() {
  static TOggDataSourceBuilder builder;
  RegisterSoundDataSourceBuilder("ogg", &builder);
  RegisterSoundAssetLoader();
}
