// TPrefs: the chunks of the preferences file, read and written with the
// check that each of them carries.
//
// Every chunk written carries a CRC-32 that binds it to its install key and
// entry. The check sits where readers of files without it do not look: after
// the NUL of an IKEY text, after the index of a USER chunk, and after the NUL
// of a KVPR key, inside the key's counted bytes. Files written before the
// checks therefore still load, and this game's files still load in a game
// without them. A file counts as checked when one of its IKEY chunks passes
// its check (every file written holds at least two). In a checked file a
// damaged chunk is dropped alone: chunk lengths are stored in plain and the
// cipher works on independent 8-byte blocks, so the reading goes on at the
// next sound chunk. A file without checks cannot tell a damaged USER chunk
// from a sound one, so it is still read up to its first fault.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/byteorder.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/prefs/prefs_text.h"

namespace {

constexpr size_t kCheckSize = 4;
constexpr size_t kHeaderSize = 8;
constexpr size_t kUserSize = 2;
constexpr size_t kCheckedUserSize = kUserSize + kCheckSize;
constexpr char kTags[3][5] = {"IKEY", "USER", "KVPR"};

using prefs_text::Lowered;
using prefs_text::TextOf;

// The check of one chunk: its kind, the install key it belongs to, its entry
// and its own bytes (two runs, so a key and its value need no joining).
uint32_t ChunkCheck(char kind, const TStr& installKey, unsigned entry, const void* first, size_t firstLength,
                    const void* second = nullptr, size_t secondLength = 0) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* kindByte = reinterpret_cast<const Bytef*>(&kind);
  crc = crc32(crc, kindByte, 1);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(installKey.CStr()), static_cast<uInt>(installKey.Length() + 1));
  uint8_t index[2];
  WriteLe16(index, static_cast<uint16_t>(entry));
  crc = crc32(crc, index, 2);
  if (firstLength > 0) crc = crc32(crc, static_cast<const Bytef*>(first), static_cast<uInt>(firstLength));
  if (secondLength > 0) crc = crc32(crc, static_cast<const Bytef*>(second), static_cast<uInt>(secondLength));
  return static_cast<uint32_t>(crc);
}

void AppendCheck(std::vector<uint8_t>* out, uint32_t check) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(check >> (8 * i)));
}

bool IsKnownTag(const char* at) {
  for (const char* tag : kTags) {
    if (std::memcmp(at, tag, 4) == 0) return true;
  }
  return false;
}

// A chunk as it lies in the file, before deciphering.
struct TRawChunk {
  char kind = 0;
  size_t end = 0;  // offset just after its payload
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
};

// The chunk at `at`, or the reason its header cannot be one.
const char* FrameAt(const std::string& bytes, size_t at, TRawChunk* chunk) {
  if (bytes.size() - at < kHeaderSize) return "truncated chunk header";
  const auto* head = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  chunk->kind = static_cast<char>(head[0]);
  chunk->length = ReadLe32(head + 4);
  if (chunk->length == 0 || chunk->length > TPrefs::kMaxChunkLength) return "chunk length out of range";
  // A length past the end of the file is refused before anything is allocated.
  if (chunk->length > bytes.size() - at - kHeaderSize) return "chunk runs past the end of the file";
  // Enciphered payloads are whole blocks, as every writer of the file made them.
  if (chunk->kind != 'U' && chunk->length % 8 != 0) return "chunk is not whole cipher blocks";
  chunk->payload = head + kHeaderSize;
  chunk->end = at + kHeaderSize + chunk->length;
  return nullptr;
}

// Where the next chunk after a damaged one starts: the next exact tag whose
// header is sound. What lies there is checked like any other chunk, so a tag
// that only happens to appear inside a payload is dropped in turn.
size_t NextChunkStart(const std::string& bytes, size_t from) {
  TRawChunk chunk;
  for (size_t at = from; at + kHeaderSize <= bytes.size(); ++at) {
    if (IsKnownTag(bytes.data() + at) && FrameAt(bytes, at, &chunk) == nullptr) return at;
  }
  return bytes.size();
}

}  // namespace

struct TPrefs::TChunkState {
  bool checked = false;
  std::vector<TStr> knownKeys;  // install keys of the IKEY chunks that pass their check
  TStr chunkKey;                // the install key of the chunks being read
  int entry = -1;               // the entry of the following values (unchecked files)
};

