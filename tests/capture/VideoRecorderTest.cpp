// The live video graph with the test rig's camera and a real sound server.
#include "capture/VideoRecorder.h"
#include "core/Events.h"
#include "library/RecordingStore.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <thread>

namespace kiroda {
namespace {

using test::CapturedOutput;
using test::PictureArea;
using test::ScopedEnv;
using test::WaitUntil;

class VideoRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::StartSoundWithRealTimeMicrophone()); }

    void RecordsSoundThenTheWholePicture();
    QStringList Recordings() const { return QDir(folder).entryList({QStringLiteral("*.wmv")}, QDir::Files); }

    // Runs until the whole view has painted frames while the split views, out of sight,
    // get none; then brings those into sight as the tracer does and runs until they
    // have frames too.
    bool FramesEverywhere() {
        VideoRenderer* whole = recorder.ViewRenderer(View::Whole);
        const std::pair<View, QWidget*> split[] = {{View::Right, area.right}, {View::Left, area.left}};
        if (!WaitUntil([&] { return whole->FramesReceived() >= 5 && whole->FramesPainted() > 0; }, 10000)) return false;
        for (const auto& [view, owner] : split) {
            EXPECT_EQ(recorder.ViewRenderer(view)->FramesReceived(), 0);
            recorder.ViewRenderer(view)->PlaceVideoWindow(owner, 0, 0);
        }
        return WaitUntil(
            [&] {
                for (const auto& [view, owner] : split)
                    if (recorder.ViewRenderer(view)->FramesReceived() < 5) return false;
                return true;
            },
            10000);
    }

    test::TestHome home;
    QString folder = home.Path() + QStringLiteral("/");
    ScopedEnv camera{"KIRODA_FAKE_CAMERA", "pattern:ball"};
    PictureArea area;
    CapturedOutput output;
    // Declared last, so it is destroyed first, while the windows, the captured output, the
    // environment and the home folder it may still use exist.
    VideoRecorder recorder;
};

// Waits up to one second for a state change under way to finish. The call's result is dropped:
// after a timeout the value is the state reached so far.
GstState StateOf(GstElement* element) {
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(element, &state, nullptr, GST_SECOND);
    return state;
}

// The views draw from the camera's own picture, up to 1280 x 720 at video rate (a
// webcam's JPEG one where its raw one is slow); the frames are 320 x 240 when the
// camera is wider.
TEST_F(VideoRecorderTest, PreviewFeedsAllThreeViewsAtTheVideoSizeOfTheCamera) {
    const struct {
        const char* camera;
        int width, height;
        QSize picture;
        const char* formats = "";
    } cases[] = {{"1920x1080", 320, 240, {1280, 720}}, {"1280x720", 320, 240, {1280, 720}},
                 {"640x480", 320, 240, {640, 480}},    {"320x240", 320, 240, {320, 240}},
                 {"176x144", 176, 144, {176, 144}},    {"a webcam's list", 320, 240, {1280, 720}, "uvc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        ScopedEnv cameraSize("KIRODA_FAKE_CAMERA_SIZE", *c.formats ? "" : c.camera);
        ScopedEnv formats("KIRODA_FAKE_CAMERA_FORMATS", c.formats);
        bool started = false;
        ASSERT_EQ(recorder.StartPreview(area.Windows(), false, &started), S_OK);
        EXPECT_TRUE(started);
        // The split views wait out of sight; the whole one fills its owner.
        EXPECT_EQ(recorder.ViewRenderer(View::Whole)->Window()->geometry(), QRect(0, 0, 320, 240));
        EXPECT_EQ(recorder.ViewRenderer(View::Right)->Window()->geometry(), QRect(600, 600, 160, 240));
        EXPECT_EQ(recorder.ViewRenderer(View::Left)->Window()->parentWidget(), area.left);
        EXPECT_TRUE(FramesEverywhere());
        for (View view : {View::Whole, View::Right, View::Left})
            EXPECT_EQ(test::PictureSizeOf(recorder.ViewRenderer(view)), c.picture);
        EXPECT_EQ(test::PictureRateOf(recorder.ViewRenderer(View::Whole)), 30.0);
        ASSERT_TRUE(test::FramesArrive(recorder));
        BITMAPINFOHEADER header;
        ASSERT_TRUE(recorder.GetBitmapInfoHeader(header));
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        EXPECT_EQ(header.biBitCount, 24);
        int32_t size = 0;
        ASSERT_TRUE(recorder.GetImageSize(size));
        EXPECT_EQ(size, ((c.width * 3 + 3) & ~3) * c.height);
        recorder.ReleaseGraph();
    }
    EXPECT_TRUE(output.messages.isEmpty());
}

TEST_F(VideoRecorderTest, WithoutACameraTellsTheUserOnceAndRunsNothing) {
    ScopedEnv none("KIRODA_FAKE_CAMERA", "");
    bool started = true;
    EXPECT_EQ(recorder.StartPreview(area.Windows(), false, &started), S_FALSE);
    EXPECT_EQ(output.messages, QStringList{QStringLiteral("Webcam device is not detected.!")});
    EXPECT_FALSE(recorder.Running());
    EXPECT_FALSE(started);
    EXPECT_EQ(recorder.ViewRenderer(View::Whole), nullptr);
    EXPECT_EQ(recorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows()),
              S_FALSE);
    EXPECT_TRUE(Recordings().isEmpty());
}

