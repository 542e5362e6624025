#include "engine/graphics/decoders/jpeg2000decoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/platform/byteorder.h"
#include "engine/platform/files/file.h"

namespace {

// The roles a component can take, and so the pixel bytes they fill.
constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;
constexpr int kAlpha = 3;
constexpr int kRoles = 4;
// The byte of a pixel each role fills (blue, green, red, alpha in memory).
constexpr int kLaneOf[kRoles] = {2, 1, 0, 3};
// The colour roles are walked from red to blue.
static_assert(kRed < kGreen && kGreen < kBlue && kBlue < kAlpha);

constexpr unsigned char kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr unsigned char kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

// OpenJPEG's stream operations over an engine file.
OPJ_SIZE_T ReadFile(void* buffer, OPJ_SIZE_T count, void* user) {
  int got = static_cast<TFile*>(user)->Read(buffer, static_cast<int>(std::min<OPJ_SIZE_T>(count, INT_MAX)));
  return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipFile(OPJ_OFF_T count, void* user) {
  auto* file = static_cast<TFile*>(user);
  OPJ_OFF_T target = static_cast<OPJ_OFF_T>(file->Tell()) + count;
  if (target < 0 || target > file->Size()) return -1;
  file->Seek(static_cast<int>(target), kSeekStart);
  return count;
}

OPJ_BOOL SeekFile(OPJ_OFF_T position, void* user) {
  auto* file = static_cast<TFile*>(user);
  if (position < 0 || position > file->Size()) return OPJ_FALSE;
  file->Seek(static_cast<int>(position), kSeekStart);
  return OPJ_TRUE;
}

constexpr size_t kMessageBytes = 200;

// The first error OpenJPEG reports, kept for the failure reason as one line.
void OnOpjError(const char* message, void* user) {
  auto* kept = static_cast<char*>(user);
  if (kept[0] != '\0') return;
  std::snprintf(kept, kMessageBytes, "%s", message);
  for (size_t n = std::strlen(kept); n > 0 && (kept[n - 1] == '\n' || kept[n - 1] == ' '); --n) kept[n - 1] = '\0';
}
void OnOpjQuiet(const char*, void*) {}

struct CodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// The codec for the file's first bytes, or -1 when neither form matches.
int FormatOf(TFile* file) {
  unsigned char head[12] = {};
  int got = file->Read(head, sizeof(head));
  file->Seek(0, kSeekStart);
  if (got == 12 && std::memcmp(head, kJp2Signature, 12) == 0) return OPJ_CODEC_JP2;
  if (got >= 4 && std::memcmp(head, kCodestreamStart, 4) == 0) return OPJ_CODEC_J2K;
  return -1;
}

// The picture's size and tile count as the codestream's SIZ marker gives
// them. OpenJPEG allocates a record per tile while it reads the header, so a
// hostile header must be refused before it gets there.
struct CodestreamSize {
  uint32_t width = 0, height = 0;
  uint64_t tiles = 0;
};

// Reads the SIZ marker at `offset` (just after the SOC marker). False when it
// is not there or cut short.
bool SeekTo(TFile* file, int64_t offset) {
  if (offset < 0 || offset > INT_MAX) return false;
  file->Seek(static_cast<int>(offset), kSeekStart);
  return file->Tell() == offset;
}

bool ReadSiz(TFile* file, int64_t offset, CodestreamSize* size) {
  uint8_t siz[40];
  if (!SeekTo(file, offset) || file->Read(siz, sizeof(siz)) != static_cast<int>(sizeof(siz)))
    return false;
  if (siz[0] != 0xFF || siz[1] != 0x51) return false;
  const uint32_t xsiz = ReadBe32(siz + 6), ysiz = ReadBe32(siz + 10);
  const uint32_t xosiz = ReadBe32(siz + 14), yosiz = ReadBe32(siz + 18);
  const uint32_t xtsiz = ReadBe32(siz + 22), ytsiz = ReadBe32(siz + 26);
  const uint32_t xtosiz = ReadBe32(siz + 30), ytosiz = ReadBe32(siz + 34);
  if (xosiz >= xsiz || yosiz >= ysiz || xtsiz == 0 || ytsiz == 0 || xtosiz >= xsiz || ytosiz >= ysiz) return false;
  size->width = xsiz - xosiz;
  size->height = ysiz - yosiz;
  const uint64_t across = (static_cast<uint64_t>(xsiz - xtosiz) + xtsiz - 1) / xtsiz;
  const uint64_t down = (static_cast<uint64_t>(ysiz - ytosiz) + ytsiz - 1) / ytsiz;
  size->tiles = across * down;
  return true;
}

// Finds the codestream (in a JP2 file, the contents of its "jp2c" box) and
// reads its size. The file is left at its start.
bool PeekCodestreamSize(TFile* file, int format, CodestreamSize* size) {
  bool found = false;
  if (format == OPJ_CODEC_J2K) {
    found = ReadSiz(file, 2, size);
  } else {
    const int64_t end = file->Size();
    int64_t at = 0;
    for (int boxes = 0; boxes < 1024 && at + 8 <= end; ++boxes) {
      uint8_t head[16];
      if (!SeekTo(file, at) || file->Read(head, 8) != 8) break;
      uint64_t length = ReadBe32(head);
      int64_t contents = at + 8;
      if (length == 1) {
        if (file->Read(head + 8, 8) != 8) break;
        length = static_cast<uint64_t>(ReadBe32(head + 8)) << 32 | ReadBe32(head + 12);
        contents = at + 16;
      }
      if (std::memcmp(head + 4, "jp2c", 4) == 0) {
        uint8_t soc[2];
        found = contents + 2 <= end && SeekTo(file, contents) &&
                file->Read(soc, 2) == 2 && soc[0] == 0xFF && soc[1] == 0x4F &&
                ReadSiz(file, contents + 2, size);
        break;
      }
      if (length == 0 || length < static_cast<uint64_t>(contents - at) ||
          length > static_cast<uint64_t>(end - at))
        break;
      at += static_cast<int64_t>(length);
    }
  }
  file->Seek(0, kSeekStart);
  return found;
}

// A codestream numbers its tiles with 16 bits.
constexpr uint64_t kMaxTiles = 65535;

// Which component plays each role (-1: none), and whether the picture is grey.
struct Roles {
  int component[kRoles] = {-1, -1, -1, -1};
  bool grey = false;
};

// Channel types as OpenJPEG leaves them after applying the channel
// definitions (0 colour, 1 opacity, 2 premultiplied opacity, 65535 neither).
constexpr OPJ_UINT16 kOpacity = 1;
constexpr OPJ_UINT16 kPremultipliedOpacity = 2;

// With channel definitions, OpenJPEG has put the colour channels in order and
// typed the others; without, position decides: grey, or red, green and blue,
// then alpha.
Roles MapRoles(const opj_image_t& image) {
  Roles roles;
  const int count = static_cast<int>(image.numcomps);
  int colours[kRoles] = {};
  int colourCount = 0;
  bool defined = false;
  for (int i = 0; i < count; ++i) {
    const OPJ_UINT16 type = image.comps[i].alpha;
    defined = defined || type != 0;
    if (type == kOpacity || type == kPremultipliedOpacity) {
      if (roles.component[kAlpha] < 0) roles.component[kAlpha] = i;
    } else if (type == 0 && colourCount < kRoles) {
      colours[colourCount++] = i;
    }
  }
  if (image.color_space == OPJ_CLRSPC_GRAY)
    roles.grey = true;
  else if (image.color_space == OPJ_CLRSPC_UNSPECIFIED || image.color_space == OPJ_CLRSPC_UNKNOWN)
    roles.grey = defined ? colourCount == 1 : count <= 2;
  const int colourRoles = roles.grey ? 1 : 3;
  for (int r = 0; r < colourRoles && r < colourCount; ++r) roles.component[r] = colours[r];
  if (!defined && colourCount > colourRoles) roles.component[kAlpha] = colours[colourRoles];
  return roles;
}

// A sample as a byte: signed samples offset to unsigned, then shifted to 8 bits.
uint8_t SampleByte(int32_t sample, const opj_image_comp_t& comp) {
  const int precision = static_cast<int>(comp.prec);
  int64_t value = sample;
  if (comp.sgnd) value += int64_t{1} << (precision - 1);
  value = std::clamp<int64_t>(value, 0, (int64_t{1} << precision) - 1);
  return static_cast<uint8_t>(precision > 8 ? value >> (precision - 8) : value << (8 - precision));
}

void FillLane(TDecodedImage* image, int lane, const opj_image_comp_t& comp) {
  for (unsigned y = 0; y < image->Height(); ++y) {
    uint8_t* row = image->Row(y);
    const OPJ_INT32* samples = comp.data + static_cast<size_t>(y) * comp.w;
    for (unsigned x = 0; x < image->Width(); ++x) row[x * 4 + lane] = SampleByte(samples[x], comp);
  }
}

void FillLaneWith(TDecodedImage* image, int lane, uint8_t value) {
  for (unsigned y = 0; y < image->Height(); ++y) {
    uint8_t* row = image->Row(y);
    for (unsigned x = 0; x < image->Width(); ++x) row[x * 4 + lane] = value;
  }
}

// The buffer outside the picture repeats its last column, then its last row
// (in every row there is: lent memory may stop short of the side).
void PadEdges(TDecodedImage* image) {
  const unsigned width = image->Width(), height = image->Height(), side = image->Side();
  for (unsigned y = 0; y < height; ++y) {
    uint8_t* row = image->Row(y);
    for (unsigned x = width; x < side; ++x) std::memcpy(row + x * 4, row + (width - 1) * 4, 4);
  }
  const size_t rowBytes = static_cast<size_t>(side) * 4;
  for (unsigned y = height; y < image->Rows(); ++y) std::memcpy(image->Row(y), image->Row(height - 1), rowBytes);
  image->SetFilledRows(image->Rows());
}

void Convert(const opj_image_t& decoded, TDecodedImage* image) {
  const Roles roles = MapRoles(decoded);
  const int alpha = roles.component[kAlpha];
  if (roles.grey) {
    // No grey component leaves everything 0, the alpha byte too.
    if (roles.component[0] >= 0) {
      for (int lane = 0; lane < 3; ++lane) FillLane(image, lane, decoded.comps[roles.component[0]]);
      FillLaneWith(image, 3, 0xFF);
    }
  } else {
    for (int role = kRed; role <= kBlue; ++role) {
      if (roles.component[role] >= 0)
        FillLane(image, kLaneOf[role], decoded.comps[roles.component[role]]);
      else
        FillLaneWith(image, kLaneOf[role], 0);
    }
    FillLaneWith(image, 3, 0xFF);
  }
  if (alpha >= 0) FillLane(image, kLaneOf[kAlpha], decoded.comps[alpha]);
  image->SetAlpha(alpha >= 0);
  PadEdges(image);
}

// Every component must cover the picture sample for sample: subsampled or
// offset components would have to be resampled, and are refused instead.
bool ComponentsFit(const opj_image_t& image, bool decoded) {
  const OPJ_UINT32 width = image.x1 - image.x0, height = image.y1 - image.y0;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (c.dx != 1 || c.dy != 1 || c.prec < 1 || c.prec > 31) return false;
    if (decoded && (c.w != width || c.h != height || c.x0 != image.x0 || c.y0 != image.y0 || c.data == nullptr))
      return false;
  }
  return true;
}

}  // namespace

