// The recorder against the test program's own sound server: real captures, real files,
// checked by decoding them again with GStreamer and with ffmpeg.
#include "audio/AudioRecorder.h"
#include "audio/InputLine.h"
#include "core/Events.h"
#include "library/RecordingStore.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "tests/audio/AudioRig.h"
#include "tests/support/SoundServer.h"
#include "tests/support/StallProbe.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace kiroda::test {
namespace {

class AudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioRig::Shared();
        folder = home.Documents() + QStringLiteral("/");
        QDir().mkpath(folder);
        SetMessageSink([this](const Message& m) { messages << m.text; });
        recorder.SetNotifyTarget(&target);
    }
    void TearDown() override {
        recorder.Stop();
        SetMessageSink({});
    }

    // Starts a recording in recordings and waits for the word of its start: its result.
    HRESULT StartAwaited(const QString& recordings, bool useArray) {
        const qsizetype before = reports->starts.size();
        const HRESULT hr = recorder.Start(MakeTimestampedFileName(recordings, QStringLiteral(".wma")), useArray);
        if (hr != S_OK) return hr;
        EXPECT_TRUE(WaitUntil([&] { return reports->starts.size() > before; }));
        return reports->starts.size() > before ? reports->starts.last() : E_ABORT;
    }

    // Starts a recording in recordings and waits for its first sound, from which on the
    // file lasts as long as the recording runs.
    HRESULT StartHeard(const QString& recordings, bool useArray) {
        const HRESULT hr = StartAwaited(recordings, useArray);
        EXPECT_TRUE(hr != S_OK || WaitUntil([this] { return recorder.Started(); }));
        return hr;
    }

    // Stop returns at once; the file is closed on the media worker.
    void StopAwaited() {
        recorder.Stop();
        EXPECT_TRUE(WaitUntil([this] { return !recorder.Closing(); }));
    }

    // Records for about ms of wall time; returns how long the capture really ran.
    double Record(bool useArray, int ms) {
        EXPECT_EQ(StartHeard(folder, useArray), S_OK);
        QElapsedTimer clock;
        clock.start();
        RunFor(ms);
        recorder.Stop();
        const double took = clock.elapsed() / 1000.0;
        EXPECT_TRUE(WaitUntil([this] { return !recorder.Closing(); }));
        return took;
    }

    // A complete WMA v2 stereo 44.1 Hz file of about the expected length, by both decoders.
    void ExpectComplete(const QString& path, double expected) {
        SCOPED_TRACE(path.toStdString());
        const Decoded gst = DecodeWithGStreamer(path);
        EXPECT_TRUE(gst.codec.startsWith(QLatin1String("audio/x-wma"))) << gst.codec.toStdString();
        EXPECT_TRUE(gst.codec.contains(QLatin1String("wmaversion=(int)2"))) << gst.codec.toStdString();
        EXPECT_EQ(gst.channels, 2);
        EXPECT_EQ(gst.rate, 44100);
        EXPECT_NEAR(gst.duration, expected, 0.3);
        const Decoded ff = DecodeWithFfprobe(path);
        EXPECT_EQ(ff.codec, QStringLiteral("wmav2"));
        EXPECT_EQ(ff.channels, 2);
        EXPECT_EQ(ff.rate, 44100);
        EXPECT_NEAR(ff.start, 0.0, 0.05);
        EXPECT_NEAR(ff.duration, expected, 0.3);
        EXPECT_EQ(ff.decodeErrors, QString());
    }

    TestHome home;
    QString folder;
    QStringList messages;
    EventTarget target{ToQEventType(EventType::RecordingFailed)};
    EventTarget* reports = &target;  // the recorder's notify target
    AudioRecorder recorder;
};

// Solo without the array and Conference record the same way, into their own folders.
TEST_F(AudioRecorderTest, PlainMicrophoneWritesACompleteFile) {
    const double took = Record(false, 3000);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.wma")}, QDir::Files).size(), 1);
    ExpectComplete(recorder.FileName(), took);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(target.texts.isEmpty());
}

TEST_F(AudioRecorderTest, ArrayArrangementRecordsFromTheArray) {
    const QString array = AudioRig::Shared().AddMicArray();
    ASSERT_EQ(StartHeard(folder, true), S_OK);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitUntil([] { return AudioRig::Shared().RecordingSource() == QStringLiteral("mic_array"); }))
        << AudioRig::Shared().RecordingSource().toStdString();
    recorder.Stop();
    const double took = clock.elapsed() / 1000.0;
    ASSERT_TRUE(WaitUntil([this] { return !recorder.Closing(); }));
    ExpectComplete(recorder.FileName(), took);

    // Conference always uses the plain microphone, array or not.
    ASSERT_EQ(StartAwaited(folder, false), S_OK);
    EXPECT_TRUE(WaitUntil([] { return AudioRig::Shared().RecordingSource() == QStringLiteral("mic"); }))
        << AudioRig::Shared().RecordingSource().toStdString();
    StopAwaited();
    AudioRig::Shared().UnloadModule(array);

    // An array that is not there any more: no fallback to the plain microphone.
    EXPECT_EQ(StartAwaited(folder, true), E_NOINTERFACE);
    EXPECT_FALSE(recorder.IsRecording());
}

