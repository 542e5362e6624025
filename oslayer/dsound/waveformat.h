// Checks of the PCM formats that buffers accept.
#pragma once

#include "oslayer/dsound/dsound.h"

namespace dsound {

// DS_OK for consistent PCM of 1 or 2 channels at a rate DirectSound allows,
// 16 bits (the mixer's sample size; the primary buffer also takes 8 bits,
// since only its rate and channels reach the output); else DSERR_BADFORMAT.
HRESULT CheckPcmFormat(const WAVEFORMATEX& format, bool allow8Bit);

// A PCM format record with its derived fields filled in.
WAVEFORMATEX MakePcmFormat(DWORD rate, WORD channels, WORD bits);

}  // namespace dsound
