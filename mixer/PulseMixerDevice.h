#pragma once

#include "mixer/MixerDevice.h"
#include "platform/PulseClient.h"

#include <pulse/volume.h>

#include <optional>

namespace kiroda {

// The sound server's default sink as the mixer: its volume is one value 0..65535 for
// all channels, mapped linearly onto 0..100 % (PA_VOLUME_NORM). A louder sink reads as
// the maximum; a write keeps the balance between the channels. Every opening answers
// from the default sink as the process's connection last heard of it, so a volume step
// costs the server one request, sent without waiting.
class PulseMixerDevice : public MixerDevice {
public:
    static constexpr uint32_t Maximum = 65535;
    static uint32_t ToMixerValue(pa_volume_t volume);
    static pa_volume_t ToSinkVolume(uint32_t value);

    bool Open() override;
    bool FindSpeakersLine() override;
    bool FindVolumeControl(VolumeBounds& bounds) override;
    bool ReadVolume(uint32_t& value) override;
    bool WriteVolume(uint32_t value) override;

    // The next opening asks the server afresh.
    static void CloseSharedConnection();

private:
    std::optional<PulseSinkInfo> sink;
};

}  // namespace kiroda
