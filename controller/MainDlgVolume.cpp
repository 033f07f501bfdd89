// The volume panel: "+", "-", the volume slider and the mute button, the mixer's change
// notifications, and the mute state a recording must give back.
#include "controller/MainDlg.h"
#include "core/ControlIds.h"
#include "platform/DebugOutput.h"
#include "platform/SettingsStore.h"
#include "skin/CHoverButton.h"

#include <QEvent>
#include <QSlider>

#include <functional>

namespace kiroda {
namespace {

constexpr int VolumeSliderTop = 7;

// The volume follows the slider when the slider lets go of the mouse: after a drag of
// the thumb and after a click on the track alike.
class SliderReleaseFilter : public QObject {
public:
    SliderReleaseFilter(QObject* parent, std::function<void()> released)
        : QObject(parent), released(std::move(released)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Queued, so that the slider has taken its release and its last position first.
        if (event->type() == QEvent::MouseButtonRelease) QMetaObject::invokeMethod(this, released, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> released;
};

// A recording that muted the speakers and never ended leaves this for the next start.
const QString mutedBeforeRecordingKey = QStringLiteral("MutedBeforeRecording");

}  // namespace

void MainDlg::ConnectVolumePanel() {
    connect(Button(IDC_VOLUME_UP), &QPushButton::clicked, this, &MainDlg::VolumeStepUp);
    connect(Button(IDC_VOLUME_DOWN), &QPushButton::clicked, this, &MainDlg::VolumeStepDown);
    connect(muteButton, &QPushButton::clicked, this, &MainDlg::ToggleMute);
    volumeSlider->installEventFilter(new SliderReleaseFilter(volumeSlider, [this] { ApplyVolumeSlider(); }));
    // A click on the track moves one step, as a trackbar's page of a fifth of 0..7 does,
    // not Qt's ten steps that would silence the speakers at once.
    volumeSlider->setPageStep(1);
}

void MainDlg::VolumeStepDown() { StepVolume(-1); }
void MainDlg::VolumeStepUp() { StepVolume(+1); }

void MainDlg::StepVolume(int direction) {
    UnmuteUnlessRecording();
    const int position = volumeSlider->value();
    const uint32_t step = parts.mixer.GetVolumeStep();
    if (direction < 0 ? position <= 0 : position >= VolumeSliderTop) return;
    const int target = position + direction;
    parts.mixer.SetMasterVolume(static_cast<int32_t>(static_cast<uint32_t>(target) * step));
    volumeSlider->setValue(target);
    lastVolume = parts.mixer.GetMasterVolume();
}

void MainDlg::ApplyVolumeSlider() {
    UnmuteUnlessRecording();
    const int position = volumeSlider->value();
    parts.mixer.SetMasterVolume(static_cast<int32_t>(static_cast<uint32_t>(position) * parts.mixer.GetVolumeStep()));
}

void MainDlg::UnmuteUnlessRecording() {
    if (activity == ActivityState::Recording || !parts.mixer.Muted()) return;
    parts.mixer.SetMuted(false);
    parts.mixer.amdSetMasterMuteValue(0);
    muteButton->SetLatched(false);
}

void MainDlg::ToggleMute() {
    if (activity == ActivityState::Recording) return;
    parts.mixer.SetMuted(!parts.mixer.Muted());
    parts.mixer.amdSetMasterMuteValue(parts.mixer.Muted() ? 1 : 0);
    muteButton->SetLatched(parts.mixer.Muted());
}

// Volume changes arrive with the volume control's id and are not followed here: the
// slider catches up at the next mute notification. The notification carries the mute and
// the volume the server told with it.
int MainDlg::OnMixerControlChange(uintptr_t mixer, uint32_t control, uint32_t mute, uint32_t volume) {
    if (mixer != parts.mixer.MixerHandle() || control != parts.mixer.MuteControlId()) return 0;
    if (volume != lastVolume) {
        volumeSlider->setValue(parts.mixer.GetVolumeSliderPosition());
        lastVolume = volume;
    }
    parts.mixer.SetMuted(mute != 0);
    muteButton->SetLatched(parts.mixer.Muted());
    if (activity == ActivityState::Recording && !parts.mixer.Muted()) {
        parts.mixer.SetMuted(true);
        parts.mixer.amdSetMasterMuteValue(1);
        muteButton->SetLatched(true);
    }
    return 0;
}

// The sound server remembers a mute across the program's end, so a recording that was
// killed would leave the speakers muted for good: its state before the recording is kept
// in the settings until the recording's mute is given back. The settings' writer has it
// on disk before the mixer's mute request that follows goes out.
void MainDlg::KeepMutedBeforeRecording() {
    SettingsStore::WriteUInt32(mutedBeforeRecordingKey, mutedBeforeRecording ? 1 : 0, [](bool written) {
        if (!written) OutputDebugString(QStringLiteral("the mute before the recording was not kept"));
    });
    mutedBeforeRecordingKept = true;
}

void MainDlg::ForgetMutedBeforeRecording() {
    if (!mutedBeforeRecordingKept) return;
    SettingsStore::Remove(mutedBeforeRecordingKey);
    mutedBeforeRecordingKept = false;
}

// At start-up, before the first mode is entered, which gives the mute back unless it
// was on before the recording.
void MainDlg::TakeMutedBeforeRecording() {
    const std::optional<uint32_t> kept = SettingsStore::ReadUInt32(mutedBeforeRecordingKey);
    if (!kept) return;
    mutedBeforeRecording = *kept != 0;
    mutedBeforeRecordingKept = true;
}

}  // namespace kiroda