bool DecodeJpeg2000(const char* fileName, unsigned maxSide, TDecodedImage* image, TDecodeError* error) {
  image->Release();
  TFile file;
  if (!file.Open(fileName, kFileReadBinary)) return Fail(error, TDecodeStatus::kCannotOpen, "cannot open the file");
  const int format = FormatOf(&file);
  if (format < 0) return Fail(error, TDecodeStatus::kNotRecognized, "not a JPEG-2000 file or codestream");

  // Without a readable size the library is never asked to read the header.
  CodestreamSize claimed;
  if (!PeekCodestreamSize(&file, format, &claimed))
    return Fail(error, TDecodeStatus::kFailed, "no picture header");
  if (ImageSideFor(claimed.width, claimed.height) > maxSide)
    return Fail(error, TDecodeStatus::kTooLarge,
                TStr::Format("%ux%u is larger than %u pixels", claimed.width, claimed.height, maxSide));
  if (claimed.tiles > kMaxTiles)
    return Fail(error, TDecodeStatus::kFailed, TStr::Format("%llu tiles", static_cast<unsigned long long>(claimed.tiles)));

  std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(static_cast<OPJ_CODEC_FORMAT>(format)));
  if (stream == nullptr || codec == nullptr) return Fail(error, TDecodeStatus::kFailed, "out of memory");
  opj_stream_set_user_data(stream.get(), &file, nullptr);
  opj_stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(std::max(file.Size(), 0)));
  opj_stream_set_read_function(stream.get(), ReadFile);
  opj_stream_set_skip_function(stream.get(), SkipFile);
  opj_stream_set_seek_function(stream.get(), SeekFile);
  char message[kMessageBytes] = {};
  opj_set_error_handler(codec.get(), OnOpjError, message);
  opj_set_warning_handler(codec.get(), OnOpjQuiet, nullptr);
  opj_set_info_handler(codec.get(), OnOpjQuiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return Fail(error, TDecodeStatus::kFailed, message);

  opj_image_t* header = nullptr;
  const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
  std::unique_ptr<opj_image_t, ImageFree> decoded(header);
  if (!headerRead || decoded == nullptr) return Fail(error, TDecodeStatus::kFailed, message);
  const OPJ_UINT32 width = decoded->x1 - decoded->x0, height = decoded->y1 - decoded->y0;
  if (decoded->x1 < decoded->x0 || decoded->y1 < decoded->y0 || width == 0 || height == 0)
    return Fail(error, TDecodeStatus::kFailed, "empty picture");
  if (ImageSideFor(width, height) > maxSide)
    return Fail(error, TDecodeStatus::kTooLarge, TStr::Format("%ux%u is larger than %u pixels", width, height, maxSide));
  if (decoded->numcomps < 1 || decoded->numcomps > 4)
    return Fail(error, TDecodeStatus::kFailed, TStr::Format("%u components", decoded->numcomps));
  if (!ComponentsFit(*decoded, false)) return Fail(error, TDecodeStatus::kFailed, "subsampled components");

  if (!opj_decode(codec.get(), stream.get(), decoded.get()) || !opj_end_decompress(codec.get(), stream.get()))
    return Fail(error, TDecodeStatus::kFailed, message[0] ? message : "cannot decode");
  // A palette or channel definitions may have changed the components.
  if (decoded->numcomps < 1 || decoded->numcomps > 4 || !ComponentsFit(*decoded, true))
    return Fail(error, TDecodeStatus::kFailed, "components do not cover the picture");
  if (!image->Allocate(width, height, MapRoles(*decoded).component[kAlpha] >= 0))
    return Fail(error, TDecodeStatus::kFailed, "out of memory");
  Convert(*decoded, image);
  return true;
}
