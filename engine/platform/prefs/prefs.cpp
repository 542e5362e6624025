#include "engine/platform/prefs/prefs.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/platform/byteorder.h"
#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/prefs/prefs_text.h"
#include "engine/platform/savingnotice.h"
#include "engine/platform/settings.h"
#include "engine/platform/xmlnode.h"
#include "oslayer/win32/crt.h"
#include "oslayer/win32/fileapi.h"

namespace {

constexpr int kMaxInstallFile = 65536;
// The older XML form was a few kilobytes; anything far larger is no such file.
constexpr int kMaxLegacyFile = 16 * 1024 * 1024;

using prefs_text::Lowered;
using prefs_text::TextOf;

bool IsDiskPath(const TStr& resolved) {
  return !resolved.IsEmpty() && resolved.CharAt(0) != '@' && resolved.CharAt(0) != '&';
}

// The older form's checksum: every byte as a signed value, shifted into one
// of the four byte lanes and XORed together.
int32_t LegacyChecksum(const TStr& text) {
  uint32_t sum = 0;
  const char* bytes = text.CStr();
  int length = text.Length();
  for (int i = 0; i < length; ++i) {
    int32_t widened = static_cast<int8_t>(bytes[i]);
    sum ^= static_cast<uint32_t>(widened) << (8 * (i % 4));
  }
  return static_cast<int32_t>(sum);
}

// The first element of the name below `node`, searched depth-first: the
// older form's wrapping element may or may not become a node of its own.
TXmlNode* FindElement(TXmlNode* node, const char* name, int depth) {
  if (depth > 4) return nullptr;
  TXmlNode* found = node->FindChild(name);
  if (found != nullptr) return found;
  TStr childName;
  TXmlNode* child = nullptr;
  node->BeginChildren();
  while (node->NextChild(&childName, &child)) {
    found = FindElement(child, name, depth + 1);
    if (found != nullptr) return found;
  }
  return nullptr;
}

void CollectInstalls(TXmlNode* node, std::vector<TXmlNode*>* out, int depth) {
  if (depth > 4) return;
  TStr name;
  TXmlNode* child = nullptr;
  node->BeginChildren();
  while (node->NextChild(&name, &child)) {
    if (name == TStr("install")) out->push_back(child);
    else CollectInstalls(child, out, depth + 1);
  }
}

}  // namespace

TPrefs::TPrefs(bool writable)
    : TBlowfish(GetConfig("encryptionkey")), mKeyText(GetConfig("encryptionkey")), mWritable(writable) {
  mFileName = kFileName;
  mInstallKey = GetConfig("installkey");
  if (mInstallKey.IsEmpty()) mInstallKey = "unknown";
  if (mKeyText.IsEmpty()) LogPrintf("ERROR: No encryption key set before TPrefs construction!");
  Load();
}

TPrefs::~TPrefs() = default;

int TPrefs::MaxValueLength(int keyLength) {
  // Plain KVPR payload: 2 + key + NUL + check + value; enciphering adds 1 to 8 bytes.
  return static_cast<int>(kMaxChunkLength) - 1 - (2 + keyLength + 1 + kValueCheckSize);
}

void TPrefs::SelectInstallKey(TStr key) {
  mInstallKey = Lowered(key);
  mCurrent = &mStore[mInstallKey];
}

bool TPrefs::ReadInstallOverride(TStr* key) const {
  TFile file;
  if (!file.Open("install.txt", kFileReadText)) return false;
  int size = file.Size();
  if (size > kMaxInstallFile) {
    LogPrintf("ERROR: install.txt is too large to be an install key; ignored");
    return false;
  }
  std::string text(static_cast<size_t>(size), '\0');
  int got = size > 0 ? file.Read(text.data(), size) : 0;  // text mode may read fewer bytes
  *key = TStr(text.data(), static_cast<unsigned>(got > 0 ? got : 0));
  return true;
}

void TPrefs::MarkDamaged(const char* what, size_t offset, bool dropped) {
  mLoadResult = TLoadResult::kDamaged;
  mKeepOldFile = true;
  // A file damaged all through would otherwise fill the log.
  if (++mDamageCount > kMaxDamageLines) return;
  LogPrintf("ERROR: preferences file %s is damaged (%s at byte %zu); %s and the file is kept as %s%s",
            mFileName.CStr(), what, offset, dropped ? "that part is dropped" : "the rest is ignored",
            mFileName.CStr(), kDamagedSuffix);
}

