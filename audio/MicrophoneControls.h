#pragma once

#include "audio/PulseSourceSettings.h"
#include "media/DeviceControls.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace kiroda {

// A microphone's settings on the sound server: a volume slider per channel (0 to 100 %
// of the source's normal volume), mute and, where the source has a choice of inputs,
// its port. Changes made elsewhere (another mixer, pactl) reach the sheet.
class MicrophoneControls : public DeviceControls {
public:
    static constexpr uint32_t MuteId = 1000;
    static constexpr uint32_t PortId = 1001;

    // The sheet's view of a state of the source.
    static std::vector<DeviceControl> Describe(const SourceState& state);

    explicit MicrophoneControls(const std::string& source);
    ~MicrophoneControls() override;
    std::vector<DeviceControl> Controls() override;
    bool Set(uint32_t id, int value) override;

private:
    void OnServerChange();

    QObject uiThread;  // server changes are handed to the UI thread through it
    std::atomic<bool> changePending{false};
    std::optional<SourceState> last;
    std::unique_ptr<PulseSourceSettings> settings;  // goes first, with libpulse's thread
};

}  // namespace kiroda
