/*
 * Stands in for the dialog's recorders, players, mixer, list and probes, so that a test can run
 * the controller without devices or media files. A test sets result fields such as playResult or
 * closesLater, drives the dialog, then reads the shared log or the state fields. Rig owns one log
 * and one fake of each kind, and Parts hands the fakes to the dialog. The fakes keep just enough
 * state, such as graph, holding or selected, to answer later queries consistently with earlier
 * calls. The face tracker, microphone probe and device pages write no log and keep counters or
 * lists instead.
 */
#pragma once

// Recording fakes of every object the dialog drives. Each call is written to one shared
// log as "Object.Call(args)", so a test sees the calls and their order.
#include "controller/MainDlg.h"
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
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <thread>

namespace kiroda::test {

// Entries are joined with single spaces and MadeInOrder splits at spaces again, so an entry must
// not contain one. There is no lock, so calls have to be added from one thread at a time.
struct CallLog {
    QStringList calls;
    void Add(const QString& call) { calls << call; }
    // Empties the log as it reads it, so each Take returns only what was added since the one
    // before. An empty log gives an empty string.
    QString Take() {
        const QString all = calls.join(QLatin1Char(' '));
        calls.clear();
        return all;
    }
};

// Whether every call of required is in made, in its order, with any others between them.
inline bool MadeInOrder(const QString& made, const QString& required) {
    // Entries are compared whole, with their arguments: "AP.Seek(5)" does not match "AP.Seek(50)".
    const QStringList calls = made.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype next = 0;
    for (const QString& call : required.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The search starts one past the last match, so a repeated call must really occur twice.
        // With made "A B C" and required "A C", A is found at 0, the search goes on from 1 and
        // finds C at 2; required "C A" fails, as nothing after C matches.
        next = calls.indexOf(call, next);
        if (next < 0) return false;
        ++next;
    }
    return true;
}

// The name of the folder a recording goes to, from the file name the controller hands on.
inline QString FolderName(const QString& file) { return QFileInfo(file).dir().dirName(); }

// The selection is a plain index into items, with -1 for none. Navigation only moves that index,
// and a test can replace items to get a list of another length.
class FakeRecordingList : public IRecordingList {
public:
    explicit FakeRecordingList(CallLog& log) : log(log) {}
    void SetFolders(const std::array<QString, RecordingModeCount>& f) override { folders = f; }
    void Attach(QListView*) override {}
    void SetThumbnailLayout(QSize size, int spacing) override {
        imageSize = size;
        verticalSpacing = spacing;
    }
    void ReloadRecordingList(RecordingMode mode) override {
        log.Add(QStringLiteral("L.Reload(%1)").arg(ModeIndex(mode)));
        // A reload drops the selection, so a path is available again only after one of the Select
        // calls or after the test sets selected.
        selected = -1;
    }
    void SelectFirstRecording() override {
        log.Add(QStringLiteral("L.First"));
        selected = items.isEmpty() ? -1 : 0;
    }
    void SelectNextRecording(int current) override {
        log.Add(QStringLiteral("L.Next"));
        selected = current + 1;
    }
    void SelectPreviousRecording(int, int current) override {
        log.Add(QStringLiteral("L.Prev"));
        selected = current - 1;
    }
    void SelectLastRecording() override {
        log.Add(QStringLiteral("L.Last"));
        // With three items this gives 2; with an empty list it gives -1, which already means no
        // selection.
        selected = static_cast<int>(items.size()) - 1;
    }
    void RecoverUnfinishedRecordings() override { log.Add(QStringLiteral("L.Recover")); }
    bool GetSelectedRecordingPath(RecordingMode, QString& path) override {
        // Counted before the check, so requests that find nothing selected count too. In that case
        // path is left as the caller passed it.
        ++pathRequests;
        if (selected < 0) return false;
        path = items[selected];
        return true;
    }
    QStringList SelectedRecordingPaths(RecordingMode mode) const override {
        QStringList paths;
        // Folder and name are joined without a separator, so the folders given to SetFolders must
        // end in one for the result to be a usable path.
        for (const QString& name : selectedNames) paths << folders[size_t(mode)] + name;
        return paths;
    }
    // Only logged: items and the selection stay as they were. A test that needs a shorter list
    // afterwards has to change items itself.
    void DeleteSelectedRecordings() override { log.Add(QStringLiteral("L.Delete")); }
    int ItemCount() const override { return static_cast<int>(items.size()); }
    int SelectionMark() const override { return selected; }

