// The sound device as the machine offers it, for the headless backend (tests
// and automation set it through that backend; production never does):
// whether there is a device, failures of the calls, and lost buffers. The
// defaults describe a machine with a working device.
#pragma once

#include "oslayer/dsound/dsound.h"

namespace dsound {

// A failure knob that is not DS_OK is the result its call answers.
struct Knobs {
  bool noDevice = false;
  HRESULT failDirectSoundCreate = DS_OK;
  HRESULT failSetCooperativeLevel = DS_OK;
  HRESULT failCreatePrimaryBuffer = DS_OK;
  HRESULT failCreateSecondaryBuffer = DS_OK;
  HRESULT failSetFormat = DS_OK;
  HRESULT failQueryNotify = DS_OK;
};
Knobs& GetKnobs();
void ResetKnobs();

// Loses every live buffer, as when another program takes the device: they
// stop, their contents are gone, GetStatus reports DSBSTATUS_BUFFERLOST and
// Lock and Play answer DSERR_BUFFERLOST until Restore.
void LoseAllBuffers();

}  // namespace dsound
