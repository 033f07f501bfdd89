// The mode and transport controller: every command in every activity.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "skin/CHoverButton.h"

#include <QDir>
#include <QLabel>
#include <QSlider>

#include <chrono>
#include <system_error>
#include <utility>

namespace kiroda {
namespace {

// A file that has ended counts as playback too, so Stop, Record or a change of mode still goes
// through EndPlayback and releases the player.
bool IsPlaybackActivity(ActivityState a) {
    return a == ActivityState::Playing || a == ActivityState::Ended || a == ActivityState::Paused;
}

}  // namespace

void MainDlg::SelectMode(RecordingMode m) {
    const Command command(*this);
    // mode is an optional: before the first mode is entered the comparison is false and any mode
    // gets in. Choosing the current mode again leaves a running recording or playback alone.
    if (command.Refused() || mode == m) return;
    EnterMode(m);
    parts.recordingList.ReloadRecordingList(m);
    parts.recordingList.SelectFirstRecording();
}

// Selects the mode's button, stops everything of the old mode and starts the new live view.
void MainDlg::EnterMode(RecordingMode m) {
    afterClose = nullptr;
    listAfterClose = false;
    for (CHoverButton* button : modeButtons) button->SetLatched(false);
    modeButtons[ModeIndex(m)]->SetLatched(true);
    if (IsAudioMode(m))
        ShowAudioLayout();
    else
        ShowVideoLayout();
    StopEverything();
    mode = m;
    StartLivePreview();
}

void MainDlg::ApplyRememberedMode() {
    parts.recordingList.Attach(listView);
    for (CHoverButton* button : modeButtons) button->SetLatched(false);
    // A value out of range would make EnterMode index past modeButtons; one equal to
    // RecordingModeCount is already too large.
    const uint32_t stored = ReadModeState();
    // Anything that is not a mode enters Solo.
    EnterMode(stored < RecordingModeCount ? RecordingMode(stored) : RecordingMode::Solo);
    activity = ActivityState::Idle;
    SelectRecordButton(false);
    parts.recordingList.ReloadRecordingList(*mode);
    parts.recordingList.SelectFirstRecording();
}

void MainDlg::ShowAudioLayout() {
    parts.recordingList.SetThumbnailLayout(QSize(65, 69), 94);
    SetVideoWindowsVisible(false);
}

void MainDlg::ShowVideoLayout() {
    parts.recordingList.SetThumbnailLayout(QSize(87, 65), 90);
    SetVideoWindowsVisible(true);
}

void MainDlg::SetVideoWindowsVisible(bool visible) {
    for (QWidget* view : {left, right, whole}) view->setVisible(visible);
    pictureFrame->setVisible(!visible);
}

// The live view of the current mode, with the live tracer in Video Tracing.
void MainDlg::StartLivePreview() {
    switch (*mode) {
    case RecordingMode::Video: parts.videoRecorder.StartPreview(Windows(), false); break;
    case RecordingMode::VideoTracing: {
        bool started = false;
        const HRESULT hr = parts.videoRecorder.StartPreview(Windows(), false, &started);
        if (SUCCEEDED(hr) && started) StartLiveTracing();
        break;
    }
    case RecordingMode::Photo: parts.photoPreview.Start(whole); break;
    case RecordingMode::Solo:
    case RecordingMode::Conference: break;
    }
}

void MainDlg::BeginRecording() {
    const bool photo = *mode == RecordingMode::Photo;
    // The folder may have been deleted or moved since the last recording.
    const QString folder = store.FolderOf(*mode);
    if (!MakeRecordingFolders(store, *mode)) {
        OutputDebugString(QStringLiteral("recording folder %1 can not be made or written").arg(folder));
        if (!photo) recordingMute.GiveBackAfterRecording();
        activity = ActivityState::Idle;
        SelectRecordButton(false);
        const QString text = photo ? tr("The photo could not be taken: the folder %1 can not be written.")
                                   : tr("The recording could not be started: the folder %1 can not be written.");
        ShowMessage(this, text.arg(QDir::toNativeSeparators(folder)));
        return;
    }
    HRESULT hr = S_OK;
    switch (*mode) {
    case RecordingMode::Solo:
        hr = parts.audioRecorder.Start(MakeTimestampedFileName(folder, QStringLiteral(".wma")), micArrayPresent);
        break;
    case RecordingMode::Conference:
        hr = parts.audioRecorder.Start(MakeTimestampedFileName(folder, QStringLiteral(".wma")), false);
        break;
    case RecordingMode::Video:
        parts.videoRecorder.ReleaseGraph();
        hr = parts.videoRecorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), Windows());
        break;
    case RecordingMode::VideoTracing: {
        StopLiveTracing();
        parts.videoRecorder.ReleaseGraph();
        bool started = false;
        hr = parts.videoRecorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), Windows(),
                                                &started);
        if (hr == S_OK && started) StartLiveTracing();
        break;
    }
    case RecordingMode::Photo:
        parts.photoPreview.TakePhoto(MakeTimestampedFileName(folder, QStringLiteral(".jpg")));
        break;
    }
    if (photo) {
        activity = ActivityState::Idle;
        return;
    }
    activity = ActivityState::Recording;
    idleInhibitor.Hold();
    SelectRecordButton(true);
    if (hr != S_OK) AbandonRecording(hr);
}

