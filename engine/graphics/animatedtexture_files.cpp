// The two encodings of an animation description and the search that picks
// one: an XML "sequence" document, or the packed little-endian ".anm" file
// holding the same content.
#include <cstring>
#include <vector>

#include "engine/graphics/animatedtexture.h"
#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/xmlnode.h"

namespace {

// Reads an ".anm" file front to back. Every count and length is checked
// against the bytes that are left before anything is allocated or read, so
// a damaged file fails instead of asking for gigabytes.
class AnmReader {
 public:
  // The size is measured once here, and mPosition counts from the file's start, so every later
  // bound is checked against bytes known to remain.
  explicit AnmReader(TFile* file) : mFile(file), mSize(FileSize(file)) {}

  int64_t Left() const { return mSize - mPosition; }
  // Negative counts fail here too, so a length read as negative never reaches an allocation.
  bool Fits(int64_t bytes) const { return bytes >= 0 && bytes <= Left(); }

  bool Bytes(void* out, int n) {
    if (!Fits(n)) return false;
    // The position moves only after all n bytes are read; a short read fails the call.
    if (FileRead(mFile, out, n) != n) return false;
    mPosition += n;
    return true;
  }
  bool Int(int32_t* out) {
    uint8_t b[4];
    // The bytes are little-endian: 0x10, 0x27, 0, 0 give 10000. Going through uint32_t lets a top
    // byte of 0xFF produce a negative value.
    if (!Bytes(b, 4)) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool Float(float* out) {
    int32_t bits;
    if (!Int(&bits)) return false;
    // The four bytes are copied as the float's bit pattern; they are not converted from the
    // integer's value.
    std::memcpy(out, &bits, sizeof(*out));
    return true;
  }
  bool Tag(const char* expected) {
    char tag[4];
    // Exactly four bytes are compared, because the file stores no terminator.
    return Bytes(tag, 4) && std::memcmp(tag, expected, 4) == 0;
  }
  // A byte count, then that many bytes; a count of 0 or less is empty.
  bool String(TStr* out) {
    int32_t n;
    if (!Int(&n)) return false;
    // An empty string consumes only its four count bytes.
    if (n <= 0) {
      *out = TStr();
      return true;
    }
    // The length is checked before the vector is made, so a length of 2^30 in a 100-byte file
    // fails with nothing allocated.
    if (!Fits(n)) return false;
    std::vector<char> bytes(static_cast<size_t>(n));
    if (!Bytes(bytes.data(), n)) return false;
    *out = TStr(bytes.data(), static_cast<unsigned>(n));
    return true;
  }

 private:
  static int64_t FileSize(TFile* file) {
    // The seek back leaves the file at its start, which is where the reader's position of 0
    // assumes it is.
    FileSeek(file, 0, kSeekEnd);
    int64_t size = FileTell(file);
    FileSeek(file, 0, kSeekStart);
    // A failed tell counts as an empty file, so every later read fails Fits.
    return size < 0 ? 0 : size;
  }

  TFile* mFile;
  int64_t mSize;
  int64_t mPosition = 0;
};

// The smallest frame record: six integers, the transform, the name's and
// the anchor count's lengths (and the alpha from version 2 on).
int64_t SmallestFrame(int32_t version) { return 6 * 4 + (version > 1 ? 4 : 0) + 6 * 4 + 4 + 4; }
// An anchor's smallest record is its x, its y and its name's length.
constexpr int64_t kSmallestAnchor = 4 + 4 + 4;

void ReportDamagedAnm(TStr fileName) {
  // One message covers every failed count, length or read, without saying which one failed.
  LogPrintf("Animation %s: a count or length runs past the end of the file", fileName.CStr());
}

int32_t AttributeInt(const TXmlNode* node, const char* name) { return node->GetAttribute(name).ToInt(); }

// Up to six numbers separated by single spaces; the others keep their values.
void ReadTransform(TStr text, float transform[6]) {
  int start = 0;
  // "1 0 0 1 5 -3" fills all six values, while "2 0" sets only m0 and m1 and leaves the rest as
  // they were.
  for (int i = 0; i < 6 && start <= text.Length(); ++i) {
    int space = text.FindChar(' ', 0, start);
    int end = space >= 0 ? space : text.Length();
    transform[i] = text.SubStr(start, end - start).ToFloat();
    if (space < 0) break;
    start = space + 1;
  }
}

}  // namespace

bool TAnimatedTexture::Load(TStr imageOverride, TStr maskOverride) {
  const TStr& name = mAnimation.fileName;
  TStr path = name;
  // The names are tried in order: as given, then with ".xml", then with ".anm". If none exists,
  // the load fails with no log line.
  if (!FileExists(path)) {
    path = name + ".xml";
    if (!FileExists(path)) path = name + ".anm";
    if (!FileExists(path)) return false;
  }
  bool read;
  // The encoding is chosen by ".xml" or ".anm" anywhere in the path, ignoring case, so a name
  // found as given with neither fails.
  if (path.Find(".xml", TStr::kIgnoreCase) >= 0)
    read = ReadXml(path);
  else if (path.Find(".anm", TStr::kIgnoreCase) >= 0)
    read = ReadAnm(path);
  else
    return false;
  if (!read) return false;
  int slash = name.FindChar('/', TStr::kBackwards);
  int backslash = name.FindChar('\\', TStr::kBackwards);
  // The folder ends at the last slash of either kind, so "anims\\hero/walk" gives "anims\\hero/"
  // and a bare name gives none.
  int cut = slash > backslash ? slash : backslash;
  mAnimation.folder = cut >= 0 ? name.SubStr(0, cut + 1) : TStr();
  // The overrides are applied after reading, so they win over the names in the description.
  if (!imageOverride.IsEmpty()) mAnimation.image = imageOverride;
  if (!maskOverride.IsEmpty()) mAnimation.mask = maskOverride;
  return true;
}

bool TAnimatedTexture::ReadXml(TStr path) {
  Animation& a = mAnimation;
  const char* fileName = a.fileName.CStr();
  TXmlNode root;
  root.ParseFile(path.CStr());
  TXmlNode* sequence = root.FindChild("sequence");
  if (!sequence) {
    LogPrintf("Animation %s does not contain a sequence node", fileName);
    return false;
  }
  // A missing part sets failed but reading goes on, so one pass logs every missing node.
  bool failed = false;
  a.name = sequence->GetAttribute("name");
  a.source = sequence->GetAttribute("source");
  if (TXmlNode* img = sequence->FindChild("img")) {
    // regy is read only when regx is present; otherwise both keep their earlier values.
    if (!img->GetAttribute("regx").IsEmpty()) {
      a.imageRegistrationX = AttributeInt(img, "regx");
      a.imageRegistrationY = AttributeInt(img, "regy");
    }
    a.imageWidth = AttributeInt(img, "w");
    a.imageHeight = AttributeInt(img, "h");
    a.image = img->GetAttribute("name");
    a.mask = img->GetAttribute("mask");
  } else {
    LogPrintf("Animation %s does not contain an img node", fileName);
    failed = true;
  }
  if (TXmlNode* list = sequence->FindChild("framelist")) {
    ReadXmlFrames(list, &failed);
  } else {
    LogPrintf("Animation %s does not contain a framelist node", fileName);
    failed = true;
  }
  if (TXmlNode* script = sequence->FindChild("script")) {
    TStr text = script->GetAttribute("luascript");
    a.script = text.IsEmpty() ? script->GetText() : text;
  } else {
    // Frames are read before this point, so the default script lists the real frame count.
    a.script = MakeDefaultScript(a.FrameCount());
  }
  return !failed;
}

void TAnimatedTexture::ReadXmlFrames(TXmlNode* list, bool* failed) {
  Animation& a = mAnimation;
  std::vector<TXmlNode*> frames;
  TStr childName;
  TXmlNode* child = nullptr;
  list->BeginChildren();
  while (list->NextChild(&childName, &child)) {
    // Frame nodes are gathered first so the vector can be sized once, and children with other
    // names are skipped.
    if (childName == TStr("frame")) frames.push_back(child);
  }
  if (frames.empty()) {
    LogPrintf("Animation %s does not contain any frames!", a.fileName.CStr());
    *failed = true;
    return;
  }
  a.frames.assign(frames.size(), Frame());
  // The largest sizes are reset so they reflect only this list.
  a.largestFrameWidth = a.largestFrameHeight = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    TXmlNode* node = frames[i];
    Frame& f = a.frames[i];
    // The previous frame is already filled, and this pointer relies on a.frames not being resized
    // inside the loop.
    const Frame* previous = i > 0 ? &a.frames[i - 1] : nullptr;
    f.x = AttributeInt(node, "x");
    f.y = AttributeInt(node, "y");
    f.width = AttributeInt(node, "w");
    f.height = AttributeInt(node, "h");
    f.name = node->GetAttribute("name");
    TStr alpha = node->GetAttribute("alpha");
    f.alpha = alpha.IsEmpty() ? 1.0f : alpha.ToFloat();
    // A frame without regx takes the previous frame's point, and a first frame without it keeps
    // (0, 0).
    if (!node->GetAttribute("regx").IsEmpty()) {
      f.registrationX = AttributeInt(node, "regx");
      f.registrationY = AttributeInt(node, "regy");
    } else if (previous) {
      f.registrationX = previous->registrationX;
      f.registrationY = previous->registrationY;
    }
    TStr xform = node->GetAttribute("xform");
    // The transform is inherited the same way, so a first frame without xform keeps kNoTransform
    // and draws untransformed.
    if (!xform.IsEmpty())
      ReadTransform(xform, f.transform);
    else if (previous)
      std::memcpy(f.transform, previous->transform, sizeof(f.transform));
    TStr anchorName;
    TXmlNode* anchor = nullptr;
    node->BeginChildren();
    while (node->NextChild(&anchorName, &anchor)) {
      // Anchors keep their document order, and children with other names are ignored.
      if (anchorName == TStr("anchor"))
        f.anchors.push_back(Anchor{anchor->GetAttribute("name"), AttributeInt(anchor, "x"), AttributeInt(anchor, "y")});
    }
    if (f.width > a.largestFrameWidth) a.largestFrameWidth = f.width;
    if (f.height > a.largestFrameHeight) a.largestFrameHeight = f.height;
  }
}