    CallLog& log;
    QStringList items{QStringLiteral("/r/a"), QStringLiteral("/r/b"), QStringLiteral("/r/c")};
    int selected = -1;
    int pathRequests = 0;
    QStringList selectedNames;  // the item texts of a multiple selection
    std::array<QString, RecordingModeCount> folders;
    QSize imageSize;
    int verticalSpacing = 0;
};

class FakeAudioRecorder : public IAudioRecorder {
public:
    explicit FakeAudioRecorder(CallLog& log) : log(log) {}
    HRESULT Start(const QString& file, bool mic) override {
        log.Add(QStringLiteral("AR.Start(%1,%2)").arg(FolderName(file)).arg(mic));
        // Only S_OK counts as recording; another success code such as S_FALSE leaves it false.
        recording = result == S_OK;
        // Runs while the caller is still inside Start, after the log entry and the recording flag
        // are set, so a test can make something happen in the middle of a start.
        if (onStart) onStart();
        return result;
    }
    void Stop() override {
        log.Add(QStringLiteral("AR.Stop"));
        // Must be tested before recording is cleared. A Stop with no recording under way therefore
        // leaves closing alone, and once set, closing stays true until the test resets it.
        if (recording && closesLater) closing = true;
        recording = false;
    }
    bool Closing() const override { return closing; }
    CallLog& log;
    bool recording = false;
    bool closesLater = false;  // a stopped recording's file is closed only when the test says
    bool closing = false;
    HRESULT result = S_OK;
    std::function<void()> onStart;
};

// Both players behave alike; the prefix tells them apart in the log.
template <typename Interface>
class FakePlayerOf : public Interface {
public:
    FakePlayerOf(CallLog& log, QString prefix) : log(log), prefix(std::move(prefix)) {}
    void ReleaseGraph() override {
        log.Add(prefix + QStringLiteral(".Release"));
        graph = false;
    }
    // Like the real players: the flag follows the calls that succeed.
    HRESULT Pause() override {
        log.Add(prefix + QStringLiteral(".Pause"));
        if (SUCCEEDED(pauseResult)) paused = true;
        return pauseResult;
    }
    HRESULT Run() override {
        log.Add(prefix + QStringLiteral(".Run"));
        if (SUCCEEDED(runResult)) paused = false;
        return runResult;
    }
    bool GetPositionSeconds(double& p) override {
        // Without a graph the position and duration queries fail and leave the caller's variable
        // untouched.
        if (!graph) return false;
        p = position;
        return true;
    }
    bool GetDurationSeconds(double& d) override {
        if (!graph) return false;
        d = duration;
        return true;
    }
    bool SeekToSeconds(double s) override {
        // Only a seek that has a graph to act on is logged, so a missing entry can also mean that
        // the player was already released.
        if (graph) log.Add(prefix + QStringLiteral(".Seek(%1)").arg(s));
        return graph;
    }
    GraphOutcome HandleGraphEvents() override {
        if (!graph) return GraphOutcome::None;
        // Each flag is consumed when reported, so an event is delivered once. If both are set, the
        // first call returns OpenFailed and the next one Ended. The graph stays up after either,
        // until ReleaseGraph.
        if (std::exchange(openFails, false)) return GraphOutcome::OpenFailed;
        return std::exchange(endOfStream, false) ? GraphOutcome::Ended : GraphOutcome::None;
    }
    bool HasGraph() const override { return graph; }
    bool Paused() const override { return paused; }

    // Common path of both PlayFile overrides, logged as Play. A failing playResult also takes down
    // the graph of an earlier file, while file and paused keep their old values.
    HRESULT Open(const QString& path) {
        log.Add(prefix + QStringLiteral(".Play"));
        graph = SUCCEEDED(playResult);
        if (graph) {
            paused = false;
            file = path;
        }
        return playResult;
    }

    CallLog& log;
    QString prefix;
    HRESULT playResult = S_OK;
    HRESULT pauseResult = S_OK;
    HRESULT runResult = S_OK;
    bool graph = false;
    bool paused = false;
    bool endOfStream = false;
    bool openFails = false;  // the file it opened turns out not to play
    double position = 0;
    double duration = 60;
    QString file;
};

class FakeAudioPlayer : public FakePlayerOf<IAudioPlayer> {
public:
    explicit FakeAudioPlayer(CallLog& log) : FakePlayerOf(log, QStringLiteral("AP")) {}
    HRESULT PlayFile(const QString& path, QObject*) override { return Open(path); }
};

class FakeVideoPlayer : public FakePlayerOf<IVideoPlayer> {
public:
    explicit FakeVideoPlayer(CallLog& log) : FakePlayerOf(log, QStringLiteral("VP")) {}
    HRESULT PlayFile(QObject*, const VideoWindows& w, const QString& path) override {
        // Stored before the open, so the windows can be checked even when playResult is a failure.
        windows = w;
        return Open(path);
    }
    bool GetImageSize(int32_t&) override { return false; }
    bool GetImage(uint8_t*) override { return false; }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER&) override { return false; }
    IVideoRenderer* Renderer(View) override { return nullptr; }
    VideoWindows windows;
};

