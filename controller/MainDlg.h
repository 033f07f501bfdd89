#pragma once

#include "controller/RecordingMute.h"
#include "core/IAudioPlayer.h"
#include "core/IAudioRecorder.h"
#include "core/IDevicePropertyGraph.h"
#include "core/IFaceTracker.h"
#include "core/IMicArrayProbe.h"
#include "core/IMixerControl.h"
#include "core/IPhotoPreview.h"
#include "core/IRecordingList.h"
#include "core/IVideoPlayer.h"
#include "core/IVideoRecorder.h"
#include "core/RecordingMode.h"
#include "library/RecordingStore.h"
#include "platform/IdleInhibitor.h"
#include "platform/InputDeferringWait.h"
#include "skin/CMySliderControl.h"
#include "skin/CPicture.h"
#include "skin/FocusRing.h"
#include "skin/SkinLayout.h"

#include <QDialog>
#include <QPixmap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QLabel;
class QListView;
class QMenu;
class QPainter;
class QSlider;

namespace kiroda {

class CHoverButton;
class HelpOpener;
class MailAttachment;
class CLabel;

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
    IDevicePropertyGraph& devicePropertyGraph;
};

struct MainDlgOptions {
    int recordWaitMs = 1000;         // the Record command's wait before it takes clicks again
    QString programFolder;           // libfacedetect.so, the help file and the uploader; empty: the program folder
    bool recoverRecordings = false;  // the only running instance: mends what a killed one left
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
    // A recorder's recording runs (S_OK) or could not be started; text tells of a
    // missing device.
    void OnRecordingStarted(HRESULT result, const QString& text);
    // A recorder closed the file of a recording that was stopped.
    void OnRecordingClosed();

    // The volume panel.
    void VolumeStepDown();
    void VolumeStepUp();
    void ApplyVolumeSlider();
    void ToggleMute();
    int OnMixerControlChange(uintptr_t mixer, uint32_t control, uint32_t mute, uint32_t volume);
    QSlider* VolumeSlider() const { return volumeSlider; }

    // Session and power.
    uint32_t OnSessionChange(uint32_t code);
    int OnPowerBroadcast(uint32_t code);

    // Menus and help. A popup opened by a mouse click opens at the click, its bottom edge
    // there; one opened by keyboard or a screen reader, or where the pointer's place is
    // not known, at its control, with its first item chosen. It goes when closed; the
    // chosen item's id reaches OnMenuCommand once it has closed.
    QMenu* OpenPopupMenu(int menuId, std::optional<QPoint> clickPoint = std::nullopt);
    void OnMenuCommand(int itemId);
    bool OnHelp();
    // The settings menu's device sheets, modal over this window.
    void OnWebcamProperty();
    void OnMicrophoneProperty();
    void AttachSelectedFilesToMail();
    void UploadSelectedPhotos();