void TPrefs::Load() {
  TStr overrideKey;
  bool hasOverride = ReadInstallOverride(&overrideKey);
  if (hasOverride && !overrideKey.IsEmpty()) mInstallKey = overrideKey;
  bool adoptFirstKey = hasOverride && overrideKey.IsEmpty();
  SelectInstallKey(mInstallKey);

  TFile file;
  if (!file.Open(mFileName, kFileReadBinary)) {
    // There but unreadable: its bytes are the player's, so they are kept.
    TStr path = ResolvePath(mFileName, false);
    if (IsDiskPath(path) && win32::GetFileAttributesA(path.CStr()) != win32::INVALID_FILE_ATTRIBUTES) {
      MarkDamaged("cannot be opened", 0);
    }
    return;
  }
  uint8_t first[2] = {0, 0};
  int got = file.Read(first, 2);
  if (got == 2 && first[0] == '<' && first[1] == '>') {
    file.Close();
    LoadLegacyXml();
    if (mWritable) {
      // Rewritten in the chunk form at once: the older file stays beside it.
      KeepCopy(kOldSuffix);
      Save();
    }
    return;
  }
  if (got == 0) return;  // an empty file holds nothing to lose
  int size = file.Size();
  if (size > kMaxFileLength) return MarkDamaged("file too large", 0);
  std::string bytes(static_cast<size_t>(size), '\0');
  file.Seek(0, kSeekStart);
  bytes.resize(static_cast<size_t>(std::max(file.Read(bytes.data(), size), 0)));
  file.Close();
  LoadChunks(bytes, adoptFirstKey);
  if (mDamageCount > kMaxDamageLines) {
    LogPrintf("ERROR: preferences file %s: %d more damaged parts", mFileName.CStr(), mDamageCount - kMaxDamageLines);
  }
}

void TPrefs::LoadLegacyXml() {
  std::string bytes;
  if (!ReadWholeFile(mFileName, &bytes, kMaxLegacyFile) || bytes.size() < 2) {
    return MarkDamaged("older form unreadable", 0);
  }
  // The leading "<>" opens an element without a name whose elements belong
  // to the file itself; they are parsed from just after it.
  const char* body = bytes.data() + 2;
  size_t bodyLength = bytes.size() - 2;
  TXmlNode file;
  file.ParseBuffer(body, bodyLength);
  TXmlNode document;
  bool documentOk = true;
  if (!mKeyText.IsEmpty()) {
    TXmlNode* data1 = FindElement(&file, "data1", 0);
    TXmlNode* data2 = FindElement(&file, "data2", 0);
    TStr text;
    if (data1 != nullptr) text = DecryptToString(data1->GetAttribute("data"));
    documentOk = data1 != nullptr && data2 != nullptr && LegacyChecksum(text) == data2->GetAttribute("data").ToInt();
    if (documentOk) document.ParseBuffer(text.CStr(), static_cast<size_t>(text.Length()));
  } else {
    document.ParseBuffer(body, bodyLength);
  }
  if (!documentOk) MarkDamaged("older form fails its checksum", 0);
  else mLoadResult = TLoadResult::kLegacyLoaded;

  std::vector<TXmlNode*> installs;
  CollectInstalls(&document, &installs, 0);
  TStr overrideKey;
  bool hasOverride = ReadInstallOverride(&overrideKey);
  if (hasOverride && !overrideKey.IsEmpty()) mInstallKey = overrideKey;
  else if (hasOverride && !installs.empty()) mInstallKey = installs[0]->GetAttribute("qxinstallkey");

  for (TXmlNode* install : installs) {
    TEntryList& list = mStore[Lowered(install->GetAttribute("qxinstallkey"))];
    TStr name;
    TXmlNode* child = nullptr;
    size_t index = 0;
    install->BeginChildren();
    while (index <= static_cast<size_t>(kMaxEntryIndex) && install->NextChild(&name, &child)) {
      if (list.size() <= index) list.resize(index + 1);
      TStr key, value;
      child->BeginAttributes();
      while (child->NextAttribute(&key, &value)) {
        const auto* text = reinterpret_cast<const uint8_t*>(value.CStr());
        list[index][key] = TValue(text, text + value.Length() + 1);
      }
      ++index;
    }
  }
  SelectInstallKey(mInstallKey);
}

