// TPrefs: the player's data kept between runs (global values and one entry of
// values per player profile) in one enciphered chunk file, "user:prefs.dat".
// One file serves every installation sharing the user folder: each has an
// install key, only the current key's entries are visible, and the others are
// written back unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/prefs/blowfish.h"
#include "engine/platform/str.h"

class TPrefs : public TBlowfish {
 public:
  using TValue = std::vector<uint8_t>;
  // Index 0: the global values; index u + 1: the values of user u.
  using TEntry = std::map<TStr, TValue>;
  using TEntryList = std::vector<TEntry>;

  // How the constructor's load went.
  enum class TLoadResult {
    kNoFile,         // nothing there: the store starts empty
    kLoaded,         // chunk form read to its end
    kLegacyLoaded,   // the older XML form, rewritten in chunk form
    kDamaged,        // damage was found; the file is kept aside (below)
  };

  static constexpr const char* kFileName = "user:prefs.dat";
  // A damaged or unreadable file is kept under its name plus this suffix
  // before the first save replaces it, so the player's data is never lost.
  static constexpr const char* kDamagedSuffix = ".damaged";
  // The file as it was before something replaced its profiles wholesale.
  static constexpr const char* kOldSuffix = ".old";
  static constexpr uint32_t kMaxChunkLength = 0x400000;
  static constexpr int kMaxEntryIndex = 1024;
  // Keys stay short; values are bounded by MaxValueLength so that every
  // chunk written can be read back.
  static constexpr int kMaxKeyLength = 1024;
  // The whole file is read into memory; nothing the store writes is larger.
  static constexpr int kMaxFileLength = 64 * 1024 * 1024;
  // What a value's check adds after its key: the entry index and a CRC-32.
  static constexpr int kValueCheckSize = 6;

  explicit TPrefs(bool writable);
  ~TPrefs();

  int GetUserCount() const;
  // User -1 is the global entry everywhere.
  TStr GetString(TStr key, TStr defaultValue, int user) const;
  int GetInt(TStr key, int defaultValue, int user) const;
  // -1: no such key (or no such user); the value's length when `buffer` is
  // null or smaller than the value; otherwise 0 with the value copied.
  int GetData(TStr key, void* buffer, int size, int user) const;

  // False when refused (a user index out of range, an overlong key,
  // a value too large to store) or when the requested save failed.
  bool SetString(TStr key, TStr value, int user, bool save);
  bool SetInt(TStr key, int value, int user, bool save);
  bool SetData(TStr key, const void* data, int length, int user, bool save);
  // Removes a user's entry; later users move down by one.
  bool DeleteUser(int user);

  // Rewrites the whole file through a temporary file renamed over it; false
  // when the store is not writable or the file could not be written. A
  // failure is logged with the file's path and the reason, and the first of
  // a run is told on the terminal too; a save that works after failures
  // says so in the log.
  bool Save();
  // Keeps the file as it is now under its name plus `suffix` (replacing an
  // earlier copy); false when there is no file or no copy could be made.
  bool KeepCopy(const char* suffix);

  TLoadResult GetLoadResult() const { return mLoadResult; }
  TStr GetInstallKey() const { return mInstallKey; }

  // The largest value SetData accepts for a key of the given length.
  static int MaxValueLength(int keyLength);

 private:
  struct TChunkState;

  void Load();
  bool ReadInstallOverride(TStr* key) const;
  void LoadChunks(const std::string& bytes, bool adoptFirstKey);
  const char* TakeChunk(char kind, const std::vector<uint8_t>& plain, TChunkState* state);
  const char* TakeCheckedChunk(char kind, const std::vector<uint8_t>& plain, TChunkState* state);
  void LoadLegacyXml();
  // `dropped`: only this chunk is lost and the reading goes on.
  void MarkDamaged(const char* what, size_t offset, bool dropped = false);
  void SelectInstallKey(TStr key);
  const TEntry* FindEntry(int user) const;
  TEntry* EntryForWrite(int user);
  bool AppendChunk(std::string* out, const char* tag, const void* plain, int length, bool encipher);
  bool AppendIkey(std::string* out, const TStr& installKey);
  bool AppendEntryList(std::string* out, const TStr& installKey, const TEntryList& list);
  // `reason`: what went wrong, in the system's words where it gave some.
  bool WriteFile(const std::string& bytes, TStr* reason);
  // The file's path on the disk (its virtual name when it has none).
  TStr DiskName() const;
  // Every failed save is logged with the path and the reason; the first of
  // a run is told on the terminal as well.
  void ReportSaveFailure(const TStr& reason);

  std::map<TStr, TEntryList> mStore;
  TEntryList* mCurrent = nullptr;  // the store's list of mInstallKey
  TStr mKeyText;
  TStr mFileName;
  TStr mInstallKey;
  bool mWritable;
  TLoadResult mLoadResult = TLoadResult::kNoFile;
  bool mKeepOldFile = false;  // the file on disk holds data we could not read
  bool mSaveFailing = false;  // the last save failed: its success is worth a line
  int mDamageCount = 0;
  static constexpr int kMaxDamageLines = 8;
};