// A recording that did not start ends at once, with the live view back where the
// camera is there. A missing device the recorder has told of; anything else the user
// learns here, once: a video recording whose graph did not run as "Record fail".
void MainDlg::AbandonRecording(HRESULT hr) {
    OutputDebugString(QStringLiteral("recording did not start: %1").arg(static_cast<uint32_t>(hr), 0, 16));
    EndRecording(parts.videoRecorder.Renderer(View::Whole) != nullptr);
    if (FAILED(hr))
        ShowMessage(this, IsVideoMode(*mode) ? tr("Record fail")
                                             : tr("The recording could not be started. Nothing was recorded."));
}

void MainDlg::EndRecording(bool restartLive) {
    recordingMute.GiveBackAfterRecording();
    switch (*mode) {
    case RecordingMode::Solo:
    case RecordingMode::Conference: parts.audioRecorder.Stop(); break;
    case RecordingMode::Video:
    case RecordingMode::VideoTracing:
        if (*mode == RecordingMode::VideoTracing) StopLiveTracing();
        parts.videoRecorder.ReleaseGraph();
        if (restartLive) StartLivePreview();
        break;
    case RecordingMode::Photo: break;
    }
    activity = ActivityState::Idle;
    idleInhibitor.Release();
    SelectRecordButton(false);
}

// Ends a recording with the live view back and selects the new file in the list.
void MainDlg::EndRecordingAndSelectIt() {
    EndRecording(true);
    parts.recordingList.ReloadRecordingList(*mode);
    parts.recordingList.SelectLastRecording();
    listAfterClose = RecordingClosing();
}

bool MainDlg::RecordingClosing() const { return parts.audioRecorder.Closing() || parts.videoRecorder.Closing(); }

void MainDlg::OnceClosed(std::function<void()> next) {
    if (RecordingClosing())
        afterClose = std::move(next);
    else
        next();
}

HRESULT MainDlg::BeginPlayback(const QString& path) {
    store.currentFile = path;
    activityBeforePlayback = activity;
    HRESULT hr = S_OK;
    switch (*mode) {
    case RecordingMode::Solo:
    case RecordingMode::Conference:
        parts.audioPlayer.ReleaseGraph();
        hr = parts.audioPlayer.PlayFile(path, this);
        if (FAILED(hr)) ShowMessage(this, PlayerFailText());
        break;
    case RecordingMode::Video:
    case RecordingMode::VideoTracing: {
        const bool tracing = *mode == RecordingMode::VideoTracing;
        if (tracing) StopLiveTracing();
        parts.videoRecorder.ReleaseGraph();
        if (tracing) StopPlaybackTracing();
        parts.videoPlayer.ReleaseGraph();
        hr = parts.videoPlayer.PlayFile(this, Windows(), path);
        if (FAILED(hr)) {
            // Nothing plays: the live view comes back, as after any end of playback.
            EndPlayback(true);
            activity = ActivityState::Idle;
            ShowMessage(this, PlayerFailText());
        } else if (tracing) {
            StartPlaybackTracing();
        }
        break;
    }
    case RecordingMode::Photo: {
        parts.photoPreview.Pause();
        picture.LoadFile(path);
        photoView->setGeometry(whole->rect());
        photoView->show();
        photoView->raise();
        break;
    }
    }
    if (FAILED(hr)) return hr;
    StartPositionTimer();
    SelectPlayButton(true);
    activity = ActivityState::Playing;
    return hr;
}

