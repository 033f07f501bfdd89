// The volume panel of the real window on the sound server's default sink: the buttons,
// the slider, the mute, what the server says of changes made elsewhere, and the mute
// held while recording, also across a program that is killed.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "core/Events.h"
#include "mixer/DefaultSinkWatch.h"
#include "mixer/MixerControl.h"
#include "mixer/PulseMixerDevice.h"
#include "mixer/VolumeFunctions.h"
#include "platform/DebugOutput.h"
#include "platform/SettingsStore.h"
#include "skin/CHoverButton.h"
#include "tests/controller/Fakes.h"
#include "tests/mixer/MixerRig.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestHome.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>

#include <chrono>

#include <gtest/gtest.h>

#include <functional>

namespace kiroda::test {
namespace {

MainDlgParts PartsWith(Rig& rig, IMixerControl& mixer) {
    return {rig.list, rig.audioRecorder, rig.audioPlayer, rig.videoRecorder, rig.photoPreview, rig.videoPlayer,
            mixer,    rig.tracker,       rig.micArray,    rig.devices};
}

// Counts the mixer notifications a window gets, by control.
class MixerEventCounter : public QObject {
public:
    QList<uint32_t> controls;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == ToQEventType(EventType::MixerControlChange))
            controls << static_cast<MixerControlChangeEvent*>(event)->control;
        return false;
    }
};

// A mute request goes out once the settings asked for before are on disk, and has
// reached the server once a later question on the connection is answered.
void SettingsSentAndAnswered() {
    SettingsStore::Flush(std::chrono::seconds(5));
    PulseClient::Shared().GetServerInfo();
}

class VolumePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDebugSink([this](const QString& text) { debug << text; });
        speakers.SetMuted(false);
        speakers.SetValue(30000);
        rig.micArray.loaded = rig.micArray.present = true;
    }
    void TearDown() override {
        dialog.reset();
        mixer.reset();
        SetMixerDeviceFactory({});
        SetDebugSink({});
    }
    MainDlg& Start() {
        mixer = std::make_unique<MixerControl>();
        dialog = std::make_unique<MainDlg>(PartsWith(rig, *mixer), MainDlgOptions{0, QString()});
        dialog->OnInitDialog();
        dialog->installEventFilter(&counter);
        return *dialog;
    }
    bool Latched() const { return dialog->Button(IDC_MUTE)->IsLatched(); }
    QSlider* Slider() const { return dialog->VolumeSlider(); }
    void Click(int id) const { dialog->Button(id)->click(); }
    // The speakers muted from outside, and the window has seen it.
    void MuteFromOutside() {
        speakers.SetMuted(true);
        ASSERT_TRUE(WaitUntil([this] { return Latched(); }));
    }
    // The speakers' mute once the server has carried out every request of control: the
    // mute is sent without waiting for the answer, and a read on the same connection is
    // answered only after what went before it.
    bool ServerMuted(MixerControl&) const {
        SettingsSentAndAnswered();
        return speakers.Muted();
    }

    bool ServerMuted() const { return ServerMuted(*mixer); }
    uint32_t SpeakersValue() const { return PulseMixerDevice::ToMixerValue(speakers.Raw().value(0)); }
    void ReleaseSlider() { SendMouse(QEvent::MouseButtonRelease, QPointF(5, 5)); }
    // A click on the slider's track at its left end.
    void ClickTrackLeft() {
        const QPointF at(2, Slider()->height() / 2.0);
        SendMouse(QEvent::MouseButtonPress, at);
        SendMouse(QEvent::MouseButtonRelease, at);
    }
    void SendMouse(QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, Slider()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Slider(), &event);
    }

    TestHome home;
    Speakers speakers;
    Rig rig;
    std::unique_ptr<MixerControl> mixer;
    std::unique_ptr<MainDlg> dialog;
    MixerEventCounter counter;
    QStringList debug;
};

TEST_F(VolumePanelTest, InitMuteShowsTheServersMute) {
    speakers.SetMuted(true);
    CHoverButton button(IDC_MUTE, nullptr);
    QObject target;
    MixerControl control;
    ASSERT_TRUE(control.InitMute(&button, &target));
    EXPECT_TRUE(control.Muted());
    EXPECT_TRUE(button.IsLatched());
    EXPECT_GE(control.deviceCount, 1u);
    EXPECT_NE(control.MixerHandle(), 0u);
    EXPECT_NE(control.muteControlId, 0u);
    EXPECT_FALSE(control.lineName.isEmpty());
    EXPECT_FALSE(control.capabilities.product.isEmpty());
    uint32_t value = 7;
    ASSERT_TRUE(control.amdGetMasterMuteValue(value));
    EXPECT_EQ(value, 1u);
    control.MuteOff();
    EXPECT_FALSE(ServerMuted(control));
    EXPECT_FALSE(button.IsLatched());
    control.MuteOn();
    EXPECT_TRUE(ServerMuted(control));
    EXPECT_TRUE(button.IsLatched());
}

