#include "engine/graphics/decoders/imageload.h"

#include <algorithm>
#include <utility>

#include "engine/graphics/decoders/jpeg2000decoder.h"
#include "engine/graphics/decoders/jpegdecoder.h"
#include "engine/graphics/decoders/pngdecoder.h"
#include "engine/graphics/texturedataflags.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/settings.h"

namespace {

// Names are matched by plain, case-sensitive substring search.
bool Contains(const TStr& text, const char* part) { return text.Find(part) >= 0; }

// Option words count wherever they stand in the option text.
void ApplyOptionWords(const TStr& options, uint8_t* flags) {
  if (Contains(options, "slow")) *flags |= kTexturePlainSurface | kTextureLargeAllowed;
  if (Contains(options, "simple")) *flags |= kTexturePlainSurface;
  if (Contains(options, "alpha")) *flags = static_cast<uint8_t>((*flags | kTextureAlpha) & ~kTextureAlphaFollowsImage);
  if (Contains(options, "mipmap")) *flags |= kTextureMipmap;
}

void SetAlphaFlag(uint8_t* flags, bool alpha) {
  *flags = static_cast<uint8_t>(alpha ? (*flags | kTextureAlpha) : (*flags & ~kTextureAlpha));
}

bool Load(const TStr& name, const TStr& maskGiven, uint8_t* flags, TImageLoadResult* out, TDecodeError* error,
          TPixelLender* lender);

// Lends through the caller's lender once the flags say what the surface
// needs: the picture's own alpha decides it where the image decides.
class FlagsFirst : public TPixelLender {
 public:
  FlagsFirst(TPixelLender* lender, uint8_t* flags, bool alphaDecides)
      : mLender(lender), mFlags(flags), mAlphaDecides(alphaDecides) {}
  uint8_t* Lend(unsigned width, unsigned height, unsigned side, bool alpha, unsigned* rows, size_t* pitch) override {
    if (mAlphaDecides) SetAlphaFlag(mFlags, alpha);
    return mLender->Lend(width, height, side, alpha, rows, pitch);
  }

