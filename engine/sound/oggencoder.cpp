/*
 * Turns interleaved 16-bit PCM into Ogg Vorbis bytes with libvorbisenc. The three Vorbis headers
 * are flushed onto pages of their own first. The samples are then fed in runs of at most 1024
 * frames, scaled to floats, and every block the analysis yields becomes packets, whose filled
 * pages are appended to the output. A final empty write marks the end of the stream, and the pages
 * still held are flushed. AppendPage copies one page's header and body into the string.
 */
#include "engine/sound/oggencoder.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace {

void AppendPage(const ogg_page& page, std::string* out) {
  out->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

bool EncodeOggVorbis(const int16_t* pcm, size_t frames, int channels, int rate, float quality, uint32_t serial,
                     std::string* out) {
  out->clear();
  // Refused before any library state exists, so these early returns need no cleanup; `out` is
  // cleared first, so a refused call leaves it empty.
  if (channels < 1 || channels > 2 || rate <= 0 || (pcm == nullptr && frames > 0)) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  // A failed setup has only `info` to release, since the later structures are not yet initialized.
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(serial));

  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  // The headers get pages of their own, so the audio starts on a fresh page.
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, out);

  // Takes every block the analysis has ready and lets the bitrate manager turn it into packets;
  // only filled pages are appended, and the rest wait in the stream for the final flush.
  auto drain = [&]() {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(page, out);
      }
    }
  };
  const size_t width = static_cast<size_t>(channels);
  for (size_t at = 0; at < frames;) {
    const int n = static_cast<int>(std::min<size_t>(1024, frames - at));
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; ++i) {
      // Deinterleaves while scaling to about -1..1: sample -32768 becomes -1.0, and 16384 becomes
      // 0.5.
      for (int c = 0; c < channels; ++c) buffer[c][i] = pcm[(at + static_cast<size_t>(i)) * width + c] / 32768.0f;
    }
    vorbis_analysis_wrote(&dsp, n);
    drain();
    at += static_cast<size_t>(n);
  }
  // With zero frames the loop is skipped, and this end marker is the only write.
  vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, out);

  // Released in the reverse order of setup.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}