TEST_F(VideoRecorderTest, WithoutAMicrophoneThePreviewGraphStaysBuiltButStill) {
    ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/kiroda-no-sound");
    EXPECT_EQ(recorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows()), S_OK);
    // The microphone is looked for on the media worker; alone, the recorder tells the user.
    EXPECT_TRUE(WaitUntil([&] { return !output.messages.isEmpty(); }));
    EXPECT_EQ(output.messages, QStringList{QStringLiteral("Microphone device is not detected.!")});
    ASSERT_NE(recorder.Graph(), nullptr);
    EXPECT_NE(recorder.ViewRenderer(View::Whole), nullptr);
    EXPECT_LT(StateOf(recorder.Graph()), GST_STATE_PAUSED);
    EXPECT_FALSE(recorder.Running());
    recorder.ReleaseGraph();
    EXPECT_TRUE(Recordings().isEmpty());
}

TEST_F(VideoRecorderTest, ARecordingHoldsSoundThenTheWholePictureFromTheStart) {
    for (const char* camera : {"640x480", "1280x720"}) {
        SCOPED_TRACE(camera);
        ScopedEnv cameraSize("KIRODA_FAKE_CAMERA_SIZE", camera);
        // An ASSERT that fails in the helper returns from the helper alone, so the loop still goes
        // on to the next size.
        RecordsSoundThenTheWholePicture();
    }
}

void VideoRecorderTest::RecordsSoundThenTheWholePicture() {
    ASSERT_EQ(recorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows()), S_OK);
    EXPECT_TRUE(recorder.Running());
    // The file lasts from the devices' first sound and picture on.
    ASSERT_TRUE(test::RecordingBegins(recorder));
    const QString file = recorder.RecordingFile();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(FramesEverywhere());
    test::RunFor(int(3000 - clock.elapsed()));
    recorder.ReleaseGraph();
    EXPECT_TRUE(recorder.RecordingFile().isEmpty());
    ASSERT_TRUE(test::RecordingClosed(recorder));

    const test::FileInfo info = test::Probe(file);
    ASSERT_TRUE(info.probed) << file.toStdString();
    EXPECT_EQ(info.decodeErrors, QString());
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[0].type, QStringLiteral("audio"));
    EXPECT_EQ(info.streams[0].codec, QStringLiteral("wmav2"));
    EXPECT_EQ(info.streams[1].type, QStringLiteral("video"));
    EXPECT_EQ(info.streams[1].codec, QStringLiteral("wmv2"));
    EXPECT_EQ(info.streams[1].width, 320);
    EXPECT_EQ(info.streams[1].height, 240);
    EXPECT_NEAR(info.duration, 3.0, 0.3);
    EXPECT_NEAR(info.streams[0].start, 0.0, 0.2);
    EXPECT_NEAR(info.streams[1].start, info.streams[0].start, 0.1);
    // Both streams end when the recording does: the same length means the picture
    // started with the sound. On a busy machine the last few pictures are still in the
    // encoder when the writer closes, up to a fifth of a second.
    EXPECT_NEAR(info.streams[1].end, info.streams[0].end, 0.2);
    EXPECT_TRUE(output.messages.isEmpty());
}

TEST_F(VideoRecorderTest, AMicrophoneThatNeverDeliversLeavesNoUnreadableFile) {
    test::SoundServer& server = test::SoundServer::Shared();
    server.Pactl({QStringLiteral("suspend-source"), QStringLiteral("microphone"), QStringLiteral("1")});
    ASSERT_EQ(recorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows()), S_OK);
    test::RunFor(500);
    recorder.ReleaseGraph();
    // Closed while the source still gives nothing.
    ASSERT_TRUE(test::RecordingClosed(recorder));
    server.Pactl({QStringLiteral("suspend-source"), QStringLiteral("microphone"), QStringLiteral("0")});
    EXPECT_TRUE(output.debug.contains(QStringLiteral("no sound or picture from the capture devices yet")));
    EXPECT_TRUE(Recordings().isEmpty());
    EXPECT_TRUE(output.messages.isEmpty());
}