// The mute goes out without waiting for the server; a sink that has gone meanwhile
// refuses it, and that reaches the trace while the button keeps the state asked for.
TEST_F(VolumePanelTest, ARefusedMuteReachesTheTrace) {
    SoundServer& server = speakers.server;
    bool loaded = false;
    const QString module = server
                               .Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                       QStringLiteral("sink_name=gone")},
                                      &loaded)
                               .trimmed();
    ASSERT_TRUE(loaded);
    server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("gone")});
    // The process's connection hears of the new default a moment later.
    DefaultSinkWatch::Shared().Open();
    ASSERT_TRUE(WaitUntil([] {
        const auto sink = DefaultSinkWatch::Shared().Sink();
        return sink && sink->name == QStringLiteral("gone");
    }));
    CHoverButton button(IDC_MUTE, nullptr);
    QObject target;
    MixerControl control;
    const bool initialised = control.InitMute(&button, &target);
    server.Pactl({QStringLiteral("unload-module"), module});
    server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    ASSERT_TRUE(initialised);
    ASSERT_FALSE(control.lineName.isEmpty());
    control.MuteOn();
    EXPECT_TRUE(control.Muted());
    EXPECT_TRUE(button.IsLatched());
    const QString refused = QStringLiteral("Mute amdSetMasterMuteValue fail");
    EXPECT_TRUE(WaitUntil([&] { return debug.contains(refused); })) << debug.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(speakers.Muted());
}

TEST_F(VolumePanelTest, StartsAtTheServersVolumeAndEnteringTheModeLiftsAMute) {
    speakers.SetValue(32768);
    speakers.SetMuted(true);
    Start();
    EXPECT_EQ(Slider()->minimum(), 0);
    EXPECT_EQ(Slider()->maximum(), 7);
    EXPECT_EQ(Slider()->value(), 4);
    EXPECT_FALSE(ServerMuted());
    EXPECT_FALSE(Latched());
    EXPECT_TRUE(debug.isEmpty()) << debug.join(QLatin1Char('|')).toStdString();
}

TEST_F(VolumePanelTest, PlusAndMinusStepTheVolumeAndUnmuteFirst) {
    struct Case {
        int from;
        int button;
        int to;
        uint32_t volume;  // 30000: nothing written
    };
    const Case cases[] = {{6, IDC_VOLUME_UP, 7, 65534},
                          {7, IDC_VOLUME_UP, 7, 30000},
                          {0, IDC_VOLUME_DOWN, 0, 30000},
                          {3, IDC_VOLUME_DOWN, 2, 18724},
                          {0, IDC_VOLUME_UP, 1, 9362}};
    Start();
    for (const Case& c : cases) {
        speakers.SetValue(30000);
        MuteFromOutside();
        Slider()->setValue(c.from);
        Click(c.button);
        EXPECT_FALSE(ServerMuted()) << "from " << c.from;
        EXPECT_FALSE(Latched());
        EXPECT_EQ(Slider()->value(), c.to);
        EXPECT_EQ(SpeakersValue(), c.volume) << "from " << c.from;
    }
}

TEST_F(VolumePanelTest, ReleasingTheSliderSetsItsVolumeAndUnmutes) {
    Start();
    MuteFromOutside();
    Slider()->setValue(3);
    ReleaseSlider();
    EXPECT_TRUE(WaitUntil([this] { return SpeakersValue() == 28086; })) << SpeakersValue();
    EXPECT_FALSE(ServerMuted());
    EXPECT_FALSE(Latched());
    // A click on the track is one step.
    ClickTrackLeft();
    EXPECT_EQ(Slider()->value(), 2);
    EXPECT_TRUE(WaitUntil([this] { return SpeakersValue() == 18724; })) << SpeakersValue();
}

