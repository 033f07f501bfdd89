// The volume panel: "+", "-", the volume slider and the mute button, and the mixer's
// change notifications. The mute a recording holds is RecordingMute's.
#include "controller/MainDlg.h"
#include "core/ControlIds.h"
#include "skin/CHoverButton.h"

#include <QSlider>

namespace kiroda {
namespace {

constexpr int VolumeSliderTop = 7;

}  // namespace

void MainDlg::ConnectVolumePanel() {
    connect(Button(IDC_VOLUME_UP), &QPushButton::clicked, this, &MainDlg::VolumeStepUp);
    connect(Button(IDC_VOLUME_DOWN), &QPushButton::clicked, this, &MainDlg::VolumeStepDown);
    connect(muteButton, &QPushButton::clicked, this, &MainDlg::ToggleMute);
    // The volume follows the slider when the user has chosen its place: let go of the
    // mouse, pressed a key or set it through a screen reader.
    connect(volumeSlider, &CMySliderControl::ValueChosen, this, &MainDlg::ApplyVolumeSlider);
    // A click on the track moves one step, as a trackbar's page of a fifth of 0..7 does,
    // not Qt's ten steps that would silence the speakers at once.
    volumeSlider->setPageStep(1);
}

void MainDlg::VolumeStepDown() { StepVolume(-1); }
void MainDlg::VolumeStepUp() { StepVolume(+1); }

void MainDlg::StepVolume(int direction) {
    recordingMute.LiftForVolumeChangeUnlessRecording(activity == ActivityState::Recording);
    const int position = volumeSlider->value();
    const uint32_t step = parts.mixer.GetVolumeStep();
    if (direction < 0 ? position <= 0 : position >= VolumeSliderTop) return;
    const int target = position + direction;
    parts.mixer.SetMasterVolume(static_cast<int32_t>(static_cast<uint32_t>(target) * step));
    volumeSlider->setValue(target);
    lastVolume = parts.mixer.GetMasterVolume();
}

void MainDlg::ApplyVolumeSlider() {
    recordingMute.LiftForVolumeChangeUnlessRecording(activity == ActivityState::Recording);
    const int position = volumeSlider->value();
    parts.mixer.SetMasterVolume(static_cast<int32_t>(static_cast<uint32_t>(position) * parts.mixer.GetVolumeStep()));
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

}  // namespace kiroda