TEST_F(AudioRecorderTest, EveryEndOfARecordingClosesTheFile) {
    struct Case {
        const char* name;
        std::function<void(AudioRecorder&)> end;
    };
    const Case cases[] = {
        {"Stop", [](AudioRecorder& r) { r.Stop(); }},
        {"Stop twice",
         [](AudioRecorder& r) {
             r.Stop();
             r.Stop();
         }},
        {"destroyed",
         [](AudioRecorder& r) {
             r.~AudioRecorder();
             new (&r) AudioRecorder;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(StartHeard(folder, false), S_OK);
        const QString file = recorder.FileName();
        QElapsedTimer clock;
        clock.start();
        RunFor(2000);
        c.end(recorder);
        const double took = clock.elapsed() / 1000.0;
        ASSERT_TRUE(WaitUntil([this] { return !recorder.Closing(); }));
        ExpectComplete(file, took);
    }
    recorder.SetNotifyTarget(&target);
}

TEST_F(AudioRecorderTest, MicrophoneThatGoesAwayEndsTheRecordingOnce) {
    ASSERT_EQ(StartHeard(folder, false), S_OK);
    QElapsedTimer clock;
    clock.start();
    RunFor(2000);
    AudioRig::Shared().RemoveMicrophone();
    const double captured = clock.elapsed() / 1000.0;
    EXPECT_TRUE(WaitUntil([this] { return !recorder.IsRecording() && !target.texts.isEmpty(); }));
    AudioRig::Shared().RestoreMicrophone();
    EXPECT_EQ(target.texts, QStringList{QStringLiteral("Microphone device is not detected.!")});
    // What was captured until then is a complete file; the watch may add up to 0.25 s
    // from the source the server moved the stream to.
    ExpectComplete(recorder.FileName(), captured + 0.1);
    recorder.Stop();
    EXPECT_EQ(target.texts.size(), 1);
}

// The user moves the recording's stream onto another microphone: the recording would go
// on with the wrong sound, so it ends as when its microphone goes.
TEST_F(AudioRecorderTest, AStreamMovedToAnotherMicrophoneEndsTheRecordingOnce) {
    const QString other =
        Microphones::Shared().Add(QStringLiteral("other_mic"), 1, QStringLiteral("device.description=Other"));
    ASSERT_FALSE(other.isEmpty());
    ASSERT_EQ(StartHeard(folder, false), S_OK);
    RunFor(1000);
    QString stream;
    for (const QString& line :
         SoundServer::Shared()
             .Pactl({QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short")})
             .split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("protocol-native"))) stream = line.section(QLatin1Char('\t'), 0, 0);
    ASSERT_FALSE(stream.isEmpty());
    SoundServer::Shared().Pactl({QStringLiteral("move-source-output"), stream, QStringLiteral("other_mic")});
    EXPECT_TRUE(WaitUntil([this] { return !recorder.IsRecording() && !target.texts.isEmpty(); }));
    AudioRig::Shared().UnloadModule(other);
    EXPECT_EQ(target.texts, QStringList{QStringLiteral("Microphone device is not detected.!")});
    recorder.Stop();
    EXPECT_EQ(target.texts.size(), 1);
}

// Watching the microphone asks nothing of the server while it stays: a server that
// hangs during a recording never holds the recorder's thread, and the recording goes on.
TEST_F(AudioRecorderTest, AHungServerNeverHoldsTheRecordersThread) {
    ASSERT_EQ(StartHeard(folder, false), S_OK);
    RunFor(500);
    StallProbe probe;
    {
        ServerHang hang(std::chrono::milliseconds(1500));
        probe.Begin();
        RunFor(1200);
        EXPECT_LT(probe.Longest(), 100);
    }
    RunFor(500);
    EXPECT_TRUE(recorder.IsRecording());
    EXPECT_TRUE(target.texts.isEmpty());
}

TEST_F(AudioRecorderTest, NoMicrophoneTellsTheUser) {
    AudioRig::Shared().RemoveMicrophone();
    // With a notify target the dialog is told what to say; alone, the recorder says it.
    EXPECT_EQ(StartAwaited(folder, false), S_FALSE);
    EXPECT_EQ(target.startTexts, QStringList{QStringLiteral("Microphone device is not detected.!")});
    EXPECT_FALSE(recorder.IsRecording());
    recorder.SetNotifyTarget(nullptr);
    ASSERT_EQ(recorder.Start(MakeTimestampedFileName(folder, QStringLiteral(".wma")), false), S_OK);
    EXPECT_TRUE(WaitUntil([this] { return !recorder.IsRecording(); }));
    AudioRig::Shared().RestoreMicrophone();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Microphone device is not detected.!")});
    StopAwaited();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    recorder.SetNotifyTarget(&target);
}

TEST_F(AudioRecorderTest, FullDiskEndsTheRecordingOnce) {
    // A file size limit makes writes past it fail as on a full disk, while what lies
    // before it can still be rewritten: the header at the start of the file.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(StartAwaited(folder, false), S_OK);
    rlimit limit = old;
    limit.rlim_cur = 24000;  // about 2.5 s at 64 kbit/s
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_TRUE(WaitUntil([this] { return !recorder.Closing() && !target.texts.isEmpty(); }));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(target.texts,
              QStringList{QStringLiteral("The recording was stopped: the disk is full or the file can not be "
                                         "written. What was recorded so far has been kept.")});
    const Decoded gst = DecodeWithGStreamer(recorder.FileName());
    EXPECT_EQ(gst.channels, 2);
    EXPECT_GT(gst.duration, 1.0);
    const Decoded ff = DecodeWithFfprobe(recorder.FileName());
    EXPECT_GT(ff.duration, 1.0);
    EXPECT_EQ(ff.decodeErrors, QString());
}

TEST_F(AudioRecorderTest, ARecordingWhoseFolderGoesAwayIsSavedAgainWhole) {
    EventTarget notices{ToQEventType(EventType::RecordingNotice)};
    recorder.SetNotifyTarget(&notices);
    reports = &notices;
    // One right after the other: a microphone left unread a while hands over a backlog.
    std::vector<std::pair<QString, double>> made;
    for (const bool moved : {false, true}) {
        const QString recordings = home.Documents() + (moved ? QStringLiteral("/Moved/") : QStringLiteral("/Deleted/"));
        ASSERT_TRUE(QDir().mkpath(recordings));
        ASSERT_EQ(StartHeard(recordings, false), S_OK);
        const QString file = recorder.FileName();
        QElapsedTimer clock;
        clock.start();
        RunFor(1500);
        ASSERT_TRUE(moved ? QDir().rename(recordings, home.Path() + QStringLiteral("/Elsewhere"))
                          : QDir(recordings).removeRecursively());
        RunFor(int(3000 - clock.elapsed()));
        StopAwaited();
        EXPECT_EQ(recorder.FileName(), file);
        made.emplace_back(file, clock.elapsed() / 1000.0);
    }
    WaitUntil([&] { return notices.texts.size() >= 2; });
    ASSERT_EQ(notices.texts.size(), 2);
    for (size_t i = 0; i < made.size(); ++i) {
        ExpectComplete(made[i].first, made[i].second);
        EXPECT_TRUE(notices.texts[i].contains(QDir::toNativeSeparators(made[i].first)))
            << notices.texts[i].toStdString();
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(AudioRecorderTest, AFolderThatCannotTakeTheFileFailsTheStart) {
    const QString blocked = home.Documents() + QStringLiteral("/Blocked");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(FAILED(StartAwaited(blocked + QLatin1Char('/'), false)));
    EXPECT_FALSE(recorder.IsRecording());
    StopAwaited();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(target.texts.isEmpty());
    EXPECT_EQ(target.startTexts, QStringList{QString()});
}

// The disk filled up before: not one whole packet can be written. No undecodable file is
// left, and the user is told why.
TEST_F(AudioRecorderTest, ARecordingThatGetsNothingOntoAFullDiskLeavesNoFileAndSaysSo) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    ASSERT_EQ(StartAwaited(folder, false), S_OK);
    RunFor(300);
    StopAwaited();
    setrlimit(RLIMIT_FSIZE, &old);
    WaitUntil([this] { return !target.texts.isEmpty(); });
    EXPECT_EQ(target.texts, QStringList{QStringLiteral(
                                "The recording could not be saved: the disk is full or the file can not be written.")});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(InputLineTest, OnlyPortsNamedMicrophoneAreEnabled) {
    const SourcePort front{"analog-input-front-mic", "Front Microphone", true};
    const SourcePort rear{"analog-input-rear-mic", "Rear Microphone", true};
    const SourcePort line{"analog-input-linein", "Line In", true};
    const SourcePort lower{"analog-input-mic", "microphone", true};
    const SourcePort unplugged{"analog-input-headset-mic", "Headset Microphone", false};
    struct Case {
        std::vector<SourcePort> ports;
        std::string active;
        std::optional<std::string> enabled;
    };
    const Case cases[] = {
        {{line, front, rear}, line.name, front.name},    // the first microphone line
        {{line, front, rear}, rear.name, std::nullopt},  // a microphone records already
        {{line, lower}, line.name, std::nullopt},        // other letter case does not match
        {{line, unplugged}, line.name, std::nullopt},    // nothing plugged in there
        {{}, "", std::nullopt},                          // no ports at all: nothing to do
    };
    for (const Case& c : cases) {
        SourceSummary source;
        source.ports = c.ports;
        source.activePort = c.active;
        EXPECT_EQ(PortToEnable(source, QStringLiteral("Microphone")), c.enabled) << c.active;
    }
}

TEST_F(AudioRecorderTest, StepsWithoutTheirPrerequisites) {
    // Nothing built: the steps refuse instead of touching a missing graph.
    AudioRecorder::Sources sources(false);
    EXPECT_EQ(sources.EnableInputLine(QStringLiteral("Microphone")), E_NOINTERFACE);
    EXPECT_EQ(sources.AddSources(nullptr), E_POINTER);
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
}

}  // namespace
}  // namespace kiroda::test
