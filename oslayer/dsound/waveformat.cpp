/*
 * Checks PCM formats against the rules buffers need, and builds PCM records whose derived fields
 * are consistent.
 */
#include "oslayer/dsound/waveformat.h"

namespace dsound {

HRESULT CheckPcmFormat(const WAVEFORMATEX& format, bool allow8Bit) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
  if (format.nChannels != 1 && format.nChannels != 2) return DSERR_BADFORMAT;
  if (format.wBitsPerSample != 16 && !(allow8Bit && format.wBitsPerSample == 8)) return DSERR_BADFORMAT;
  if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX) return DSERR_BADFORMAT;
  // For 16-bit stereo this is 2 * 2 = 4 bytes per frame, and at 44100 Hz the average rate must be
  // 176400.
  const DWORD blockAlign = format.nChannels * (format.wBitsPerSample / 8u);
  if (format.nBlockAlign != blockAlign) return DSERR_BADFORMAT;
  if (format.nAvgBytesPerSec != format.nSamplesPerSec * blockAlign) return DSERR_BADFORMAT;
  return DS_OK;
}

// Fills nBlockAlign and nAvgBytesPerSec from the arguments, so the result passes CheckPcmFormat
// whenever the rate, channels and bits do.
WAVEFORMATEX MakePcmFormat(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<WORD>(channels * (bits / 8));
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  format.cbSize = 0;
  return format;
}

}  // namespace dsound
