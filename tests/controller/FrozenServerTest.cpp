// The window with every real part while the sound server hangs (its daemon stopped for
// five seconds): each command in each sound and video mode answers at once, the window
// goes on painting, and what was recorded before is whole once the server is back.
#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/DevicePropertyGraph.h"
#include "audio/MicArrayProbe.h"
#include "capture/PhotoPreview.h"
#include "capture/VideoRecorder.h"
#include "controller/MainDlg.h"
#include "core/ControlIds.h"
#include "library/RecordingList.h"
#include "mixer/MixerControl.h"
#include "platform/MessageBox.h"
#include "playback/VideoPlayer.h"
#include "tests/audio/AudioRig.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/RecordingTool.h"
#include "tests/support/SoundServer.h"
#include "tests/support/StallProbe.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"
#include "tracing/FaceTracker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace kiroda::test {
namespace {

// The window's own target is 50 ms; CI's two cores get the margin. A sanitizer build
// unwinds the stack at every allocation, which makes building a graph or a sheet cost
// hundreds of milliseconds of work; the five seconds of a wait for the server still show.
constexpr auto HangFor = std::chrono::seconds(5);

enum class Command {
    Record,
    StopRecording,
    Play,
    StopDuringPlayback,
    Pause,
    ModeChange,
    VolumeStep,
    Mute,
    WebcamSheet,
    MicrophoneSheet
};

struct Mode {
    const char* name;
    RecordingMode mode;
    int button;
    int otherButton;  // the mode a mode change goes to and comes back from
};

const Mode Modes[] = {
    {"Solo", RecordingMode::Solo, IDC_SOLO, IDC_CONFERENCE},
    {"Conference", RecordingMode::Conference, IDC_CONFERENCE, IDC_SOLO},
    {"Video", RecordingMode::Video, IDC_VIDEO, IDC_VIDEO_TRACING},
    {"Video Tracing", RecordingMode::VideoTracing, IDC_VIDEO_TRACING, IDC_VIDEO},
};

const std::pair<Command, const char*> Commands[] = {
    {Command::Record, "Record"},
    {Command::StopRecording, "Stop recording"},
    {Command::Play, "Play"},
    {Command::StopDuringPlayback, "Stop during playback"},
    {Command::Pause, "Pause"},
    {Command::ModeChange, "mode change"},
    {Command::VolumeStep, "volume step"},
    {Command::Mute, "mute"},
    {Command::WebcamSheet, "webcam sheet"},
    {Command::MicrophoneSheet, "microphone sheet"},
};

class FrozenServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AudioRig::Shared(); }
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
        audioRecorder.SetNotifyTarget(nullptr);
        MainDlgOptions options;
        options.programFolder = qEnvironmentVariable("KIRODA_PROGRAM_DIR") + QLatin1Char('/');
        dialog = std::make_unique<MainDlg>(MainDlgParts{list, audioRecorder, audioPlayer, videoRecorder, photoPreview,
                                                        videoPlayer, mixer, tracker, micArray, devices},
                                           options);
        audioRecorder.SetNotifyTarget(dialog.get());
        videoRecorder.SetNotifyTarget(dialog.get());
        ASSERT_TRUE(dialog->OnInitDialog());
        dialog->show();
    }
    void TearDown() override {
        dialog->reject();
        dialog.reset();
        SetMessageSink({});
    }

    void Click(int id) {
        if (auto* button = qobject_cast<QAbstractButton*>(dialog->Control(id))) button->click();
    }

    // A recording of the mode, made while the server answers, selected in the list.
    void RecordOne(const Mode& mode) {
        Click(mode.button);
        RunFor(1500);
        Click(IDC_RECORD);
        RecordAWhile();
        EXPECT_EQ(dialog->Activity(), ActivityState::Recording) << messages.join(QLatin1Char('|')).toStdString();
        Click(IDC_STOP);
        ASSERT_TRUE(WaitUntil([&] { return dialog->Activity() == ActivityState::Idle; }));
        RunFor(1000);
        KeepNewest(mode);
    }

    // A recording starts off the UI thread; from its first sound on it lasts as long as it runs.
    void RecordAWhile() {
        EXPECT_TRUE(WaitUntil([&] { return audioRecorder.Started() || videoRecorder.RecordingStarted(); }, 15000));
        RunFor(2000);
    }

    // The files of the recordings are closed off the UI thread, once the server answers.
    void KeepNewest(const Mode& mode) {
        ASSERT_TRUE(WaitUntil([&] { return !audioRecorder.Closing() && !videoRecorder.Closing(); }, 20000));
        const QString folder = dialog->Store().FolderOf(mode.mode);
        const QStringList made = QDir(folder).entryList(QDir::Files, QDir::Time);
        ASSERT_FALSE(made.isEmpty()) << folder.toStdString() << " " << messages.join(QLatin1Char('|')).toStdString();
        if (!recordings.contains(folder + made.first())) recordings << folder + made.first();
    }

    void Prepare(const Mode& mode, Command command) {
        if (command == Command::StopRecording) {
            Click(IDC_RECORD);
            RecordAWhile();
            ASSERT_EQ(dialog->Activity(), ActivityState::Recording) << messages.join(QLatin1Char('|')).toStdString();
            return;
        }
        if (command != Command::StopDuringPlayback && command != Command::Play && command != Command::Pause) return;
        // A playback that ended reloads the list: the user picks the recording again.
        list.SelectLastRecording();
        if (command == Command::Play) return;
        Click(IDC_PLAY);
        ASSERT_TRUE(WaitUntil([&] { return dialog->Activity() == ActivityState::Playing; }))
            << int(dialog->Activity()) << " " << messages.join(QLatin1Char('|')).toStdString() << " "
            << recordings.join(QLatin1Char('|')).toStdString();
        RunFor(800);
        static_cast<void>(mode);
    }

    void Run(const Mode& mode, Command command) {
        switch (command) {
        case Command::Record: Click(IDC_RECORD); break;
        case Command::StopRecording: Click(IDC_STOP); break;
        case Command::Play: Click(IDC_PLAY); break;
        case Command::Pause: Click(IDC_PLAY); break;
        case Command::StopDuringPlayback: Click(IDC_STOP); break;
        case Command::ModeChange: Click(mode.otherButton); break;
        case Command::VolumeStep: Click(IDC_VOLUME_UP); break;
        case Command::Mute: Click(IDC_MUTE); break;
        case Command::WebcamSheet: OpenSheet([this] { dialog->OnWebcamProperty(); }); break;
        case Command::MicrophoneSheet: OpenSheet([this] { dialog->OnMicrophoneProperty(); }); break;
        }
    }

    // Back to the mode as it was, once the server answers again.
    void Restore(const Mode& mode, Command command) {
        if (command == Command::ModeChange) Click(mode.button);
        if (command == Command::Record) {
            // The recording started while the server hung runs once it answers.
            RecordAWhile();
            EXPECT_EQ(dialog->Activity(), ActivityState::Recording) << messages.join(QLatin1Char('|')).toStdString();
            Click(IDC_STOP);
        }
        if ((command == Command::Play || command == Command::Pause) && dialog->Activity() != ActivityState::Idle)
            Click(IDC_STOP);
        if (command == Command::Record || command == Command::StopRecording) KeepNewest(mode);
        RunFor(1000);
    }

    TestHome home;
    ScopedEnv camera{"KIRODA_FAKE_CAMERA", "pattern:ball"};
    RecordingList list;
    AudioRecorder audioRecorder;
    AudioPlayer audioPlayer;
    VideoRecorder videoRecorder;
    PhotoPreview photoPreview;
    VideoPlayer videoPlayer;
    MixerControl mixer;
    FaceTracker tracker;
    MicArrayProbe micArray;
    DevicePropertyGraph devices;
    std::unique_ptr<MainDlg> dialog;
    StallProbe probe;
    QStringList messages;
    QStringList recordings;
};

