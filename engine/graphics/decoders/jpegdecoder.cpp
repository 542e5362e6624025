#include "engine/graphics/decoders/jpegdecoder.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <memory>

#include "engine/platform/files/file.h"

namespace {

constexpr int kSourceBufferBytes = 4096;

// The error manager: errors unwind to the decoder's recovery point with the
// library's message kept; nothing is written to the standard streams.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf recovery;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->recovery, 1);
}

void OnJpegOutput(j_common_ptr) {}

// The data source over an engine file: made once per decompressor, with its
// buffer, from the library's permanent pool.
struct FileSource {
  jpeg_source_mgr pub;
  TFile* file;
  JOCTET* buffer;
  boolean startOfFile;
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<FileSource*>(cinfo->src)->startOfFile = TRUE; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<FileSource*>(cinfo->src);
  int got = FileRead(source->file, source->buffer, kSourceBufferBytes);
  if (got <= 0) {
    if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // An end-of-image marker lets the library finish what it has.
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<size_t>(got);
  source->startOfFile = FALSE;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = cinfo->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    (*source->fill_input_buffer)(cinfo);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void UseFileSource(j_decompress_ptr cinfo, TFile* file) {
  auto* source = static_cast<FileSource*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(FileSource)));
  source->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferBytes));
  source->file = file;
  source->startOfFile = TRUE;
  source->pub.init_source = InitSource;
  source->pub.fill_input_buffer = FillInputBuffer;
  source->pub.skip_input_data = SkipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TermSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  cinfo->src = &source->pub;
}

// The decode proper, between the recovery point and the last scanline. No
// object with a destructor lives in this frame: the library may longjmp out.
// The caller destroys the decompressor.
bool ReadJpeg(jpeg_decompress_struct* cinfo, ErrorManager* errors, TFile* file, unsigned maxSide,
              TDecodedImage* image, TDecodeError* error) {
  if (setjmp(errors->recovery) != 0) {
    image->Release();
    return Fail(error, TDecodeStatus::kFailed, errors->message);
  }
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = kJpegMemoryLimit;
  UseFileSource(cinfo, file);
  jpeg_read_header(cinfo, TRUE);
  const JDIMENSION width = cinfo->image_width;
  const JDIMENSION height = cinfo->image_height;
  if (ImageSideFor(width, height) > maxSide)
    return Fail(error, TDecodeStatus::kTooLarge, TStr::Format("%ux%u is larger than %u pixels", width, height, maxSide));
  // Four bytes a pixel, blue, green, red and an opaque alpha.
  cinfo->out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != width || cinfo->output_height != height || cinfo->output_components != 4)
    return Fail(error, TDecodeStatus::kFailed, "unexpected output layout");
  if (!image->Allocate(width, height)) return Fail(error, TDecodeStatus::kFailed, "out of memory");
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = image->Row(cinfo->output_scanline);
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const char* fileName, unsigned maxSide, TDecodedImage* image, TDecodeError* error) {
  image->Release();
  std::unique_ptr<TFile, void (*)(TFile*)> file(FileOpen(fileName, kFileReadBinary), FileClose);
  if (file == nullptr) return Fail(error, TDecodeStatus::kCannotOpen, "cannot open the file");
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnJpegError;
  errors.pub.output_message = OnJpegOutput;
  bool ok = ReadJpeg(&cinfo, &errors, file.get(), maxSide, image, error);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}