bool TAnimatedTexture::ReadAnm(TStr path) {
  TFile* file = FileOpen(path.CStr(), kFileReadBinary);
  // A file that will not open fails without a log line.
  if (!file) return false;
  Animation& a = mAnimation;
  AnmReader in(file);
  // Tags that do not match fail quietly; counts that do not fit are logged.
  bool damaged = false;
  // Marks the failure as damage and returns false, so each failed read can end with return
  // damage().
  auto damage = [&damaged] {
    damaged = true;
    return false;
  };
  auto readAnm = [&]() -> bool {
    int32_t reserved, version;
    // A tag mismatch means the file is not in this form, so it fails without the damage message.
    if (!in.Tag("ANIM")) return false;
    if (!in.Int(&reserved) || !in.Int(&version)) return damage();
    if (!in.String(&a.name) || !in.String(&a.source)) return damage();
    if (!in.Tag("IMGN")) return false;
    if (!in.Int(&a.imageRegistrationX) || !in.Int(&a.imageRegistrationY) || !in.Int(&a.imageWidth) ||
        !in.Int(&a.imageHeight))
      return damage();
    // Version 1 files carry four extra floats here, which are read and dropped.
    if (version == 1) {
      float ignored;
      for (int i = 0; i < 4; ++i)
        if (!in.Float(&ignored)) return damage();
    }
    if (!in.String(&a.image) || !in.String(&a.mask)) return damage();
    if (!in.Tag("FRMS")) return false;
    int32_t count;
    if (!in.Int(&count)) return damage();
    a.frames.clear();
    // A count of 0 or less leaves no frames without failing, and the largest sizes keep their
    // earlier values.
    if (count > 0) {
      // Each frame needs at least SmallestFrame bytes. Version 2 gives 60, so 1000 frames need
      // 60000 bytes left before anything is allocated.
      if (!in.Fits(static_cast<int64_t>(count) * SmallestFrame(version))) return damage();
      a.frames.assign(static_cast<size_t>(count), Frame());
      a.largestFrameWidth = a.largestFrameHeight = 0;
      for (Frame& f : a.frames) {
        if (!in.Int(&f.registrationX) || !in.Int(&f.registrationY) || !in.Int(&f.x) || !in.Int(&f.y) ||
            !in.Int(&f.width) || !in.Int(&f.height))
          return damage();
        // Version 1 records have no alpha, so they get 1.
        f.alpha = 1.0f;
        if (version > 1 && !in.Float(&f.alpha)) return damage();
        // All six values come from the file, so a record marks "no transform" by storing
        // kNoTransform in m0.
        for (float& m : f.transform)
          if (!in.Float(&m)) return damage();
        int32_t anchors;
        if (!in.String(&f.name) || !in.Int(&anchors)) return damage();
        if (anchors > 0) {
          // Each anchor needs at least 12 bytes: its x, its y and its name's length.
          if (!in.Fits(static_cast<int64_t>(anchors) * kSmallestAnchor)) return damage();
          f.anchors.assign(static_cast<size_t>(anchors), Anchor());
          // In the file, an anchor stores its x and y before its name.
          for (Anchor& anchor : f.anchors)
            if (!in.Int(&anchor.x) || !in.Int(&anchor.y) || !in.String(&anchor.name)) return damage();
        }
        if (f.width > a.largestFrameWidth) a.largestFrameWidth = f.width;
        if (f.height > a.largestFrameHeight) a.largestFrameHeight = f.height;
      }
    }
    // The script is optional: anything but its tag (the end of the file
    // too) gives the default one.
    char tag[4] = {};
    // The four bytes are consumed whether or not they match.
    if (in.Bytes(tag, 4) && std::memcmp(tag, "SCRP", 4) == 0) {
      if (!in.String(&a.script)) return damage();
    } else {
      a.script = MakeDefaultScript(a.FrameCount());
    }
    return true;
  };
  bool ok = readAnm();
  FileClose(file);
  // The message is written once per read, after the file is closed.
  if (damaged) ReportDamagedAnm(a.fileName);
  return ok;
}