// Each way a user chooses the slider's place without the mouse applies it as a release
// does: the keys with the slider in focus, and a value a screen reader sets.
TEST_F(VolumePanelTest, KeysAndAScreenReadersValueSetTheVolumeAndUnmute) {
    Start();
    struct Case {
        const char* how;
        std::function<void()> choose;
        int position;
    };
    auto key = [this](Qt::Key k) { return [this, k] { QTest::keyClick(Slider(), k); }; };
    const Case cases[] = {
        {"Right", key(Qt::Key_Right), 4},
        {"Left", key(Qt::Key_Left), 2},
        {"Up", key(Qt::Key_Up), 4},
        {"Down", key(Qt::Key_Down), 2},
        {"Page Up", key(Qt::Key_PageUp), 4},
        {"Page Down", key(Qt::Key_PageDown), 2},
        {"Home", key(Qt::Key_Home), 0},
        {"End", key(Qt::Key_End), 7},
        {"a screen reader's value",
         [this] { QAccessible::queryAccessibleInterface(Slider())->valueInterface()->setCurrentValue(5); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        speakers.SetValue(30000);
        MuteFromOutside();
        Slider()->setValue(3);  // the program's own move sets nothing
        c.choose();
        EXPECT_EQ(Slider()->value(), c.position);
        const uint32_t expected = c.position == 7 ? 65534 : uint32_t(c.position) * 9362;
        EXPECT_TRUE(WaitUntil([&] { return SpeakersValue() == expected; })) << SpeakersValue();
        EXPECT_FALSE(ServerMuted());
        EXPECT_FALSE(Latched());
    }
}

TEST_F(VolumePanelTest, TheMuteButtonMutesTheSpeakers) {
    Start();
    Click(IDC_MUTE);
    EXPECT_TRUE(ServerMuted());
    EXPECT_TRUE(Latched());
    Click(IDC_MUTE);
    EXPECT_FALSE(ServerMuted());
    EXPECT_FALSE(Latched());
}

TEST_F(VolumePanelTest, ChangesMadeElsewhereReachTheWindow) {
    Start();
    MuteFromOutside();
    speakers.SetMuted(false);
    EXPECT_TRUE(WaitUntil([this] { return !Latched(); }));

    // A volume change alone comes with the volume control's id and moves nothing; the
    // slider catches up at the next mute change.
    const int before = Slider()->value();
    counter.controls.clear();
    speakers.SetValue(9000);
    const uint32_t volumeId = mixer->muteControlId - 1;
    EXPECT_TRUE(WaitUntil([&] { return counter.controls.contains(volumeId); }));
    EXPECT_EQ(Slider()->value(), before);
    MuteFromOutside();
    EXPECT_EQ(Slider()->value(), 1);
}

TEST_F(VolumePanelTest, WhileRecordingTheSpeakersStayMuted) {
    Start();
    dialog->OnRecord();
    EXPECT_TRUE(ServerMuted());
    EXPECT_TRUE(Latched());

    speakers.SetMuted(false);
    EXPECT_TRUE(WaitUntil([this] { return speakers.Muted() && Latched(); }));
    Click(IDC_MUTE);
    EXPECT_TRUE(ServerMuted());
    Slider()->setValue(2);
    Click(IDC_VOLUME_UP);
    ReleaseSlider();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ServerMuted());
    EXPECT_TRUE(Latched());
    EXPECT_EQ(SpeakersValue(), 28086u);

    dialog->OnStop();
    EXPECT_FALSE(ServerMuted());
    EXPECT_FALSE(Latched());
}

TEST_F(VolumePanelTest, ARecordingStartedMutedLeavesThemMuted) {
    Start();
    Click(IDC_MUTE);
    dialog->OnRecord();
    dialog->OnStop();
    EXPECT_TRUE(ServerMuted());
    EXPECT_TRUE(Latched());
    // Another mode, too, keeps the mute that was there before the recording.
    dialog->SelectMode(RecordingMode::Conference);
    EXPECT_TRUE(ServerMuted());
}

TEST_F(VolumePanelTest, APhotoDoesNotMute) {
    WriteModeState(RecordingMode::Photo);
    Start();
    dialog->OnRecord();
    EXPECT_FALSE(ServerMuted());
    EXPECT_FALSE(Latched());
}

TEST_F(VolumePanelTest, PlusFromSixWritesNothingWhenTheMaximumDividesBySeven) {
    ScriptedMixer::Script script;
    script.value = 60;
    SetMixerDeviceFactory([&script] { return std::make_unique<ScriptedMixer>(script); });
    ResetVolumeFunctions();
    Start();
    EXPECT_EQ(Slider()->value(), 6);
    Click(IDC_VOLUME_UP);
    EXPECT_EQ(Slider()->value(), 7);
    EXPECT_TRUE(script.writes.isEmpty());
    Click(IDC_VOLUME_DOWN);
    EXPECT_EQ(Slider()->value(), 6);
    EXPECT_EQ(script.writes, QList<uint32_t>{60});
}

TEST_F(VolumePanelTest, WithoutASoundServerTheWindowWorks) {
    NoSoundServer none;
    Start();
    EXPECT_TRUE(debug.contains(QStringLiteral("Mute amdGetMasterMuteControl fail")));
    EXPECT_TRUE(debug.contains(QStringLiteral("mixerOpen() failed")));
    EXPECT_EQ(mixer->deviceCount, 0u);
    EXPECT_EQ(Slider()->value(), 0);
    Click(IDC_MUTE);
    EXPECT_TRUE(Latched());
    Click(IDC_MUTE);
    EXPECT_FALSE(Latched());
    Click(IDC_VOLUME_UP);
    dialog->OnRecord();
    EXPECT_EQ(dialog->Activity(), ActivityState::Recording);
    dialog->OnStop();
    EXPECT_EQ(dialog->Activity(), ActivityState::Idle);
}

// Every wait on the server is bounded: a server that hangs costs a moment per call, at
// start-up and afterwards, and the window answers again once it is back.
TEST_F(VolumePanelTest, AHangingServerDoesNotFreezeTheWindow) {
    Start();
    speakers.server.Freeze(true);
    QElapsedTimer timer;
    timer.start();
    Click(IDC_MUTE);
    const qint64 muteMs = timer.restart();
    Click(IDC_VOLUME_UP);
    const qint64 stepMs = timer.restart();
    qint64 startMs = 0;
    MixerControl frozenMixer;
    // A start that finds the server hung learns nothing of the speakers in time.
    DefaultSinkWatch::Shared().Forget();
    {
        MainDlg frozenStart(PartsWith(rig, frozenMixer), MainDlgOptions{0, QString()});
        timer.restart();
        frozenStart.OnInitDialog();
        startMs = timer.elapsed();
    }
    speakers.server.Freeze(false);
    // Each is one request sent without waiting, or a bounded wait for the server at most.
    EXPECT_LT(muteMs, 100);
    EXPECT_LT(stepMs, 100);
    EXPECT_LT(startMs, 100);
    // The mute and the unmute of "+" were sent and the server carries them out once it
    // is back (PipeWire's drops the second as nothing new); the button follows it.
    const auto agree = [this] { return Latched() == speakers.Muted(); };
    EXPECT_TRUE(WaitUntil(agree));
    RunFor(300);
    EXPECT_TRUE(WaitUntil(agree));
    const bool wasMuted = speakers.Muted();
    Click(IDC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return speakers.Muted() != wasMuted && Latched() != wasMuted; }));
}