TEST_F(FrozenServerTest, EveryCommandAnswersAtOnceAndTheRecordingsStayWhole) {
    for (const Mode& mode : Modes) {
        RecordOne(mode);
        for (const auto& [command, name] : Commands) {
            SCOPED_TRACE(::testing::Message() << mode.name << ", " << name);
            Prepare(mode, command);
            {
                ServerHang hang(HangFor);
                probe.Begin();
                probe.SetInCommand(true);
                QElapsedTimer call;
                call.start();
                Run(mode, command);
                const qint64 callMs = call.elapsed();
                probe.Tick();
                probe.SetInCommand(false);
                RunFor(500);
                std::printf("%-14s %-22s longest stall %4lld ms, call %4lld ms\n", mode.name, name,
                            static_cast<long long>(probe.Longest()), static_cast<long long>(callMs));
                std::fflush(stdout);
                EXPECT_LT(probe.Longest(), CommandBoundMs);
            }
            Restore(mode, command);
        }
    }
    for (const QString& file : recordings) {
        SCOPED_TRACE(file.toStdString());
        const FileInfo info = Probe(file);
        ASSERT_TRUE(info.probed);
        EXPECT_EQ(info.decodeErrors, QString());
        EXPECT_GT(info.duration, 1.0);
    }
}

}  // namespace
}  // namespace kiroda::test
