/*
 * Reads and writes the speakers' volume through a mixer device made afresh for each use, and turns
 * the volume into a slider position. The bounds found on the way stay cached between calls, so a
 * call that cannot reach the control works with the last known ones.
 */
#include "mixer/VolumeFunctions.h"

#include "mixer/PulseMixerDevice.h"
#include "platform/DebugOutput.h"
#include "platform/PulseClient.h"

namespace kiroda {
namespace {

// UI thread only, like the functions.
VolumeBounds cachedBounds;

MixerDeviceFactory& Factory() {
    static MixerDeviceFactory factory;
    return factory;
}

std::unique_ptr<MixerDevice> OpenMixer() {
    std::unique_ptr<MixerDevice> device =
        Factory() ? Factory()() : std::unique_ptr<MixerDevice>(std::make_unique<PulseMixerDevice>());
    if (!device || !device->Open()) {
        OutputDebugString(QStringLiteral("mixerOpen() failed"));
        return nullptr;
    }
    return device;
}

bool FindVolumeControl(MixerDevice& device, VolumeBounds& bounds) {
    if (!device.FindSpeakersLine()) {
        OutputDebugString(QStringLiteral("mixerGetLineInfo() failed"));
        return false;
    }
    if (!device.FindVolumeControl(bounds)) {
        OutputDebugString(QStringLiteral("mixerGetLineControls() failed"));
        return false;
    }
    return true;
}

// Opens the mixer and refreshes the cache; the mixer, still open, when that worked.
std::unique_ptr<MixerDevice> OpenAndRefreshBounds() {
    std::unique_ptr<MixerDevice> device = OpenMixer();
    VolumeBounds bounds;
    if (!device || !FindVolumeControl(*device, bounds)) return nullptr;
    // Written only once the control was found; a failure leaves the earlier bounds in place.
    cachedBounds = bounds;
    return device;
}

}  // namespace

uint32_t GetMasterVolume() {
    std::unique_ptr<MixerDevice> device = OpenMixer();
    VolumeBounds bounds;
    if (!device || !FindVolumeControl(*device, bounds)) return VolumeReadFailed;
    uint32_t value = 0;
    if (!device->ReadVolume(value)) {
        OutputDebugString(QStringLiteral("mixerGetControlDetails() failed"));
        return VolumeReadFailed;
    }
    return value;
}

uint32_t SetMasterVolume(int32_t value) {
    std::unique_ptr<MixerDevice> device = OpenAndRefreshBounds();
    // The maximum itself is never written; a failed write is not reported.
    if (device && value < static_cast<int32_t>(cachedBounds.maximum)) device->WriteVolume(static_cast<uint32_t>(value));
    return cachedBounds.maximum;
}

// With a maximum of 65535 the step is 65535 / 7 = 9362, the remainder dropped; with nothing cached
// yet it is 0.
uint32_t GetVolumeStep() {
    OpenAndRefreshBounds();
    return cachedBounds.maximum / VolumeSliderSteps;
}

int GetVolumeSliderPosition() {
    const uint32_t current = GetMasterVolume();
    // This call refreshes the cache, so the maximum is read after it.
    const uint32_t step = GetVolumeStep();
    const uint32_t maximum = cachedBounds.maximum;
    if (current <= 1) return 0;
    // With a step of 9362, a volume of 30000 lies above 3 * 9362 = 28086 and not above 4 * 9362 =
    // 37448, so the position is 4.
    for (uint32_t k = 1; k < VolumeSliderSteps; ++k)
        if (current <= k * step) return static_cast<int>(k);
    // The top position is tested against the maximum, because 7 * 9362 = 65534 would miss 65535.
    // VolumeReadFailed lies above the maximum and ends as 0.
    if (current <= maximum) return VolumeSliderSteps;
    return 0;
}

void SetMixerDeviceFactory(MixerDeviceFactory factory) { Factory() = std::move(factory); }

// The factory stays as it was set.
void ResetVolumeFunctions() {
    cachedBounds = {};
    PulseMixerDevice::CloseSharedConnection();
    PulseClient::Shared().Disconnect();
}

}  // namespace kiroda