// Run in a child process by the test below: a program that records until it is killed.
TEST(VolumeChild, DISABLED_RecordsUntilKilled) {
    Rig rig;
    rig.micArray.loaded = rig.micArray.present = true;
    MixerControl mixer;
    MainDlg dialog(PartsWith(rig, mixer), MainDlgOptions{0, QString()});
    dialog.OnInitDialog();
    if (qEnvironmentVariableIsSet("KIRODA_CHILD_MUTES_FIRST")) dialog.ToggleMute();
    dialog.OnRecord();
    SettingsSentAndAnswered();
    std::printf("kiroda-child-recording\n");
    std::fflush(stdout);
    RunFor(60000);
}

// The sound server keeps the mute of a program that is killed while recording; the
// next start gives it back, unless the speakers were muted before that recording.
TEST_F(VolumePanelTest, AProgramKilledWhileRecordingGetsTheMuteBackAtTheNextStart) {
    for (const bool mutedBefore : {false, true}) {
        speakers.SetMuted(false);
        ChildOptions options;
        options.err = ChildStream::Inherit;
        if (mutedBefore) options.environment << QStringLiteral("KIRODA_CHILD_MUTES_FIRST=1");
        ChildProcess child;
        child.Start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=VolumeChild.DISABLED_RecordsUntilKilled")},
                    options);
        QByteArray output;
        const bool recording = WaitUntil(
            [&] {
                output = child.Output();
                return output.contains("kiroda-child-recording");
            },
            30000);
        child.Kill();
        ASSERT_TRUE(recording) << output.toStdString();
        EXPECT_TRUE(speakers.Muted());

        Start();
        EXPECT_EQ(ServerMuted(), mutedBefore) << "muted before: " << mutedBefore;
        EXPECT_EQ(Latched(), mutedBefore);
        EXPECT_FALSE(SettingsStore::ReadUInt32(QStringLiteral("MutedBeforeRecording")).has_value());
        dialog.reset();
        mixer.reset();
    }
}

}  // namespace
}  // namespace kiroda::test