// The dialog's side of what a recorder reports: a recording that ended by itself, or
// one saved again.
class ReportTarget : public QObject {
public:
    explicit ReportTarget(EventType type = EventType::RecordingFailed) : type(ToQEventType(type)) {}
    QStringList texts;
    bool event(QEvent* e) override {
        if (e->type() != type) return QObject::event(e);
        // The cast rests on the type check above: the target must be built with an event type that
        // is sent as a RecordingReportEvent.
        texts << static_cast<RecordingReportEvent*>(e)->text;
        return true;
    }

private:
    const QEvent::Type type;
};

enum class Ending { Release, Destroy, CameraFails, MicrophoneFails, DiskFull };

void PostError(GstElement* graph, const char* name, GQuark domain, int code) {
    // The lookup returns a reference of its own, which Adopt takes over without adding another.
    const ElementRef element = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph), name));
    ASSERT_TRUE(element) << name;
    // The device stops delivering, and says so.
    gst_element_set_locked_state(element.get(), TRUE);
    // Locked first, so state changes of the whole graph pass this element by and cannot start it
    // again.
    gst_element_set_state(element.get(), GST_STATE_NULL);
    const ErrorRef error(g_error_new_literal(domain, code, "device went away"));
    // The message keeps a copy of the error and posting takes over the message, so only the error
    // itself is left for ErrorRef to free.
    gst_element_post_message(element.get(), gst_message_new_error(GST_OBJECT(element.get()), error.get(), "test"));
}

TEST_F(VideoRecorderTest, EveryWayARecordingEndsLeavesACompleteFile) {
    // A recording stopped at once still holds the little it has of both streams.
    const struct {
        Ending ending;
        const char* name;
        // Zero skips the wait for the first sound and picture, and makes a missing file an
        // accepted result.
        int recordMs;
        // The file must last longer than this, so even 0.0 asks for a duration above zero.
        double minDuration;
    } cases[] = {{Ending::Release, "release", 1500, 0.5},
                 {Ending::Release, "release at once", 0, 0.0},
                 {Ending::Destroy, "destroy", 1500, 0.5},
                 {Ending::CameraFails, "camera fails", 1500, 0.5},
                 {Ending::MicrophoneFails, "microphone fails", 1500, 0.5},
                 {Ending::DiskFull, "disk full", 1500, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output.messages.clear();
        ReportTarget target;
        // A pointer, so that one case can destroy the recorder at a chosen moment. Declared after
        // target, it goes first even when an ASSERT leaves the test early.
        auto r = std::make_unique<VideoRecorder>();
        r->SetNotifyTarget(&target);
        ASSERT_EQ(r->StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows()), S_OK);
        const QString file = r->RecordingFile();
        // Recorded for a while: from the devices' first sound and picture on.
        if (c.recordMs > 0) {
            EXPECT_TRUE(test::RecordingBegins(*r));
        }
        test::RunFor(c.recordMs);
        rlimit oldLimit{};
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        switch (c.ending) {
        case Ending::Release: r->ReleaseGraph(); break;
        case Ending::Destroy: r.reset(); break;
        case Ending::CameraFails:
            PostError(r->Graph(), "Capture Filter", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ);
            break;
        case Ending::MicrophoneFails:
            PostError(r->Graph(), "Audio Capture Filter", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ);
            break;
        case Ending::DiskFull: {
            // A write past the size limit raises SIGXFSZ, which by default ends the process;
            // ignored, the write fails with an error, as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit full = oldLimit;
            // Leaves room for 16 KiB more: a file of 200000 bytes may grow to 216384. Only the
            // soft limit is lowered, so it can be raised again without privileges.
            full.rlim_cur = rlim_t(QFileInfo(file).size() + 16 * 1024);
            setrlimit(RLIMIT_FSIZE, &full);
            break;
        }
        }
        // After Destroy r is null, so the block below, which asks r, must not run for it.
        const bool fails = c.ending != Ending::Release && c.ending != Ending::Destroy;
        if (fails) {
            EXPECT_TRUE(WaitUntil([&] { return !target.texts.isEmpty(); }, 15000));
            EXPECT_EQ(target.texts.size(), 1);
            // Compares two truths: the disk must be named when it is full, and must not be when a
            // device failed.
            EXPECT_EQ(target.texts.value(0).contains(QStringLiteral("disk is full")), c.ending == Ending::DiskFull);
            EXPECT_FALSE(r->Running());
        }
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        // Ends the recorder before the file is probed; after Destroy it does nothing.
        r.reset();
        // Released at once, before a slow machine's devices delivered anything: there is
        // nothing to keep, so no file either, and nothing to tell.
        if (c.recordMs == 0 && !QFileInfo::exists(file)) {
            EXPECT_TRUE(target.texts.isEmpty());
            EXPECT_TRUE(output.messages.isEmpty());
            continue;
        }
        const test::FileInfo info = test::Probe(file);
        ASSERT_TRUE(info.probed) << file.toStdString();
        EXPECT_EQ(info.decodeErrors, QString());
        EXPECT_EQ(info.streams.size(), 2u);
        EXPECT_GT(info.duration, c.minDuration);
        EXPECT_LT(info.duration, 10.0);
        EXPECT_TRUE(output.messages.isEmpty());
    }
}