int TPrefs::GetUserCount() const { return mCurrent->empty() ? 0 : static_cast<int>(mCurrent->size()) - 1; }

const TPrefs::TEntry* TPrefs::FindEntry(int user) const {
  if (user < -1 || user + 1 >= static_cast<int>(mCurrent->size())) return nullptr;
  return &(*mCurrent)[static_cast<size_t>(user + 1)];
}

TPrefs::TEntry* TPrefs::EntryForWrite(int user) {
  if (user < -1 || user + 1 > kMaxEntryIndex) return nullptr;
  if (static_cast<int>(mCurrent->size()) < user + 2) mCurrent->resize(static_cast<size_t>(user) + 2);
  return &(*mCurrent)[static_cast<size_t>(user + 1)];
}

TStr TPrefs::GetString(TStr key, TStr defaultValue, int user) const {
  const TEntry* entry = FindEntry(user);
  if (entry == nullptr) return defaultValue;
  auto it = entry->find(key);
  if (it == entry->end()) return defaultValue;
  return TextOf(it->second.data(), it->second.size());
}

int TPrefs::GetInt(TStr key, int defaultValue, int user) const {
  return GetString(key, TStr::Format("%d", defaultValue), user).ToInt();
}

int TPrefs::GetData(TStr key, void* buffer, int size, int user) const {
  // A user without an entry has no such key: success here would leave the
  // caller's buffer unfilled while claiming a copy.
  const TEntry* entry = FindEntry(user);
  if (entry == nullptr) return -1;
  auto it = entry->find(key);
  if (it == entry->end()) return -1;
  int length = static_cast<int>(it->second.size());
  if (buffer == nullptr || size < length) return length;
  if (length > 0) memcpy(buffer, it->second.data(), static_cast<size_t>(length));
  return 0;
}

bool TPrefs::SetString(TStr key, TStr value, int user, bool save) {
  return SetData(key, value.CStr(), value.Length() + 1, user, save);
}

bool TPrefs::SetInt(TStr key, int value, int user, bool save) {
  return SetString(key, TStr::Format("%d", value), user, save);
}