// Pausing a photo takes it off the screen and goes to Idle, so the next Play loads it again
// through BeginPlayback. Sound and video keep their graph and become Paused, from which OnPlay
// resumes.
void MainDlg::PausePlayback() {
    if (*mode == RecordingMode::Photo) {
        photoView->hide();
        parts.photoPreview.Resume();
        activity = ActivityState::Idle;
    } else {
        // The player says "Pause fail" itself and keeps its own paused flag.
        IPlayer* player = ModePlayer();
        if (player->HasGraph()) player->Pause();
        if (*mode == RecordingMode::VideoTracing) StopPlaybackTracing();
        activity = ActivityState::Paused;
    }
    SelectPlayButton(false);
}

void MainDlg::ResumePlayback() {
    IPlayer* player = ModePlayer();
    if (player && player->HasGraph()) player->Run();
    // Pausing joined the tracer, so a new worker is started here.
    if (*mode == RecordingMode::VideoTracing) StartPlaybackTracing();
    SelectPlayButton(true);
    activity = ActivityState::Playing;
}

// Leaves activity as it was: the caller must set it. returnToLive is false where the live view is
// not wanted or would be released again at once, as when OnOpen starts another file.
void MainDlg::EndPlayback(bool returnToLive) {
    switch (*mode) {
    case RecordingMode::Solo:
    case RecordingMode::Conference: parts.audioPlayer.ReleaseGraph(); break;
    case RecordingMode::Video:
    case RecordingMode::VideoTracing:
        if (*mode == RecordingMode::VideoTracing) StopPlaybackTracing();
        parts.videoPlayer.ReleaseGraph();
        if (returnToLive) StartLivePreview();
        break;
    case RecordingMode::Photo:
        photoView->hide();
        if (returnToLive) parts.photoPreview.Resume();
        break;
    }
    ResetPositionSlider();
    SelectPlayButton(false);
}

void MainDlg::StopEverything() {
    afterClose = nullptr;
    recordingMute.GiveBackUnlessMutedBefore();
    if (mode) {
        if (IsPlaybackActivity(activity))
            EndPlayback(false);
        else if (activity == ActivityState::Recording)
            EndRecording(false);
    }
    photoView->hide();
    ReleaseAllMedia();
    activity = ActivityState::Idle;
    ResetPositionSlider();
}

void MainDlg::StopCurrentActivity() {
    afterClose = nullptr;
    if (IsPlaybackActivity(activity)) {
        EndPlayback(false);
    } else if (activity == ActivityState::Recording) {
        // The mute stays and the Record button keeps its look until the mode is entered again.
        if (IsAudioMode(*mode)) {
            parts.audioRecorder.Stop();
        } else {
            if (*mode == RecordingMode::VideoTracing) StopLiveTracing();
            parts.videoRecorder.ReleaseGraph();
        }
    } else {
        ReleaseAllMedia();
    }
    activity = ActivityState::Idle;
    idleInhibitor.Release();
    ResetPositionSlider();
}

void MainDlg::ReleaseAllMedia() {
    // Joining the workers comes first, so that none is running while the graphs are released.
    StopLiveTracing();
    StopPlaybackTracing();
    parts.audioPlayer.ReleaseGraph();
    parts.audioRecorder.Stop();
    parts.videoPlayer.ReleaseGraph();
    parts.videoRecorder.ReleaseGraph();
    parts.photoPreview.Release();
}

void MainDlg::OnStop() {
    const Command command(*this);
    if (command.Refused()) return;
    afterClose = nullptr;
    if (IsPlaybackActivity(activity)) {
        EndPlayback(true);
        parts.recordingList.ReloadRecordingList(*mode);
    } else if (activity == ActivityState::Recording) {
        EndRecordingAndSelectIt();
    }
    activity = ActivityState::Idle;
    ResetPositionSlider();
}

void MainDlg::OnPlay() {
    const Command command(*this);
    if (command.Refused()) return;
    if (activity == ActivityState::Recording) {
        EndRecordingAndSelectIt();
    }
    // What is played may be the recording that just ended: it plays once its file is closed.
    OnceClosed([this] { PlaySelected(); });
}

void MainDlg::PlaySelected() {
    QString path;
    if (!parts.recordingList.GetSelectedRecordingPath(*mode, path)) return;
    if (activity == ActivityState::Idle || activity == ActivityState::Ended || path != store.currentFile)
        BeginPlayback(path);
    else if (activity == ActivityState::Playing)
        PausePlayback();
    else if (activity == ActivityState::Paused)
        ResumePlayback();
}

