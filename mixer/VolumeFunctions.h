#pragma once

#include "mixer/MixerDevice.h"

#include <cstdint>

namespace kiroda {

constexpr uint32_t VolumeReadFailed = 0xFFFFFFFF;
constexpr int VolumeSliderSteps = 7;

// The master volume of the speakers. Each function opens the mixer, does one thing and
// closes it; the control's bounds are cached module-wide (both 0 until a call reaches
// the control).
uint32_t GetMasterVolume();               // VolumeReadFailed on failure
uint32_t SetMasterVolume(int32_t value);  // writes only a value below the maximum; returns the cached maximum
uint32_t GetVolumeStep();                 // cached maximum / 7, the cache refreshed first
int GetVolumeSliderPosition();            // 0..7

// Tests put a scripted mixer in the sound server's place and start as the program
// does, with an empty cache and no connection; an empty factory brings the sound
// server back.
void SetMixerDeviceFactory(MixerDeviceFactory factory);
void ResetVolumeFunctions();

}  // namespace kiroda