namespace {

// The plain payload of a chunk: USER chunks as they are, the others deciphered.
bool PlainOf(const TBlowfish& cipher, const TRawChunk& raw, std::vector<uint8_t>* plain) {
  if (raw.kind == 'U') {
    plain->assign(raw.payload, raw.payload + raw.length);
    return true;
  }
  int length = 0;
  auto clear = cipher.Decrypt(raw.payload, static_cast<int>(raw.length), &length);
  if (length <= 0) return false;
  plain->assign(clear.get(), clear.get() + length);
  return true;
}

// An IKEY chunk's text when the chunk carries a sound check.
bool CheckedIkeyText(const std::vector<uint8_t>& plain, TStr* text) {
  *text = TextOf(plain.data(), plain.size());
  size_t textEnd = static_cast<size_t>(text->Length()) + 1;
  if (plain.size() != textEnd + kCheckSize) return false;
  return ReadLe32(plain.data() + textEnd) == ChunkCheck('I', *text, 0, nullptr, 0);
}

// The install keys that a file names in IKEY chunks with sound checks,
// wherever they lie: whether the file is checked at all, and which keys a
// value may belong to when the IKEY chunk before it is the damaged one.
std::vector<TStr> CheckedInstallKeys(const TBlowfish& cipher, const std::string& bytes) {
  std::vector<TStr> keys;
  TRawChunk raw;
  std::vector<uint8_t> plain;
  TStr text;
  for (size_t at = 0; at + kHeaderSize <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, kTags[0], 4) != 0 || FrameAt(bytes, at, &raw) != nullptr) continue;
    if (!PlainOf(cipher, raw, &plain) || !CheckedIkeyText(plain, &text)) continue;
    TStr key = Lowered(text);
    bool known = false;
    for (const TStr& k : keys) known = known || k == key;
    if (!known) keys.push_back(key);
  }
  return keys;
}

}  // namespace

void TPrefs::LoadChunks(const std::string& bytes, bool adoptFirstKey) {
  TChunkState state;
  state.knownKeys = CheckedInstallKeys(*this, bytes);
  state.checked = !state.knownKeys.empty();
  TRawChunk raw;
  std::vector<uint8_t> plain;
  const char* fault = FrameAt(bytes, 0, &raw);
  if (fault == nullptr && !PlainOf(*this, raw, &plain)) fault = "chunk does not decipher";
  if (fault == nullptr && raw.kind != 'I') fault = "first chunk is not IKEY";
  TStr lastWriter;
  if (fault == nullptr && state.checked && !CheckedIkeyText(plain, &lastWriter)) fault = "check fails";
  if (fault == nullptr && !state.checked) lastWriter = TextOf(plain.data(), plain.size());
  size_t at = raw.end;
  if (fault != nullptr) {
    MarkDamaged(fault, 0, state.checked);
    if (!state.checked) return;
    // The mark of the last writer is lost; the first sound key stands in.
    lastWriter = state.knownKeys[0];
    at = NextChunkStart(bytes, 1);
  }
  state.chunkKey = Lowered(lastWriter);
  if (adoptFirstKey) SelectInstallKey(state.chunkKey);
  if (fault == nullptr) mLoadResult = TLoadResult::kLoaded;
  while (at < bytes.size()) {
    fault = FrameAt(bytes, at, &raw);
    if (fault == nullptr && !PlainOf(*this, raw, &plain)) fault = "chunk does not decipher";
    if (fault == nullptr) {
      fault = state.checked ? TakeCheckedChunk(raw.kind, plain, &state) : TakeChunk(raw.kind, plain, &state);
    }
    if (fault == nullptr) {
      at = raw.end;
      continue;
    }
    MarkDamaged(fault, at, state.checked);
    if (!state.checked) return;
    at = NextChunkStart(bytes, at + 1);
  }
}

// A chunk of a file without checks, read as such files always were.
const char* TPrefs::TakeChunk(char kind, const std::vector<uint8_t>& p, TChunkState* state) {
  if (kind == 'I') {
    state->chunkKey = Lowered(TextOf(p.data(), p.size()));
    state->entry = -1;
    return nullptr;
  }
  if (kind == 'U') {
    if (p.size() < kUserSize) return "short USER chunk";
    int index = ReadLe16(p.data());
    if (index > kMaxEntryIndex) return "USER index out of range";
    TEntryList& list = mStore[state->chunkKey];
    if (static_cast<int>(list.size()) <= index) list.resize(static_cast<size_t>(index) + 1);
    state->entry = index;
    return nullptr;
  }
  if (kind != 'K') return "unknown chunk";
  size_t n = p.size() >= 2 ? ReadLe16(p.data()) : 0;
  if (p.size() < n + 2) return "short KVPR chunk";
  // A value before any USER chunk of its install key has no entry to go to.
  if (state->entry < 0) return nullptr;
  TStr key = TextOf(p.data() + 2, n);
  // Keys this long are no keys of ours, and could not be written back.
  if (key.Length() > kMaxKeyLength) return "overlong key";
  mStore[state->chunkKey][static_cast<size_t>(state->entry)][key] = TValue(p.begin() + 2 + static_cast<long>(n), p.end());
  return nullptr;
}

