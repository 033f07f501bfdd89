/*
 * Reads and writes the default sink's volume through a connection shared by the devices opened
 * here. The calls build on each other: Open borrows the connection, FindSpeakersLine stores the
 * sink's name, and FindVolumeControl takes the snapshot of the sink that ReadVolume and
 * WriteVolume work from.
 */
#include "mixer/PulseMixerDevice.h"

#include <algorithm>

namespace kiroda {
namespace {

std::unique_ptr<PulseClient>& SharedConnection() {
    static std::unique_ptr<PulseClient> connection;
    return connection;
}

}  // namespace

// Rounds to nearest, in 64 bits because the product outgrows 32. Together with ToSinkVolume each
// value 0..65535 survives the round trip: 32768 becomes sink volume 32769, which reads back as
// 32768.
uint32_t PulseMixerDevice::ToMixerValue(pa_volume_t volume) {
    const uint64_t value = (uint64_t(volume) * Maximum + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<uint32_t>(std::min<uint64_t>(value, Maximum));
}

pa_volume_t PulseMixerDevice::ToSinkVolume(uint32_t value) {
    const uint64_t clamped = std::min<uint64_t>(value, Maximum);
    return static_cast<pa_volume_t>((clamped * PA_VOLUME_NORM + Maximum / 2) / Maximum);
}

bool PulseMixerDevice::Open() {
    std::unique_ptr<PulseClient>& shared = SharedConnection();
    if (!shared || !shared->IsReady()) {
        shared = std::make_unique<PulseClient>();
        if (!shared->Connect()) {
            shared.reset();
            return false;
        }
    }
    // Borrowed, not owned: the pointer must not be used once the shared connection has been closed
    // or replaced.
    client = shared.get();
    return true;
}

void PulseMixerDevice::CloseSharedConnection() { SharedConnection().reset(); }

bool PulseMixerDevice::FindSpeakersLine() {
    const std::optional<PulseServerInfo> server = client->GetServerInfo();
    if (!server || server->defaultSinkName.isEmpty()) return false;
    sinkName = server->defaultSinkName;
    return true;
}

bool PulseMixerDevice::FindVolumeControl(VolumeBounds& bounds) {
    sink = client->GetSinkInfo(sinkName);
    if (!sink || !pa_cvolume_valid(&sink->volume)) return false;
    bounds = {0, Maximum};
    return true;
}

bool PulseMixerDevice::ReadVolume(uint32_t& value) {
    if (!sink) return false;
    value = ToMixerValue(pa_cvolume_max(&sink->volume));
    return true;
}

bool PulseMixerDevice::WriteVolume(uint32_t value) {
    if (!sink) return false;
    pa_cvolume volume = sink->volume;
    // Scaling sets the loudest channel to the new volume and the others in proportion: 40000/20000
    // scaled to 20000 gives 20000/10000.
    pa_cvolume_scale(&volume, ToSinkVolume(value));
    return client->SetSinkVolume(sinkName, volume);
}

}  // namespace kiroda