// Accepts every call and leaves the output rectangles unchanged, so callers see the values they
// put in.
class FakeRenderer : public IVideoRenderer {
public:
    HRESULT GetSourcePosition(VideoRect&) override { return S_OK; }
    HRESULT SetSourcePosition(const VideoRect&) override { return S_OK; }
    HRESULT GetDestinationPosition(VideoRect&) override { return S_OK; }
    HRESULT SetDestinationPosition(const VideoRect&) override { return S_OK; }
    HRESULT PlaceVideoWindow(QWidget*, int, int) override { return S_OK; }
};

// Holds the windows it was given from a start to its release, as the real one does.
class FakeVideoRecorder : public IVideoRecorder {
public:
    explicit FakeVideoRecorder(CallLog& log) : log(log) {}
    HRESULT StartPreview(const VideoWindows& w, bool, bool* graphStarted = nullptr) override {
        log.Add(QStringLiteral("VR.Preview"));
        windows = w;
        // Only S_OK holds the windows, yet the started flag below accepts any success code. With
        // previewResult S_FALSE, graphStarted becomes true while Renderer still returns null.
        if (previewResult == S_OK) Hold(w);
        if (graphStarted) *graphStarted = SUCCEEDED(previewResult) && setsStarted;
        return previewResult;
    }
    HRESULT StartRecording(const QString& file, const VideoWindows& w, bool* graphStarted = nullptr) override {
        log.Add(QStringLiteral("VR.Record(%1)").arg(FolderName(file)));
        // Depends on the camera and not on recordResult, so a recording that fails to start can
        // still hold its windows until ReleaseGraph.
        if (camera) Hold(w);
        if (graphStarted) *graphStarted = setsStarted && recordResult == S_OK;
        return recordResult;
    }
    void ReleaseGraph() override {
        log.Add(QStringLiteral("VR.Release"));
        // The pointer turns null when the widget is destroyed, which reveals a release that comes
        // too late. It has to be read before holding is cleared, and the flag then stays set for
        // the test to check.
        if (holding && heldWindow.isNull()) releasedAfterItsWindowWent = true;
        holding = false;
        // Set on every release while closesLater is on, even if nothing was held; the sound
        // recorder requires a running recording.
        if (closesLater) closing = true;
    }
    bool Closing() const override { return closing; }
    bool closesLater = false;  // as the sound recorder's
    bool closing = false;
    bool GetImageSize(int32_t&) override { return false; }
    bool GetImage(uint8_t*) override { return false; }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER&) override { return false; }
    IVideoRenderer* Renderer(View) override { return holding ? &renderer : nullptr; }
    CallLog& log;
    HRESULT previewResult = S_OK;
    HRESULT recordResult = S_OK;
    bool camera = true;
    bool setsStarted = true;
    VideoWindows windows;
    bool holding = false;
    bool releasedAfterItsWindowWent = false;

private:
    void Hold(const VideoWindows& w) {
        holding = true;
        heldWindow = w.whole;
    }
    QPointer<QWidget> heldWindow;
    FakeRenderer renderer;
};

class FakePhotoPreview : public IPhotoPreview {
public:
    explicit FakePhotoPreview(CallLog& log) : log(log) {}
    HRESULT Start(QWidget*) override {
        log.Add(QStringLiteral("PP.Start"));
        live = true;
        return S_OK;
    }
    HRESULT Pause() override {
        log.Add(QStringLiteral("PP.Pause"));
        return S_OK;
    }
    // Pause and Resume leave live as it is; only Start and Release change it.
    void Resume() override { log.Add(QStringLiteral("PP.Resume")); }
    void Release() override {
        log.Add(QStringLiteral("PP.Release"));
        live = false;
    }
    HRESULT TakePhoto(const QString& file) override {
        log.Add(QStringLiteral("PP.Take(%1)").arg(FolderName(file)));
        return S_OK;
    }
    CallLog& log;
    bool live = false;
};