void MainDlg::OnBackward() {
    const Command command(*this);
    if (command.Refused()) return;
    if (activity == ActivityState::Recording) {
        EndRecordingAndSelectIt();
        return;
    }
    const int count = parts.recordingList.ItemCount();
    const int mark = parts.recordingList.SelectionMark();
    if (mark <= 0) return;
    parts.recordingList.SelectPreviousRecording(count, mark);
    // The selection has moved off currentFile, so OnPlay starts the newly selected file. Its
    // Command is nested in this one, so a close asked for meanwhile waits until this method ends.
    if (IsPlaybackActivity(activity)) OnPlay();
}

void MainDlg::OnForward() {
    const Command command(*this);
    if (command.Refused()) return;
    if (activity == ActivityState::Recording) {
        EndRecordingAndSelectIt();
        return;
    }
    const int count = parts.recordingList.ItemCount();
    const int mark = parts.recordingList.SelectionMark();
    // With three entries, mark 2 is the last (2 >= 3 - 1) and nothing happens; marks 0 and 1 move
    // on.
    if (mark < 0 || mark >= count - 1) return;
    parts.recordingList.SelectNextRecording(mark);
    if (IsPlaybackActivity(activity)) OnPlay();
}

void MainDlg::OnRecord() {
    const Command command(*this);
    // A click delivered while a message box of an earlier Record is open is ignored.
    if (command.Refused() || recordBusy) return;
    if (!store.IsUsable()) {
        OutputDebugString(QStringLiteral("no recording folder, Record ignored"));
        return;
    }
    recordBusy = true;
    afterClose = nullptr;
    const bool recording = activity == ActivityState::Recording;
    if (*mode != RecordingMode::Photo) {
        if (!recording)
            recordingMute.MuteForRecording();
        else
            recordingMute.UnmuteForStopUnlessMutedBefore();
    }
    if (IsPlaybackActivity(activity)) EndPlayback(true);
    if (!recording)
        BeginRecording();
    else
        EndRecording(true);
    parts.recordingList.ReloadRecordingList(*mode);
    parts.recordingList.SelectLastRecording();
    if (recording) listAfterClose = RecordingClosing();
    WaitDeferringInput(options.recordWaitMs);
    recordBusy = false;
}

// The recorder has already closed its file; the controller ends the recording the way
// Stop does and then tells the user once. A report that arrives after the recording
// ended otherwise is stale and ignored, unless nothing of the recording could be kept.
void MainDlg::OnRecordingFailed(const QString& text, bool nothingKept) {
    const Command command(*this);
    if (command.Refused()) return;
    if (activity != ActivityState::Recording) {
        if (nothingKept) ShowMessage(this, text);
        return;
    }
    // Ended before the message opens, so that events handled while it is open find Idle and a
    // second report counts as stale.
    EndRecordingAndSelectIt();
    ResetPositionSlider();
    ShowMessage(this, text);
}

void MainDlg::OnOpen() {
    const Command command(*this);
    if (command.Refused()) return;
    QString path;
    if (!parts.recordingList.GetSelectedRecordingPath(*mode, path)) return;
    if (activity == ActivityState::Recording) {
        EndRecordingAndSelectIt();
    } else if (IsPlaybackActivity(activity)) {
        EndPlayback(false);
        activity = ActivityState::Idle;
    }
    OnceClosed([this, path] { BeginPlayback(path); });
}

// A recording started off the UI thread: once it runs, the list shows its file; one that
// could not be started ends as a failed start does. The word of a recording that has
// ended meanwhile is stale.
void MainDlg::OnRecordingStarted(HRESULT result, const QString& text) {
    const Command command(*this);
    if (command.Refused() || activity != ActivityState::Recording) return;
    if (result == S_OK) {
        parts.recordingList.ReloadRecordingList(*mode);
        parts.recordingList.SelectLastRecording();
        return;
    }
    if (result == S_FALSE) ShowMessage(this, text);
    AbandonRecording(result);
}

// The list learns what became of the file (mended, saved again, removed), and a
// playback of it waiting for the close begins.
void MainDlg::OnRecordingClosed() {
    const Command command(*this);
    if (command.Refused() || RecordingClosing()) return;
    if (std::exchange(listAfterClose, false) && activity == ActivityState::Idle) {
        parts.recordingList.ReloadRecordingList(*mode);
        parts.recordingList.SelectLastRecording();
    }
    if (auto next = std::exchange(afterClose, nullptr)) next();
}