// A chunk of a checked file: taken only when its check holds for the install
// key being read, or for another key the file names (its own IKEY chunk may
// be the damaged one).
const char* TPrefs::TakeCheckedChunk(char kind, const std::vector<uint8_t>& p, TChunkState* state) {
  auto resolve = [state](auto checkFor) {
    if (checkFor(state->chunkKey)) return true;
    for (const TStr& key : state->knownKeys) {
      if (checkFor(key)) {
        state->chunkKey = key;
        return true;
      }
    }
    return false;
  };
  if (kind == 'I') {
    TStr text;
    if (!CheckedIkeyText(p, &text)) return "check fails";
    state->chunkKey = Lowered(text);
    return nullptr;
  }
  if (kind == 'U') {
    if (p.size() != kCheckedUserSize) return "USER chunk of the wrong size";
    unsigned index = ReadLe16(p.data());
    uint32_t check = ReadLe32(p.data() + kUserSize);
    if (!resolve([&](const TStr& key) { return ChunkCheck('U', key, index, nullptr, 0) == check; })) return "check fails";
    if (index > static_cast<unsigned>(kMaxEntryIndex)) return "USER index out of range";
    TEntryList& list = mStore[state->chunkKey];
    if (list.size() <= index) list.resize(static_cast<size_t>(index) + 1);
    return nullptr;
  }
  if (kind != 'K') return "unknown chunk";
  size_t n = p.size() >= 2 ? ReadLe16(p.data()) : 0;
  if (p.size() < n + 2) return "short KVPR chunk";
  TStr key = TextOf(p.data() + 2, n);
  size_t keyEnd = 2 + static_cast<size_t>(key.Length()) + 1;  // just after the key's NUL
  if (n != keyEnd - 2 + kValueCheckSize) return "value without its check";
  unsigned index = ReadLe16(p.data() + keyEnd);
  uint32_t check = ReadLe32(p.data() + keyEnd + 2);
  const uint8_t* value = p.data() + 2 + n;
  size_t valueLength = p.size() - 2 - n;
  if (!resolve([&](const TStr& installKey) {
        return ChunkCheck('K', installKey, index, key.CStr(), keyEnd - 2, value, valueLength) == check;
      })) {
    return "check fails";
  }
  if (index > static_cast<unsigned>(kMaxEntryIndex)) return "entry index out of range";
  if (key.Length() > kMaxKeyLength) return "overlong key";
  // The value names its own entry, so a damaged USER chunk before it moves
  // nothing to another profile.
  TEntryList& list = mStore[state->chunkKey];
  if (list.size() <= index) list.resize(static_cast<size_t>(index) + 1);
  list[index][key] = TValue(value, value + valueLength);
  return nullptr;
}

bool TPrefs::AppendIkey(std::string* out, const TStr& installKey) {
  const auto* text = reinterpret_cast<const uint8_t*>(installKey.CStr());
  std::vector<uint8_t> plain(text, text + installKey.Length() + 1);
  AppendCheck(&plain, ChunkCheck('I', installKey, 0, nullptr, 0));
  return AppendChunk(out, "IKEY", plain.data(), static_cast<int>(plain.size()), true);
}

bool TPrefs::AppendEntryList(std::string* out, const TStr& installKey, const TEntryList& list) {
  bool ok = true;
  std::vector<uint8_t> plain;
  for (size_t index = 0; index < list.size(); ++index) {
    const auto entry = static_cast<unsigned>(index);
    plain.assign(kUserSize, 0);
    WriteLe16(plain.data(), static_cast<uint16_t>(entry));
    AppendCheck(&plain, ChunkCheck('U', installKey, entry, nullptr, 0));
    ok = AppendChunk(out, "USER", plain.data(), static_cast<int>(plain.size()), false) && ok;
    for (const auto& [key, value] : list[index]) {
      const size_t keyBytes = static_cast<size_t>(key.Length()) + 1;
      plain.assign(2, 0);
      WriteLe16(plain.data(), static_cast<uint16_t>(keyBytes + kValueCheckSize));
      plain.insert(plain.end(), key.CStr(), key.CStr() + keyBytes);
      plain.push_back(static_cast<uint8_t>(entry));
      plain.push_back(static_cast<uint8_t>(entry >> 8));
      AppendCheck(&plain, ChunkCheck('K', installKey, entry, key.CStr(), keyBytes, value.data(), value.size()));
      plain.insert(plain.end(), value.begin(), value.end());
      ok = AppendChunk(out, "KVPR", plain.data(), static_cast<int>(plain.size()), true) && ok;
    }
  }
  return ok;
}