class FakeMixer : public IMixerControl {
public:
    explicit FakeMixer(CallLog& log) : log(log) {}
    bool InitMute(QWidget*, QObject*) override { return true; }
    void MuteOn() override {
        log.Add(QStringLiteral("MX.MuteOn"));
        muted = true;
    }
    void MuteOff() override {
        log.Add(QStringLiteral("MX.MuteOff"));
        muted = false;
    }
    bool amdSetMasterMuteValue(uint32_t v) override {
        // Logs the value without changing muted, so amdGetMasterMuteValue keeps reporting what
        // MuteOn, MuteOff or SetMuted last set.
        log.Add(QStringLiteral("MX.Set(%1)").arg(v));
        return true;
    }
    bool amdGetMasterMuteValue(uint32_t& v) override {
        v = muted ? 1 : 0;
        return true;
    }
    uintptr_t MixerHandle() const override { return 1; }
    uint32_t MuteControlId() const override { return 2; }
    uint32_t GetMasterVolume() override { return 0; }
    uint32_t SetMasterVolume(int32_t) override { return 0; }
    uint32_t GetVolumeStep() override { return 0; }
    int GetVolumeSliderPosition() override { return 5; }
    bool Muted() const override { return muted; }
    // Not logged, unlike MuteOn and MuteOff, so a test has to look at muted to notice it.
    void SetMuted(bool value) override { muted = value; }
    CallLog& log;
    bool muted = false;
};

// The workers block until told to stop, so they are meant for threads of their own. That is why
// they count in atomics and leave the unlocked call log alone.
class FakeFaceTracker : public IFaceTracker {
public:
    bool LoadDetector(const QString&) override { return available; }
    bool DetectorAvailable() const override { return available; }
    int LiveWorker(TraceShared& s) override { return Work(s, s.liveTraceDone, liveRuns); }
    int PlaybackWorker(TraceShared& s) override { return Work(s, s.playbackTraceDone, playbackRuns); }

    bool available = true;
    // A worker that takes this long to notice the stop request.
    std::chrono::milliseconds lingerAfterStop{0};
    std::atomic<int> liveRuns{0};
    std::atomic<int> playbackRuns{0};
    std::atomic<int> running{0};  // workers that have not ended yet

private:
    // Waits for traceRun to turn false, looking every 5 ms, then lingers for the set time.
    // traceRun must be true beforehand, or the worker goes straight to the linger.
    int Work(TraceShared& s, std::atomic<bool>& done, std::atomic<int>& runs) {
        ++runs;
        ++running;
        while (s.traceRun.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(lingerAfterStop);
        // Comes before MarkDone, so that whoever sees the done flag no longer finds this worker
        // counted in running.
        --running;
        s.MarkDone(done);
        return 0;
    }
};

class FakeMicArray : public IMicArrayProbe {
public:
    bool ProbeMicArray(bool& p) override {
        // Written even when loaded is false, so the return value alone tells whether the probe
        // succeeded.
        p = present;
        return loaded;
    }
    void Unload() override { ++unloads; }
    bool loaded = false;
    bool present = false;
    int unloads = 0;
};

class FakeDevicePropertyGraph : public IDevicePropertyGraph {
public:
    HRESULT ShowWebcamProperties(QWidget* owner) override { return Show(QStringLiteral("Webcam"), owner); }
    HRESULT ShowMicrophoneProperties(QWidget* owner) override { return Show(QStringLiteral("Microphone"), owner); }
    void Release() override { ++releases; }
    HRESULT result = S_OK;
    QStringList shown;
    QWidget* lastOwner = nullptr;
    int releases = 0;

private:
    HRESULT Show(const QString& device, QWidget* owner) {
        shown << device;
        // Kept for comparison only; the fake neither owns the widget nor uses it.
        lastOwner = owner;
        return result;
    }
};

// One dialog with all its fakes.
struct Rig {
    // Must stay the first member: the fakes below bind a reference to it, and members are built in
    // this order and destroyed in reverse.
    CallLog log;
    FakeRecordingList list{log};
    FakeAudioRecorder audioRecorder{log};
    FakeAudioPlayer audioPlayer{log};
    FakeVideoRecorder videoRecorder{log};
    FakePhotoPreview photoPreview{log};
    FakeVideoPlayer videoPlayer{log};
    FakeMixer mixer{log};
    FakeFaceTracker tracker;
    FakeMicArray micArray;
    FakeDevicePropertyGraph devices;
    // The order follows the fields of MainDlgParts, not the order of the members above. The Rig
    // has to outlive the dialog that works with these fakes.
    MainDlgParts Parts() {
        return {list,        audioRecorder, audioPlayer, videoRecorder, photoPreview,
                videoPlayer, mixer,         tracker,     micArray,      devices};
    }
};

}  // namespace kiroda::test
