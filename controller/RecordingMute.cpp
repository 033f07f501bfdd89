#include "controller/RecordingMute.h"

#include "platform/DebugOutput.h"
#include "platform/SettingsStore.h"

#include <QString>

#include <optional>

namespace kiroda {
namespace {

// A recording that muted the speakers and never ended leaves this for the next start.
const QString mutedBeforeRecordingKey = QStringLiteral("MutedBeforeRecording");

}  // namespace

void RecordingMute::TakeStateKeptByEarlierRun() {
    const std::optional<uint32_t> stored = SettingsStore::ReadUInt32(mutedBeforeRecordingKey);
    if (!stored) return;
    mutedBefore = *stored != 0;
    kept = true;
}

void RecordingMute::MuteForRecording() {
    mutedBefore = mixer.Muted();
    Keep();
    if (!mutedBefore) mixer.MuteOn();
}

void RecordingMute::UnmuteForStopUnlessMutedBefore() {
    if (!mutedBefore) mixer.MuteOff();
}

void RecordingMute::GiveBackAfterRecording() {
    if (!mutedBefore && mixer.Muted()) mixer.MuteOff();
    Forget();
}

void RecordingMute::GiveBackUnlessMutedBefore() {
    Forget();
    if (mutedBefore || !mixer.Muted()) return;
    mixer.amdSetMasterMuteValue(0);
    mixer.SetMuted(false);
    showMuted(false);
}

void RecordingMute::LiftForVolumeChangeUnlessRecording(bool recording) {
    if (recording || !mixer.Muted()) return;
    mixer.SetMuted(false);
    mixer.amdSetMasterMuteValue(0);
    showMuted(false);
}

// The settings' writer has the value on disk before the mixer's mute request that
// follows goes out.
void RecordingMute::Keep() {
    SettingsStore::WriteUInt32(mutedBeforeRecordingKey, mutedBefore ? 1 : 0, [](bool written) {
        if (!written) OutputDebugString(QStringLiteral("the mute before the recording was not kept"));
    });
    kept = true;
}

void RecordingMute::Forget() {
    if (!kept) return;
    SettingsStore::Remove(mutedBeforeRecordingKey);
    kept = false;
}

}  // namespace kiroda