    RecordingMode Mode() const { return mode.value_or(RecordingMode::Solo); }
    ActivityState Activity() const { return activity; }
    const RecordingStore& Store() const { return store; }
    CHoverButton* Button(int id) const;
    QWidget* Control(int id) const;
    QSlider* PositionSlider() const { return positionSlider; }
    bool ConsoleConnected() const { return consoleConnected; }
    // Whether a tracing worker of that kind runs, started and not yet stopped.
    bool LiveTracing() const { return Tracing(liveTraceWorker); }
    bool PlaybackTracing() const { return Tracing(playbackTraceWorker); }
    // Whether the desktop is kept from suspending an idle machine: while a recording runs.
    bool IdleInhibited() const { return idleInhibitor.IsHeld(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // The skin.
    void LoadSkinBitmaps();
    void MeasureSkinBitmaps();
    void SetModeCaptions();
    void LoadButtonBitmaps();
    void LayoutControls();
    void PreparePhotoArea();
    void OnFirstSize();
    QSize SkinSize(int bitmapId) const;
    QRect PlacementRect(const ControlPlacement& place) const;
    void PaintPhoto();
    void LoadFaceDetector();
    void CreateMenus();
    void SetTabOrder();
    QPoint MenuPlace(int menuId) const;
    bool OnListEvent(QEvent* event);
    void PaintListFocusRing(QPainter& painter);
    QString ProgramFolderPath() const;
    void OnDestroy();

    // Controller operations.
    void ApplyRememberedMode();
    void EnterMode(RecordingMode m);
    void ShowAudioLayout();
    void ShowVideoLayout();
    void SetVideoWindowsVisible(bool visible);
    void BeginRecording();
    void AbandonRecording(HRESULT hr);
    void EndRecording(bool restartLive);
    void EndRecordingAndSelectIt();
    // While a recorder still closes the file of the recording that ended.
    bool RecordingClosing() const;
    // Runs next once that file is closed, or at once when none is being closed; a
    // later command that starts or ends something drops it.
    void OnceClosed(std::function<void()> next);
    // The Play command past the end of a recording.
    void PlaySelected();
    HRESULT BeginPlayback(const QString& path);
    void PausePlayback();
    void ResumePlayback();
    void EndPlayback(bool returnToLive);
    void AbandonPlayback(IPlayer& player);
    // What the user is told when the mode's player can not play the file.
    QString PlayerFailText() const;
    void StopEverything();
    void StopCurrentActivity();
    void ReleaseAllMedia();
    void StartLivePreview();
    bool StartLiveTracing();
    bool StartPlaybackTracing();
    bool StopLiveTracing();
    bool StopPlaybackTracing();
    // A tracing worker's thread and what it shares with the controller for this run.
    struct TraceWorker {
        std::thread thread;
        std::shared_ptr<TraceShared> shared;
    };
    using TraceDone = std::atomic<bool> TraceShared::*;
    bool StartTracingWorker(TraceWorker& worker, TraceDone done, int (IFaceTracker::*routine)(TraceShared&));
    bool StopTracingWorker(TraceWorker& worker, TraceDone done);
    void JoinEndedTraceWorkers();
    void AwaitTraceWorkersAtClose();
    static bool Tracing(const TraceWorker& worker);
    void SelectPlayButton(bool pressed);
    void SelectRecordButton(bool pressed);
    void ConnectVolumePanel();
    void StepVolume(int direction);
    void ResetPositionSlider();
    void WaitDeferringInput(int ms);
    IPlayer* ModePlayer() const;
    VideoWindows Windows() const { return {whole, right, left}; }

    // Every command and notification runs inside one. A close asked for meanwhile (from
    // a message box the command opened, or during the Record wait) is carried out when
    // the outermost one ends, never from inside a media call; after a close nothing runs.
    class Command {
    public:
        explicit Command(MainDlg& dialog) : dialog(dialog) { ++dialog.commandDepth; }
        ~Command() {
            if (--dialog.commandDepth == 0 && dialog.closing) dialog.OnDestroy();
        }
        Command(const Command&) = delete;
        Command& operator=(const Command&) = delete;
        bool Refused() const { return dialog.closing; }

    private:
        MainDlg& dialog;
    };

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
    QWidget* photoView = nullptr;
    QLabel* logo = nullptr;
    QSlider* positionSlider = nullptr;
    CMySliderControl* volumeSlider = nullptr;
    QListView* listView = nullptr;
    MailAttachment* mail = nullptr;
    HelpOpener* help = nullptr;
    FocusRing listFocusRing;  // drawn by the window round the frame of the list

    std::array<QPixmap, MeasuringBitmapIds.size()> skinBitmaps;
    std::array<QSize, MeasuringBitmapIds.size()> skinSizes;
    QPixmap backgroundBitmap;  // null until the first resize loads it
    CPicture picture;
    QRect pictureArea;

    RecordingStore store;
    std::optional<RecordingMode> mode;
    ActivityState activity = ActivityState::Idle;
    // What a playback that turns out not to open returns to.
    ActivityState activityBeforePlayback = ActivityState::Idle;
    RecordingMute recordingMute;
    uint32_t lastVolume = 0;
    bool micArrayPresent = false;
    bool micArrayLoaded = false;
    bool consoleConnected = true;
    bool recordBusy = false;
    std::function<void()> afterClose;  // of OnceClosed
    bool listAfterClose = false;       // the list shows the recording once its file is closed
    bool closing = false;              // the window was closed: no command runs any more
    bool destroyed = false;            // and everything it ran has been stopped
    int commandDepth = 0;
    InputDeferringWait recordWait;
    IdleInhibitor idleInhibitor;
    // The position timer is the window's timer 100, firing every 100 ms. Qt chooses a
    // timer's id itself, so 100 names it here; startTimer's id is kept in positionTimerId.
    static constexpr int PositionTimer100PeriodMs = 100;
    void StartPositionTimer();
    int positionTimerId = 0;

    TraceWorker liveTraceWorker;
    TraceWorker playbackTraceWorker;
    // Stopped but still busy (in the detection library): left to finish, joined once done.
    std::vector<TraceWorker> endingTraceWorkers;
};

}  // namespace kiroda