bool TPrefs::SetData(TStr key, const void* data, int length, int user, bool save) {
  if (key.Length() > kMaxKeyLength || length < 0 || (length > 0 && data == nullptr)) return false;
  if (length > MaxValueLength(key.Length())) {
    // The key names what the player stored, so it stays out of the log.
    LogPrintf("ERROR: a preference value is too large to store (%d bytes)", length);
    return false;
  }
  TEntry* entry = EntryForWrite(user);
  if (entry == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  (*entry)[key] = length > 0 ? TValue(bytes, bytes + length) : TValue();
  return save ? Save() : true;
}

bool TPrefs::DeleteUser(int user) {
  if (user < 0 || user >= GetUserCount()) return false;
  mCurrent->erase(mCurrent->begin() + user + 1);
  return true;
}

bool TPrefs::AppendChunk(std::string* out, const char* tag, const void* plain, int length, bool encipher) {
  // A chunk the reader would refuse must never be written: it would cut off
  // everything after it.
  if (length < 0 || length >= static_cast<int>(kMaxChunkLength)) return false;
  out->append(tag, 4);
  if (!encipher) {
    AppendLe32(out, static_cast<uint32_t>(length));
    out->append(static_cast<const char*>(plain), static_cast<size_t>(length));
    return true;
  }
  int enciphered = 0;
  auto cipher = Encrypt(plain, length, &enciphered);
  AppendLe32(out, static_cast<uint32_t>(enciphered));
  out->append(reinterpret_cast<const char*>(cipher.get()), static_cast<size_t>(enciphered));
  return true;
}

bool TPrefs::Save() {
  if (!mWritable) return false;
  std::string out;
  bool ok = AppendIkey(&out, mInstallKey);
  for (const auto& [installKey, list] : mStore) {
    ok = AppendIkey(&out, installKey) && ok;
    ok = AppendEntryList(&out, installKey, list) && ok;
  }
  // A file the reader would refuse must never replace a readable one.
  ok = ok && out.size() <= static_cast<size_t>(kMaxFileLength);
  TStr reason = "the preferences are too large to store";
  if (ok && WriteFile(out, &reason)) {
    if (mSaveFailing) LogPrintf("Saving works again: the preferences file %s is written", DiskName().CStr());
    mSaveFailing = false;
    return true;
  }
  ReportSaveFailure(reason);
  return false;
}

TStr TPrefs::DiskName() const {
  TStr path = ResolvePath(mFileName, false);
  return IsDiskPath(path) ? path : mFileName;
}

void TPrefs::ReportSaveFailure(const TStr& reason) {
  mSaveFailing = true;
  const TStr path = DiskName();
  LogPrintf("ERROR: could not save the preferences file %s to %s: %s", mFileName.CStr(), path.CStr(), reason.CStr());
  int slash = path.FindChar('/', TStr::kBackwards);
  TStr folder = slash > 0 ? path.SubStr(0, slash) : path;
  TellCannotSave(CannotSaveMessage(folder.CStr(), (path + ": " + reason).CStr()));
}

bool TPrefs::KeepCopy(const char* suffix) {
  TStr path = ResolvePath(mFileName, false);
  if (!IsDiskPath(path) || win32::_access(path.CStr(), 0) != 0) return false;
  TStr kept = path + suffix;
  std::remove(kept.CStr());
  // The file is always replaced by a rename, never rewritten in place, so a
  // second name keeps today's bytes.
  return win32::CreateHardLinkA(kept.CStr(), path.CStr(), nullptr) ||
         win32::CopyFileA(path.CStr(), kept.CStr(), win32::FALSE);
}

bool TPrefs::WriteFile(const std::string& bytes, TStr* reason) {
  TStr path = ResolvePath(mFileName, false);
  if (!IsDiskPath(path)) {
    *reason = "it names no file on the disk";
    return false;
  }
  // A folder standing at the name can never be replaced by the new file.
  const win32::DWORD attributes = win32::GetFileAttributesA(path.CStr());
  if (attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)) {
    *reason = std::strerror(EISDIR);
    return false;
  }
  int slash = path.FindChar('/', TStr::kBackwards);
  if (slash > 0) win32::_mkdir(path.SubStr(0, slash).CStr());
  // The new file is complete on disk before it replaces the old one, so a
  // crash or a full disk never leaves the player with half a file.
  TStr temporary = path + ".tmp";
  // The system's reason for the first step that fails; a full disk often
  // shows only when the buffered bytes are flushed.
  int error = 0;
  auto step = [&error](bool done) {
    if (!done && error == 0) error = errno != 0 ? errno : EIO;
    return done;
  };
  errno = 0;
  FILE* file = win32::OpenRegularFile(temporary.CStr(), "wb");
  if (!step(file != nullptr)) {
    *reason = "writing " + temporary + ": " + std::strerror(error);
    return false;
  }
  size_t size = bytes.size();
  bool ok = step(std::fwrite(bytes.data(), 1, size, file) == size);
  ok = step(std::fflush(file) == 0) && ok;
  ok = step(win32::_commit(win32::_fileno(file)) == 0) && ok;
  ok = step(std::fclose(file) == 0) && ok;
  if (!ok) *reason = "writing " + temporary + ": " + std::strerror(error);
  if (ok && mKeepOldFile && win32::_access(path.CStr(), 0) == 0) {
    ok = step(KeepCopy(kDamagedSuffix));
    if (!ok) *reason = "keeping the old file as " + path + kDamagedSuffix + ": " + std::strerror(error);
  }
  if (ok) {
    ok = step(win32::MoveFileExA(temporary.CStr(), path.CStr(), win32::MOVEFILE_REPLACE_EXISTING));
    if (!ok) *reason = std::strerror(error);
  }
  if (!ok) {
    std::remove(temporary.CStr());
    return false;
  }
  mKeepOldFile = false;
  return true;
}
