#pragma once

#include "controller/IAudioPlayer.h"
#include "controller/IAudioRecorder.h"
#include "controller/IFaceTracker.h"
#include "controller/IMicArrayProbe.h"
#include "controller/IMixerControl.h"
#include "controller/IPhotoPreview.h"
#include "controller/IRecordingList.h"
#include "controller/IVideoPlayer.h"
#include "controller/IVideoRecorder.h"
#include "controller/RecordingMode.h"
#include "library/RecordingStore.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <thread>

class QLabel;
class QListView;
class QSlider;

namespace kiroda {

class CHoverButton;

// The objects the dialog drives; they live as long as the dialog.
struct MainDlgParts {
    IRecordingList& recordingList;
    IAudioRecorder& audioRecorder;
    IAudioPlayer& audioPlayer;
    IVideoRecorder& videoRecorder;
    IPhotoPreview& photoPreview;
    IVideoPlayer& videoPlayer;
    IMixerControl& mixer;
    IFaceTracker& faceTracker;
    IMicArrayProbe& micArray;
};

struct MainDlgOptions {
    int recordWaitMs = 1000;        // the Record command's wait before it takes clicks again
    QString programFolder;          // where libfacedetect.so is looked for; empty: the program folder
    bool recoverRecordings = false; // the only running instance: mends what a killed one left
};

class MainDlg : public QDialog {
    Q_OBJECT
public:
    MainDlg(MainDlgParts parts, MainDlgOptions options = {});
    ~MainDlg() override;

    // Start-up in its fixed order; ends by entering the remembered mode.
    bool OnInitDialog();

    // Commands, as the buttons and the list deliver them.
    void SelectMode(RecordingMode mode);
    void OnStop();
    void OnPlay();
    void OnBackward();
    void OnForward();
    void OnRecord();
    void OnOpen();

    // Playback progress.
    void OnPositionTimer(int timerId);
    void OnPositionScroll();
    int OnGraphNotify();
    // A recorder ended its recording by itself (device gone, disk full); its file is closed.
    // A recording of which nothing could be kept is told of even after it ended.
    void OnRecordingFailed(const QString& text, bool nothingKept = false);

    // Session and power.
    uint32_t OnSessionChange(uint32_t code);
    int OnPowerBroadcast(uint32_t code);

    RecordingMode Mode() const { return mode.value_or(RecordingMode::Solo); }
    ActivityState Activity() const { return activity; }
    const RecordingStore& Store() const { return store; }
    CHoverButton* Button(int id) const;
    QWidget* Control(int id) const;
    QSlider* PositionSlider() const { return positionSlider; }
    bool ConsoleConnected() const { return consoleConnected; }
    const TraceShared& Trace() const { return trace; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void done(int result) override;

private:
    void CreateControls();
    void LayoutControls();
    void CentreOnScreen();
    void LoadFaceDetector();
    void OnDestroy();

    // Controller operations.
    void ApplyRememberedMode();
    void EnterMode(RecordingMode m);
    void ShowAudioLayout();
    void ShowVideoLayout();
    void SetVideoWindowsVisible(bool visible);
    void BeginRecording();
    void EndRecording(bool restartLive);
    void EndRecordingAndSelectIt();
    HRESULT BeginPlayback(const QString& path);
    void PausePlayback();
    void ResumePlayback();
    void EndPlayback(bool returnToLive);
    void StopEverything();
    void StopCurrentActivity();
    void ReleaseAllMedia();
    void StartLivePreview();
    void StartLiveTracingIfStarted(HRESULT hr);
    bool StartLiveTracing();
    bool StartPlaybackTracing();
    bool StopLiveTracing();
    bool StopPlaybackTracing();
    bool StartTracingWorker(std::thread& worker, std::atomic<bool>& done, int (IFaceTracker::*routine)(TraceShared&));
    bool StopTracingWorker(std::thread& worker, std::atomic<bool>& done);
    void SelectPlayButton(bool pressed);
    void SelectRecordButton(bool pressed);
    void LiftMuteUnlessMutedBefore();
    void ResetPositionSlider();
    void WaitDeferringInput(int ms);
    IPlayer* ModePlayer() const;
    VideoWindows Windows() const { return {whole, right, left}; }

    MainDlgParts parts;
    MainDlgOptions options;

    std::array<CHoverButton*, RecordingModeCount> modeButtons{};
    CHoverButton* playButton = nullptr;
    CHoverButton* recordButton = nullptr;
    CHoverButton* muteButton = nullptr;
    QWidget* whole = nullptr;
    QWidget* right = nullptr;
    QWidget* left = nullptr;
    QLabel* pictureFrame = nullptr;
    QLabel* photoView = nullptr;
    QSlider* positionSlider = nullptr;
    QSlider* volumeSlider = nullptr;
    QListView* listView = nullptr;

    RecordingStore store;
    std::optional<RecordingMode> mode;
    ActivityState activity = ActivityState::Idle;
    bool mutedBeforeRecording = false;
    bool micArrayPresent = false;
    bool micArrayLoaded = false;
    bool consoleConnected = true;
    bool recordBusy = false;
    bool destroyed = false;
    int positionTimerId = 0;

    TraceShared trace;
    std::thread liveTraceWorker;
    std::thread playbackTraceWorker;
};

}  // namespace kiroda
