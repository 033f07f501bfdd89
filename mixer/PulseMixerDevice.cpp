/*
 * Works on a copy of the sink that FindSpeakersLine takes, so Open and FindSpeakersLine come first
 * and a later read on the same object does not show its own write.
 */
#include "mixer/PulseMixerDevice.h"

#include "mixer/DefaultSinkWatch.h"

#include <algorithm>

namespace kiroda {
uint32_t PulseMixerDevice::ToMixerValue(pa_volume_t volume) {
    // The added half rounds to nearest, and 64 bits keep the product from overflowing: 32768 gives
    // 32768 here, and ToSinkVolume turns that into 32769, which reads as 32768 again.
    const uint64_t value = (uint64_t(volume) * Maximum + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<uint32_t>(std::min<uint64_t>(value, Maximum));
}

pa_volume_t PulseMixerDevice::ToSinkVolume(uint32_t value) {
    const uint64_t clamped = std::min<uint64_t>(value, Maximum);
    return static_cast<pa_volume_t>((clamped * PA_VOLUME_NORM + Maximum / 2) / Maximum);
}

bool PulseMixerDevice::Open() { return DefaultSinkWatch::Shared().Open(); }

void PulseMixerDevice::CloseSharedConnection() { DefaultSinkWatch::Shared().Forget(); }

bool PulseMixerDevice::FindSpeakersLine() {
    sink = DefaultSinkWatch::Shared().Sink();
    return sink && !sink->name.isEmpty();
}

bool PulseMixerDevice::FindVolumeControl(VolumeBounds& bounds) {
    if (!sink || !pa_cvolume_valid(&sink->volume)) return false;
    bounds = {0, Maximum};
    return true;
}

bool PulseMixerDevice::ReadVolume(uint32_t& value) {
    if (!sink) return false;
    value = ToMixerValue(pa_cvolume_max(&sink->volume));
    return true;
}

// Sent without waiting: the volume counts at once for the next read.
bool PulseMixerDevice::WriteVolume(uint32_t value) {
    if (!sink) return false;
    pa_cvolume volume = sink->volume;
    // Scaling sets the loudest channel to the new volume and the others in proportion.
    pa_cvolume_scale(&volume, ToSinkVolume(value));
    return DefaultSinkWatch::Shared().SetVolume(volume);
}

}  // namespace kiroda