 private:
  TPixelLender* mLender;
  uint8_t* mFlags;
  bool mAlphaDecides;
};

// A name without its extension: the first of .png, .jpg and .jp2 that loads,
// or the failure of the first of them that is there (a damaged picture, not
// the absence of the names tried after it); when none of the files was
// there, the reason says so for all of them.
bool LoadWithExtension(const TStr& base, const TStr& options, const TStr& mask, uint8_t* flags,
                       TImageLoadResult* out, TDecodeError* error, TPixelLender* lender) {
  bool found = false;
  TDecodeError first;
  for (const char* extension : {".png", ".jpg", ".jp2"}) {
    TDecodeError attempt;
    if (Load(base + extension + options, mask, flags, out, &attempt, lender)) return true;
    if (!found && FileExists(base + extension)) {
      found = true;
      first = attempt;
    }
  }
  if (!found)
    return Fail(error, TDecodeStatus::kCannotOpen, TStr::Format("%s: no such file (nor .png, .jpg, .jp2)", base.CStr()));
  return Fail(error, first.status, first.reason);
}

// The decoder the name asks for. A JPEG may bring in its automatic mask,
// which replaces `mask`.
bool DecodeBy(const TStr& base, unsigned maxSide, bool alphaFollows, uint8_t* flags, TStr* mask, TDecodedImage* image,
              TDecodeError* error) {
  if (Contains(base, ".png")) {
    if (!DecodePng(base.CStr(), maxSide, image, error)) return false;
    if (alphaFollows) SetAlphaFlag(flags, image->HasAlpha());
    return true;
  }
  if (Contains(base, ".jpg")) {
    TStr automatic = base.SubStr(0, base.Find(".jpg", TStr::kBackwards)) + ".mask.png";
    if (IsEnabled("automergemask") && FileExists(automatic)) {
      // The mask's alpha shows when the image decides its own alpha; an
      // explicit request for alpha keeps it.
      if (alphaFollows) SetAlphaFlag(flags, true);
      *mask = automatic;
    }
    return DecodeJpeg(base.CStr(), maxSide, image, error);
  }
  if (Contains(base, ".jp2")) {
    if (!DecodeJpeg2000(base.CStr(), maxSide, image, error)) return false;
    if (alphaFollows) SetAlphaFlag(flags, image->HasAlpha());
    return true;
  }
  return Fail(error, TDecodeStatus::kNotRecognized, "no decoder for this name");
}

// Decodes `base`, into lent memory when there is a lender.
bool DecodeByName(const TStr& base, uint8_t* flags, TStr* mask, TDecodedImage* image, TDecodeError* error,
                  TPixelLender* lender) {
  const unsigned maxSide = MaxTextureSideFor(*flags);
  const bool alphaFollows = (*flags & kTextureAlphaFollowsImage) != 0;
  const bool jpeg = !Contains(base, ".png") && Contains(base, ".jpg");
  FlagsFirst lending(lender, flags, alphaFollows && !jpeg);
  if (lender != nullptr) image->SetLender(&lending);
  const bool decoded = DecodeBy(base, maxSide, alphaFollows, flags, mask, image, error);
  image->SetLender(nullptr);
  return decoded;
}

// The mask's red bytes become the picture's alpha bytes, in every row of the
// picture's buffer there is. A mask of another
// side, or one named neither .png nor .jpg, is left out; one that cannot be
// decoded fails the load. A mask larger than the picture is refused before
// it is decoded, as it would not be merged.
bool MergeMask(const TStr& mask, TDecodedImage* image, TDecodeError* error) {
  TDecodedImage pixels;
  TDecodeError maskError;
  bool ok = true;
  if (Contains(mask, ".png"))
    ok = DecodePng(mask.CStr(), image->Side(), &pixels, &maskError);
  else if (Contains(mask, ".jpg"))
    ok = DecodeJpeg(mask.CStr(), image->Side(), &pixels, &maskError);
  if (!ok && maskError.status != TDecodeStatus::kTooLarge)
    return Fail(error, maskError.status, TStr::Format("mask %s: %s", mask.CStr(), maskError.reason.CStr()));
  if (!ok || pixels.IsEmpty() || pixels.Side() != image->Side()) return true;
  const unsigned side = image->Side();
  for (unsigned y = 0; y < image->Rows(); ++y) {
    uint8_t* to = image->Row(y);
    const uint8_t* from = pixels.Row(y);
    for (unsigned x = 0; x < side; ++x) to[x * 4 + 3] = from[x * 4 + 2];
  }
  image->SetFilledRows(std::max(image->FilledRows(), pixels.FilledRows()));
  return true;
}

bool Load(const TStr& name, const TStr& maskGiven, uint8_t* flags, TImageLoadResult* out, TDecodeError* error,
          TPixelLender* lender) {
  // 1-2. Option words after the last "?".
  TStr base = name;
  TStr options;
  TStr mask = maskGiven;
  const int question = name.FindChar('?', TStr::kBackwards);
  if (question >= 0) {
    options = name.SubStr(question);
    base = name.SubStr(0, question);
  }
  ApplyOptionWords(options, flags);
  // 3. A missing file without an extension gets one.
  if (!FileExists(base)) {
    if (Contains(base, ".png") || Contains(base, ".jpg") || Contains(base, ".jp2"))
      return Fail(error, TDecodeStatus::kCannotOpen, TStr::Format("%s: no such file", base.CStr()));
    return LoadWithExtension(base, options, mask, flags, out, error, lender);
  }
  // 4. So does a missing mask.
  if (!mask.IsEmpty() && !FileExists(mask)) {
    if (Contains(mask, ".png") || Contains(mask, ".jpg"))
      return Fail(error, TDecodeStatus::kCannotOpen, TStr::Format("mask %s: no such file", mask.CStr()));
    return Load(base, mask + ".jpg", flags, out, error, lender) ||
           Load(base, mask + ".png", flags, out, error, lender);
  }
  // 5-6. Decode, then merge the mask.
  TDecodedImage image;
  if (!DecodeByName(base, flags, &mask, &image, error, lender)) {
    if (error != nullptr) error->reason = base + ": " + error->reason;
    return false;
  }
  if (!mask.IsEmpty() && !MergeMask(mask, &image, error)) return false;
  out->image = std::move(image);
  out->fileName = name;
  out->maskName = mask;
  return true;
}

}  // namespace

bool LoadTextureImage(const char* name, const char* mask, uint8_t* flags, TImageLoadResult* out,
                      TDecodeError* error, TPixelLender* lender) {
  *out = TImageLoadResult();
  return Load(TStr(name ? name : ""), TStr(mask ? mask : ""), flags, out, error, lender);
}
