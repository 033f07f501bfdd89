/*
 * Turns the state of a sound server source into the controls a sheet shows, and the sheet's
 * changes back into server settings. Controls reads the state, keeps it in last and describes it;
 * Set interprets its id and value against that same state, so Controls has to succeed before Set
 * can. A volume control's id is its channel index, while mute and port have fixed ids. Server
 * changes arrive on libpulse's thread and are queued to the UI thread, where NotifyChanged runs.
 */
#include "audio/MicrophoneControls.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace kiroda {
namespace {

// Volumes above normal show as 100: with PA_VOLUME_NORM at 65536, 32768 gives 50 and 98304 gives
// 100, not 150.
int Percent(pa_volume_t volume) {
    const double percent = std::round(double(volume) * 100.0 / PA_VOLUME_NORM);
    return static_cast<int>(std::min(percent, 100.0));
}

// Rounding keeps a slider where it was put: 33 becomes 21627, which Percent turns back into 33.
pa_volume_t VolumeOf(int percent) {
    return static_cast<pa_volume_t>(std::lround(double(std::clamp(percent, 0, 100)) * PA_VOLUME_NORM / 100.0));
}

}  // namespace

std::vector<DeviceControl> MicrophoneControls::Describe(const SourceState& state) {
    std::vector<DeviceControl> controls;
    const bool mono = state.volumes.size() == 1;
    for (size_t c = 0; c < state.volumes.size(); ++c) {
        DeviceControl volume;
        volume.id = static_cast<uint32_t>(c);
        volume.name = mono || c >= state.channelNames.size()
                          ? QCoreApplication::translate("MicrophoneControls", "Volume")
                          : QCoreApplication::translate("MicrophoneControls", "Volume (%1)")
                                .arg(QString::fromStdString(state.channelNames[c]));
        volume.maximum = 100;
        volume.hasDefault = true;
        volume.defaultValue = 100;
        volume.value = Percent(state.volumes[c]);
        controls.push_back(std::move(volume));
    }
    DeviceControl mute;
    mute.id = MuteId;
    mute.name = QCoreApplication::translate("MicrophoneControls", "Mute");
    mute.kind = ControlKind::CheckBox;
    mute.maximum = 1;
    mute.hasDefault = true;
    mute.value = state.mute ? 1 : 0;
    controls.push_back(std::move(mute));
    if (!state.ports.empty()) {
        DeviceControl port;
        port.id = PortId;
        port.name = QCoreApplication::translate("MicrophoneControls", "Input");
        port.kind = ControlKind::List;
        port.maximum = static_cast<int>(state.ports.size()) - 1;
        for (size_t p = 0; p < state.ports.size(); ++p) {
            QString label = QString::fromStdString(state.ports[p].description);
            if (!state.ports[p].available) label += QCoreApplication::translate("MicrophoneControls", " (unplugged)");
            port.choices.push_back({static_cast<int>(p), label});
        }
        port.value = state.activePort;
        // A single port is still shown, but greyed, as there is nothing to choose.
        port.enabled = state.ports.size() > 1;
        controls.push_back(std::move(port));
    }
    return controls;
}

MicrophoneControls::MicrophoneControls(const std::string& source)
    : settings(std::make_unique<PulseSourceSettings>(source, [this] { OnServerChange(); })) {}

// The callback held by settings uses uiThread and changePending, so the subscription must end
// while both still exist.
MicrophoneControls::~MicrophoneControls() { settings.reset(); }

void MicrophoneControls::OnServerChange() {
    // On libpulse's thread: one refresh at a time is enough, however many events come.
    if (changePending.exchange(true)) return;
    QMetaObject::invokeMethod(
        &uiThread,
        [this] {
            // Cleared before the refresh, so a change that arrives during it queues another one
            // instead of being lost.
            changePending = false;
            NotifyChanged();
        },
        Qt::QueuedConnection);
}

std::vector<DeviceControl> MicrophoneControls::Controls() {
    // A failed read empties last as well, and Set then refuses until a later read succeeds.
    last = settings->Read();
    return last ? Describe(*last) : std::vector<DeviceControl>{};
}

bool MicrophoneControls::Set(uint32_t id, int value) {
    if (!last) return false;
    if (id == MuteId) return settings->SetMute(value != 0);
    if (id == PortId) {
        if (value < 0 || value >= static_cast<int>(last->ports.size())) return false;
        return settings->SetPort(last->ports[value].name);
    }
    if (id >= last->volumes.size()) return false;
    // The server takes all channels at once. The others go back as raw values from the last read,
    // so one at 150 % is not cut to 100 by moving its neighbour's slider.
    std::vector<pa_volume_t> volumes = last->volumes;
    volumes[id] = VolumeOf(value);
    return settings->SetVolumes(volumes);
}

}  // namespace kiroda
