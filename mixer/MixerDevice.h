#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kiroda {

struct VolumeBounds {
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};

// The speakers' volume control as the volume functions reach it: each use opens the
// mixer, finds the speakers line and its volume control, reads or writes one value for
// all channels and closes the mixer again when it goes.
class MixerDevice {
public:
    virtual ~MixerDevice() = default;
    virtual bool Open() = 0;
    virtual bool FindSpeakersLine() = 0;
    virtual bool FindVolumeControl(VolumeBounds& bounds) = 0;
    virtual bool ReadVolume(uint32_t& value) = 0;
    virtual bool WriteVolume(uint32_t value) = 0;
};

using MixerDeviceFactory = std::function<std::unique_ptr<MixerDevice>()>;

}  // namespace kiroda