// The UI thread waits, but keeps painting and handling everything but user input. What
// the user did meanwhile is answered once the command is over, in the order it was done.
// A close ends the wait at once and nothing more is answered.
void MainDlg::WaitDeferringInput(int ms) {
    if (ms <= 0) return;
    recordWait.Wait(closing ? 0 : ms);
}

void MainDlg::SelectPlayButton(bool pressed) { playButton->SetLatched(pressed); }
void MainDlg::SelectRecordButton(bool pressed) { recordButton->SetLatched(pressed); }

void MainDlg::ResetPositionSlider() { positionSlider->setValue(0); }

QString MainDlg::PlayerFailText() const {
    if (*mode == RecordingMode::VideoTracing) return tr("Tracing Video Player Fail!!");
    if (*mode == RecordingMode::Video) return tr("Video Player Fail!!");
    return tr("Audio Player Fail!!");
}

// Null before a mode is entered, and in a mode that is neither audio nor video.
IPlayer* MainDlg::ModePlayer() const {
    if (!mode) return nullptr;
    if (IsAudioMode(*mode)) return &parts.audioPlayer;
    if (IsVideoMode(*mode)) return &parts.videoPlayer;
    return nullptr;
}

// Tracing workers: at most one runs on the graphs. A stop never waits for the worker
// beyond a moment: once stopped it leaves the graph alone, and one still busy (a
// detection that takes long) is left to finish and joined when it has.
namespace {
constexpr auto TraceStopWait = std::chrono::milliseconds(20);
constexpr auto TraceCloseWait = std::chrono::seconds(5);
}  // namespace

bool MainDlg::StartLiveTracing() {
    return StartTracingWorker(liveTraceWorker, &TraceShared::liveTraceDone, &IFaceTracker::LiveWorker);
}
bool MainDlg::StartPlaybackTracing() {
    return StartTracingWorker(playbackTraceWorker, &TraceShared::playbackTraceDone, &IFaceTracker::PlaybackWorker);
}
bool MainDlg::StopLiveTracing() { return StopTracingWorker(liveTraceWorker, &TraceShared::liveTraceDone); }
bool MainDlg::StopPlaybackTracing() { return StopTracingWorker(playbackTraceWorker, &TraceShared::playbackTraceDone); }

bool MainDlg::StartTracingWorker(TraceWorker& worker, TraceDone done, int (IFaceTracker::*routine)(TraceShared&)) {
    if (!parts.faceTracker.DetectorAvailable()) return false;
    StopTracingWorker(worker, done);
    auto shared = std::make_shared<TraceShared>();
    shared->videoRecorder = &parts.videoRecorder;
    shared->videoPlayer = &parts.videoPlayer;
    shared->windows = Windows();
    shared->traceRun = true;
    (*shared).*done = false;
    try {
        worker.thread = std::thread([shared, &tracker = parts.faceTracker, routine] { (tracker.*routine)(*shared); });
    } catch (const std::system_error&) {
        OutputDebugString(QStringLiteral("\n PlayerThread CreateThread failed"));
        return false;
    }
    worker.shared = std::move(shared);
    return true;
}

bool MainDlg::StopTracingWorker(TraceWorker& worker, TraceDone done) {
    JoinEndedTraceWorkers();
    if (!worker.shared) return false;
    worker.shared->Stop();
    if (worker.shared->WaitDone((*worker.shared).*done, TraceStopWait)) {
        worker.thread.join();
    } else {
        OutputDebugString(QStringLiteral("tracing worker still busy after its stop, left to finish"));
        endingTraceWorkers.push_back(std::move(worker));
    }
    worker = {};
    return true;
}

void MainDlg::JoinEndedTraceWorkers() {
    std::erase_if(endingTraceWorkers, [](TraceWorker& worker) {
        if (!worker.shared->Ended()) return false;
        worker.thread.join();
        return true;
    });
}

// The tracer and its library go with the program: a worker still inside the library
// gets a last while to leave it. One that does not is left to the end of the process.
void MainDlg::AwaitTraceWorkersAtClose() {
    const auto until = std::chrono::steady_clock::now() + TraceCloseWait;
    for (TraceWorker& worker : endingTraceWorkers) {
        while (!worker.shared->Ended() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (worker.shared->Ended()) {
            worker.thread.join();
        } else {
            OutputDebugString(QStringLiteral("tracing worker did not end before the close, left running"));
            worker.thread.detach();
        }
    }
    endingTraceWorkers.clear();
}

bool MainDlg::Tracing(const TraceWorker& worker) { return worker.shared && !worker.shared->Ended(); }

}  // namespace kiroda