TEST_F(VideoRecorderTest, ARecordingWhoseFolderGoesAwayIsSavedAgainWhole) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "deleted");
        const QString recordings = home.Path() + QStringLiteral("/Video/");
        ASSERT_TRUE(QDir().mkpath(recordings));
        ReportTarget target(EventType::RecordingNotice);
        recorder.SetNotifyTarget(&target);
        ASSERT_EQ(recorder.StartRecording(MakeTimestampedFileName(recordings, QStringLiteral(".wmv")), area.Windows()),
                  S_OK);
        ASSERT_TRUE(test::RecordingBegins(recorder));
        const QString file = recorder.RecordingFile();
        QElapsedTimer clock;
        clock.start();
        test::RunFor(1500);
        const QString elsewhere = home.Path() + QStringLiteral("/Moved");
        ASSERT_TRUE(moved ? QDir().rename(recordings, elsewhere) : QDir(recordings).removeRecursively());
        test::RunFor(int(3000 - clock.elapsed()));
        recorder.ReleaseGraph();
        ASSERT_TRUE(test::RecordingClosed(recorder));

        const test::FileInfo info = test::Probe(file);
        ASSERT_TRUE(info.probed) << file.toStdString();
        EXPECT_EQ(info.decodeErrors, QString());
        EXPECT_EQ(info.streams.size(), 2u);
        EXPECT_NEAR(info.duration, 3.0, 0.4);
        EXPECT_TRUE(WaitUntil([&] { return !target.texts.isEmpty(); }, 5000));
        ASSERT_EQ(target.texts.size(), 1);
        EXPECT_TRUE(target.texts[0].contains(QDir::toNativeSeparators(file))) << target.texts[0].toStdString();
        EXPECT_TRUE(output.messages.isEmpty());
        QDir(elsewhere).removeRecursively();
        QDir(recordings).removeRecursively();
    }
}

TEST_F(VideoRecorderTest, AFolderThatCannotTakeTheFileFailsTheStartWithoutAWord) {
    ReportTarget target;
    recorder.SetNotifyTarget(&target);
    const QString blocked = home.Path() + QStringLiteral("/Blocked");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(recorder.StartRecording(MakeTimestampedFileName(blocked + QLatin1Char('/'), QStringLiteral(".wmv")),
                                      area.Windows()),
              S_OK);
    // The file is made on the media worker: the start fails there.
    EXPECT_TRUE(WaitUntil([&] { return !recorder.Running(); }));
    EXPECT_NE(recorder.ViewRenderer(View::Whole), nullptr) << "the camera was there";
    recorder.ReleaseGraph();
    // The dialog tells the user.
    EXPECT_TRUE(output.messages.isEmpty());
    EXPECT_TRUE(target.texts.isEmpty());
}

// The disk filled up before: the next recording cannot write one whole packet, whether
// it fails while recording or only when it is stopped. No file is left for the list, and
// the user is told why.
TEST_F(VideoRecorderTest, ARecordingThatGetsNothingOntoAFullDiskLeavesNoFileAndSaysSo) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    for (int recordMs : {3000, 100}) {
        SCOPED_TRACE(recordMs);
        ReportTarget target;
        VideoRecorder r;
        r.SetNotifyTarget(&target);
        rlimit full = oldLimit;
        full.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &full);
        r.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows());
        // From the devices' first sound and picture on: before it there is nothing to write.
        EXPECT_TRUE(test::RecordingBegins(r));
        test::RunFor(recordMs);
        r.ReleaseGraph();
        EXPECT_TRUE(test::RecordingClosed(r));
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        EXPECT_TRUE(WaitUntil([&] { return !target.texts.isEmpty(); }, 5000));
        ASSERT_EQ(target.texts.size(), 1);
        EXPECT_TRUE(target.texts[0].contains(QStringLiteral("disk is full"))) << target.texts[0].toStdString();
        EXPECT_TRUE(Recordings().isEmpty());
    }
}

}  // namespace
}  // namespace kiroda
