#include "mixer/MixerControl.h"

#include "core/Events.h"
#include "mixer/DefaultSinkWatch.h"
#include "mixer/PulseMixerDevice.h"
#include "mixer/VolumeFunctions.h"
#include "platform/DebugOutput.h"
#include "skin/CHoverButton.h"

#include <QCoreApplication>

#include <algorithm>

namespace kiroda {

MixerControl::MixerControl() {
    listener = DefaultSinkWatch::Shared().Listen([this](const PulseSinkInfo& sink) { OnSink(sink); });
}

MixerControl::~MixerControl() {
    // No answer reaches this mixer from here on; what is queued goes with the relay.
    DefaultSinkWatch::Shared().Unlisten(listener);
}

bool MixerControl::amdInitialize(QObject* notify) {
    deviceCount = 0;
    open = false;
    {
        std::lock_guard guard(watchedMutex);
        watched = {};
    }
    capabilities = {};
    lineName.clear();
    controlName.clear();
    muteControlId = 0;
    notifyTarget = notify;

    DefaultSinkWatch& speakers = DefaultSinkWatch::Shared();
    // No sound server, or none that answers in time, is a machine without a mixer for
    // now; speakers that become known later open it then.
    if (!speakers.Open()) {
        std::lock_guard guard(watchedMutex);
        watched.late = true;
        return true;
    }
    deviceCount = 1;
    open = true;
    if (const std::optional<PulseServerInfo> server = speakers.Server())
        capabilities = {server->serverName, server->serverVersion};
    return true;
}

bool MixerControl::amdGetMasterMuteControl() {
    if (!open) return false;
    const std::optional<PulseSinkInfo> sink = DefaultSinkWatch::Shared().Sink();
    if (!sink) return false;
    Adopt(*sink);
    std::lock_guard guard(watchedMutex);
    watched = {sink->index, sink->mute, sink->volume, false};
    return true;
}

void MixerControl::Adopt(const PulseSinkInfo& sink) {
    open = true;
    deviceCount = std::max(deviceCount, 1u);
    sinkName = sink.name;
    lineName = sink.description;
    controlName = QStringLiteral("Mute");
    muteControlId = MuteControlIdOf(sink.index);
}

bool MixerControl::amdGetMasterMuteValue(uint32_t& value) {
    if (!open) return false;
    const std::optional<PulseSinkInfo> sink = DefaultSinkWatch::Shared().Sink();
    if (!sink || sink->name != sinkName) return false;
    value = sink->mute ? 1 : 0;
    return true;
}

// Sent without waiting for the answer, so that no click and no Record waits for the
// server: it carries out a connection's requests in order, and the sink's change
// notification brings the window up to date. True when the request went out.
bool MixerControl::amdSetMasterMuteValue(uint32_t value) {
    if (!open) return false;
    return DefaultSinkWatch::Shared().SetMute(sinkName, value != 0, [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { OutputDebugString(QStringLiteral("Mute amdSetMasterMuteValue fail")); },
            Qt::QueuedConnection);
    });
}

bool MixerControl::InitMute(QWidget* button, QObject* notify) {
    muteButton = qobject_cast<CHoverButton*>(button);
    if (!amdInitialize(notify)) {
        OutputDebugString(QStringLiteral("Mute amdInitialize fail"));
        return false;
    }
    if (!amdGetMasterMuteControl()) {
        OutputDebugString(QStringLiteral("Mute amdGetMasterMuteControl fail"));
        return false;
    }
    uint32_t value = 0;
    if (!amdGetMasterMuteValue(value)) {
        OutputDebugString(QStringLiteral("Mute amdGetMasterMuteValue fail"));
        return false;
    }
    muted = value != 0;
    ShowMute();
    return true;
}

void MixerControl::MuteOn() {
    if (muted) return;
    muted = true;
    amdSetMasterMuteValue(1);
    ShowMute();
}

void MixerControl::MuteOff() {
    if (!muted) return;
    muted = false;
    amdSetMasterMuteValue(0);
    ShowMute();
}

void MixerControl::ShowMute() {
    if (muteButton) muteButton->SetLatched(muted);
}

uint32_t MixerControl::GetMasterVolume() { return kiroda::GetMasterVolume(); }
uint32_t MixerControl::SetMasterVolume(int32_t value) { return kiroda::SetMasterVolume(value); }
uint32_t MixerControl::GetVolumeStep() { return kiroda::GetVolumeStep(); }
int MixerControl::GetVolumeSliderPosition() { return kiroda::GetVolumeSliderPosition(); }

// Loop thread: what the server told of the speakers. What changed since it last told
// becomes one notification; speakers that were not known in time at start-up open the
// mixer now and tell their mute.
void MixerControl::OnSink(const PulseSinkInfo& sink) {
    std::lock_guard guard(watchedMutex);
    const bool late = watched.late;
    if (!late && (watched.index == PA_INVALID_INDEX || sink.index != watched.index)) return;
    const bool muteChanged = late || sink.mute != watched.mute;
    const bool volumeChanged = !pa_cvolume_equal(&sink.volume, &watched.volume);
    watched = {sink.index, sink.mute, sink.volume, false};
    if (!muteChanged && !volumeChanged) return;
    const uint32_t control = muteChanged ? MuteControlIdOf(sink.index) : VolumeControlIdOf(sink.index);
    QMetaObject::invokeMethod(
        &relay,
        [this, sink, late, control] {
            if (late) Adopt(sink);
            if (notifyTarget)
                QCoreApplication::postEvent(
                    notifyTarget,
                    new MixerControlChangeEvent(MixerHandle(), control, sink.mute ? 1 : 0,
                                                PulseMixerDevice::ToMixerValue(pa_cvolume_max(&sink.volume))));
        },
        Qt::QueuedConnection);
}

}  // namespace kiroda
