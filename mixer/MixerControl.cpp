#include "mixer/MixerControl.h"

#include "core/Events.h"
#include "mixer/VolumeFunctions.h"
#include "platform/DebugOutput.h"
#include "skin/CHoverButton.h"

#include <QCoreApplication>

namespace kiroda {

MixerControl::~MixerControl() {
    // The connection's thread ends here, before the state its callbacks use.
    mixer.reset();
}

bool MixerControl::amdInitialize(QObject* notify) {
    deviceCount = 0;
    mixer.reset();
    {
        std::lock_guard guard(watchedMutex);
        watched = {};
    }
    capabilities = {};
    lineName.clear();
    controlName.clear();
    muteControlId = 0;
    notifyTarget = notify;

    auto client = std::make_unique<PulseClient>();
    // No sound server is a machine without a mixer, not a failure.
    if (client->Connect()) deviceCount = client->CountSinks().value_or(0);
    if (deviceCount == 0) return true;

    const bool watching = client->Subscribe(
        PA_SUBSCRIPTION_MASK_SINK,
        [this](pa_context* context, pa_subscription_event_type_t type, uint32_t index) { OnSinkEvent(context, type, index); });
    if (!watching) return false;
    mixer = std::move(client);
    const std::optional<PulseServerInfo> server = mixer->GetServerInfo();
    if (!server) return false;
    capabilities = {server->serverName, server->serverVersion};
    return true;
}

bool MixerControl::amdGetMasterMuteControl() {
    if (!mixer) return false;
    const std::optional<PulseServerInfo> server = mixer->GetServerInfo();
    if (!server || server->defaultSinkName.isEmpty()) return false;
    const std::optional<PulseSinkInfo> sink = mixer->GetSinkInfo(server->defaultSinkName);
    if (!sink) return false;
    sinkName = sink->name;
    lineName = sink->description;
    controlName = QStringLiteral("Mute");
    muteControlId = MuteControlIdOf(sink->index);
    std::lock_guard guard(watchedMutex);
    watched = {mixer.get(), sink->index, sink->mute, sink->volume};
    return true;
}

bool MixerControl::amdGetMasterMuteValue(uint32_t& value) {
    if (!mixer) return false;
    const std::optional<PulseSinkInfo> sink = mixer->GetSinkInfo(sinkName);
    if (!sink) return false;
    value = sink->mute ? 1 : 0;
    return true;
}

// Sent without waiting for the answer, so that no click and no Record waits for the
// server: it carries out a connection's requests in order, so a later read on this
// connection already sees the new state, and the sink's change notification brings the
// window up to date. True when the request went out; a refusal reaches the debug trace.
bool MixerControl::amdSetMasterMuteValue(uint32_t value) {
    if (!mixer || sinkName.isEmpty()) return false;
    const QByteArray name = sinkName.toUtf8();
    return mixer->Call([&](pa_context* context, PulseClient::Request& request) {
        pa_operation* operation = pa_context_set_sink_mute_by_name(context, name.constData(), value != 0 ? 1 : 0,
                                                                   &MixerControl::OnMuteSet, this);
        // Done once it is sent: the answer comes to OnMuteSet, after Call has returned.
        request.Finish(operation != nullptr);
        return operation;
    });
}

// Loop thread: the server's answer to a mute request.
void MixerControl::OnMuteSet(pa_context*, int success, void* data) {
    if (success != 0) return;
    auto* self = static_cast<MixerControl*>(data);
    std::lock_guard guard(self->watchedMutex);
    if (self->watched.client)
        self->watched.client->Post([] { OutputDebugString(QStringLiteral("Mute amdSetMasterMuteValue fail")); });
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

// Loop thread: a sink changed; only the watched one is read again.
void MixerControl::OnSinkEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index) {
    {
        std::lock_guard guard(watchedMutex);
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE || !watched.client ||
            index != watched.index)
            return;
    }
    // The answer comes later on this thread; the operation itself is not needed.
    PulseOperation(pa_context_get_sink_info_by_index(context, index, &MixerControl::OnSinkInfo, this));
}

// Loop thread: what changed since the last look becomes one notification per control.
void MixerControl::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* self = static_cast<MixerControl*>(data);
    std::lock_guard guard(self->watchedMutex);
    if (eol != 0 || !info || info->index != self->watched.index) return;
    const bool muteChanged = (info->mute != 0) != self->watched.mute;
    const bool volumeChanged = !pa_cvolume_equal(&info->volume, &self->watched.volume);
    self->watched.mute = info->mute != 0;
    self->watched.volume = info->volume;
    if (muteChanged) self->Notify(MuteControlIdOf(info->index));
    if (volumeChanged) self->Notify(VolumeControlIdOf(info->index));
}

void MixerControl::Notify(uint32_t control) const {
    const uintptr_t handle = reinterpret_cast<uintptr_t>(watched.client);
    watched.client->Post([this, handle, control] {
        if (notifyTarget) QCoreApplication::postEvent(notifyTarget, new MixerControlChangeEvent(handle, control));
    });
}

}  // namespace kiroda
