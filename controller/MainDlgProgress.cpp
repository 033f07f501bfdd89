// Playback progress: the position timer, seeking with the slider, end of stream.
#include "controller/MainDlg.h"
#include "platform/MessageBox.h"
#include "skin/CHoverButton.h"

#include <QSlider>
#include <QTimerEvent>

#include <algorithm>

namespace kiroda {

// Started again, it only begins its period anew: the one place the timer is set.
void MainDlg::StartPositionTimer() {
    if (positionTimerId) killTimer(positionTimerId);
    positionTimerId = startTimer(PositionTimer100PeriodMs);
}

void MainDlg::timerEvent(QTimerEvent* event) {
    OnPositionTimer(event->timerId());
    QDialog::timerEvent(event);
}

void MainDlg::OnPositionTimer(int timerId) {
    if (timerId != positionTimerId) return;
    IPlayer* player = ModePlayer();
    if (!player || player->Paused()) return;
    double position = 0.0;
    double duration = 1.0;
    player->GetPositionSeconds(position);
    player->GetDurationSeconds(duration);
    if (duration <= 0.0) return;
    // A failed duration query can put the value past the end; the slider shows its maximum.
    const int value = static_cast<int>(std::clamp(position * 1000 / duration, 0.0, 1000.0));
    if (value != positionSlider->value()) positionSlider->setValue(value);
}

void MainDlg::OnPositionScroll() {
    IPlayer* player = ModePlayer();
    if (!player) return;
    double duration = 1.0;
    player->GetDurationSeconds(duration);
    player->SeekToSeconds(positionSlider->sliderPosition() * duration / 1000);
}

int MainDlg::OnGraphNotify() {
    IPlayer* player = ModePlayer();
    // A notification still queued after the graph was released, or from the other
    // player before a mode change, finds no graph and is ignored.
    if (!player || !player->HasGraph()) return 0;
    switch (player->HandleGraphEvents()) {
    case GraphOutcome::Ended:
        activity = ActivityState::Ended;
        SelectPlayButton(false);
        break;
    case GraphOutcome::OpenFailed: AbandonPlayback(*player); break;
    case GraphOutcome::None:
    case GraphOutcome::Opened: break;
    }
    return 0;
}

// The player opened the file without waiting and then found it cannot be played: as a
// BeginPlayback that failed, and the user is told. A video mode's live view comes back,
// as after any end of playback; a sound mode keeps the state it had before.
void MainDlg::AbandonPlayback(IPlayer& player) {
    if (IsVideoMode(*mode)) {
        EndPlayback(true);
        activity = ActivityState::Idle;
    } else {
        player.ReleaseGraph();
        activity = activityBeforePlayback;
        SelectPlayButton(activity == ActivityState::Playing);
    }
    ShowMessage(this, PlayerFailText());
}

}  // namespace kiroda
