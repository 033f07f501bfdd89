// The frame functions, the renderers' rectangles and the Photo mode's graph.
#include "capture/PhotoPreview.h"
#include "capture/VideoRecorder.h"
#include "library/RecordingStore.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace kiroda {
namespace {

using test::PictureArea;
using test::ScopedEnv;
using test::WaitUntil;

class FramesAndViewsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::StartSoundWithRealTimeMicrophone()); }
    bool WholeHasFrames(VideoRenderer* whole) {
        return whole && WaitUntil([&] { return whole->FramesReceived() > 2; }, 10000);
    }
    test::TestHome home;
    QString folder = home.Path() + QStringLiteral("/");
    ScopedEnv camera{"KIRODA_FAKE_CAMERA", test::WriteQuadrantImage(home.Path(), 320, 240).toUtf8()};
    ScopedEnv cameraSize{"KIRODA_FAKE_CAMERA_SIZE", "320x240"};
    PictureArea area;
    test::CapturedOutput output;
    VideoRecorder recorder;
};

// What each frame function says when it is called before its time.
TEST_F(FramesAndViewsTest, FrameFunctionsRefuseOutOfTurnWithTheirTexts) {
    const QStringList notRunning = {
        QStringLiteral("Image Process object needed to initial first!"),
        QStringLiteral("GetImage: Image Process object needed to initial first!"),
        QStringLiteral("GetBitmapInfoHeader: Image Process object needed to initial first!")};
    int32_t size = 0;
    uint8_t byte = 0;
    BITMAPINFOHEADER header;
    auto callAll = [&] {
        output.debug.clear();
        EXPECT_FALSE(recorder.GetImageSize(size));
        EXPECT_FALSE(recorder.GetImage(&byte));
        EXPECT_FALSE(recorder.GetBitmapInfoHeader(header));
        return output.debug;
    };
    EXPECT_EQ(callAll(), notRunning);

    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    output.debug.clear();
    EXPECT_FALSE(recorder.GetImage(&byte));
    EXPECT_EQ(output.debug, QStringList{QStringLiteral("Please get Image size first!")});

    recorder.ReleaseGraph();
    EXPECT_EQ(callAll(), notRunning);
}

TEST_F(FramesAndViewsTest, AFrameIsABottomUpBgrBitmap) {
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    ASSERT_TRUE(WholeHasFrames(recorder.ViewRenderer(View::Whole)));
    ASSERT_TRUE(test::FramesArrive(recorder));
    int32_t size = 0;
    ASSERT_TRUE(recorder.GetImageSize(size));
    ASSERT_EQ(size, 320 * 3 * 240);
    std::vector<uint8_t> frame(size_t(size), 0);
    ASSERT_TRUE(recorder.GetImage(frame.data()));
    auto near = [](const uint8_t* bgr, int b, int g, int r) {
        return std::abs(bgr[0] - b) < 40 && std::abs(bgr[1] - g) < 40 && std::abs(bgr[2] - r) < 40;
    };
    const int row = 320 * 3;
    // The first row is the picture's bottom: blue, then white; the last its top: red, then green.
    EXPECT_TRUE(near(&frame[10 * 3], 255, 0, 0));
    EXPECT_TRUE(near(&frame[300 * 3], 255, 255, 255));
    EXPECT_TRUE(near(&frame[239 * row + 10 * 3], 0, 0, 255));
    EXPECT_TRUE(near(&frame[239 * row + 300 * 3], 0, 255, 0));
}

TEST_F(FramesAndViewsTest, AViewShowsItsSourceRectangleInItsDestinationRectangle) {
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    VideoRenderer* whole = recorder.ViewRenderer(View::Whole);
    ASSERT_TRUE(WholeHasFrames(whole));
    VideoRect rect;
    ASSERT_EQ(whole->GetSourcePosition(rect), S_OK);
    EXPECT_EQ(rect, (VideoRect{0, 0, 320, 240}));
    ASSERT_EQ(whole->GetDestinationPosition(rect), S_OK);
    EXPECT_EQ(rect, (VideoRect{0, 0, 320, 240}));
    EXPECT_EQ(whole->SetSourcePosition({200, 0, 160, 120}), E_INVALIDARG);
    EXPECT_EQ(whole->SetSourcePosition({0, 0, 0, 120}), E_INVALIDARG);

    const struct {
        VideoRect source, destination;
        QPoint at;
        QColor expected;
    } cases[] = {
        {{0, 0, 320, 240}, {0, 0, 320, 240}, {300, 230}, Qt::white},
        {{0, 0, 160, 120}, {0, 0, 320, 240}, {300, 230}, Qt::red},  // zoomed onto the top left
        {{160, 120, 160, 120}, {0, 0, 320, 240}, {10, 10}, Qt::white},
        {{0, 0, 160, 120}, {0, 0, 160, 120}, {300, 230}, Qt::black},  // outside the destination
        {{0, 0, 160, 120}, {0, 0, 160, 120}, {150, 110}, Qt::red},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(whole->SetSourcePosition(c.source), S_OK);
        ASSERT_EQ(whole->SetDestinationPosition(c.destination), S_OK);
        const QColor seen = whole->Window()->grab().toImage().pixelColor(c.at);
        EXPECT_LT(std::abs(seen.red() - c.expected.red()) + std::abs(seen.green() - c.expected.green()) +
                      std::abs(seen.blue() - c.expected.blue()),
                  90)
            << c.at.x() << "," << c.at.y() << " " << seen.name().toStdString();
    }
}

// A view paints its picture straight into a painter's own pixels of 32 bits, and through
// a copy into any other: both give the same pixels, where the view is and nowhere else.
TEST_F(FramesAndViewsTest, AViewPaintsTheSamePixelsStraightIntoAnImageOrThroughACopy) {
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    VideoRenderer* whole = recorder.ViewRenderer(View::Whole);
    ASSERT_TRUE(WholeHasFrames(whole));
    QWidget* window = whole->Window();
    const QRgb around = qRgb(1, 2, 3);
    const QPoint at(7, 5);
    const auto paint = [&](QImage::Format format) {
        QImage image(window->size() + QSize(12, 9), format);
        image.fill(around);
        window->render(&image, at);
        return image.convertToFormat(QImage::Format_RGB32);
    };
    const struct {
        VideoRect source, destination;
        QPoint picture;  // its top left
    } cases[] = {
        {{0, 0, 320, 240}, {0, 0, 320, 240}, {0, 0}},
        {{10, 20, 100, 75}, {0, 0, 320, 240}, {0, 0}},  // magnified
        // Shrunk into a wider destination: 133 x 100 of it, black around that.
        {{0, 0, 320, 240}, {30, 40, 150, 100}, {38, 40}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(whole->SetSourcePosition(c.source), S_OK);
        ASSERT_EQ(whole->SetDestinationPosition(c.destination), S_OK);
        const QImage copied = paint(QImage::Format_RGB888);
        for (QImage::Format format :
             {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
            const QImage straight = paint(format);
            EXPECT_EQ(straight, copied) << format << " into " << c.destination.width;
            int outside = 0;
            for (int y = 0; y < straight.height(); ++y)
                for (int x = 0; x < straight.width(); ++x)
                    outside += !QRect(at, window->size()).contains(x, y) && straight.pixel(x, y) != around;
            EXPECT_EQ(outside, 0) << format;
        }
        // The picture's top left is the camera's red; the window's, black where the
        // picture leaves it.
        const QColor corner = copied.pixelColor(at + c.picture + QPoint(2, 2));
        EXPECT_GT(corner.red(), 200);
        EXPECT_LT(corner.green() + corner.blue(), 60);
        EXPECT_EQ(copied.pixel(at + QPoint(1, 1)), c.destination.left > 0 ? qRgb(0, 0, 0) : corner.rgb());
        if (c.picture.x() > c.destination.left) {
            EXPECT_EQ(copied.pixel(at + c.picture + QPoint(-1, 2)), qRgb(0, 0, 0));
        }
    }
    recorder.ReleaseGraph();
}

// A camera larger than the frames: 1280 x 720, black left of x = 400; right of it grey
// above y = 200 and white below. Its frames are the centred 4:3 part scaled to
// 320 x 240 (the edges at x = 80, y = 66.7); the views draw from the picture itself.
class LargeCameraTest : public FramesAndViewsTest {
protected:
    static QString WriteEdges(const QString& folder) {
        QImage image(1280, 720, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(0, 0, 400, 720, Qt::black);
        painter.fillRect(400, 0, 880, 200, QColor(128, 128, 128));
        painter.end();
        const QString path = folder + QStringLiteral("/edges.png");
        image.save(path);
        return path;
    }
    // The grey levels of a row of the view's window, from x to x + count.
    static std::vector<int> Row(VideoRenderer* view, int y, int x, int count) {
        const QImage seen = view->Window()->grab().toImage();
        std::vector<int> levels;
        for (int i = x; i < x + count; ++i) levels.push_back(qGray(seen.pixel(i, y)));
        return levels;
    }
    static int Level(VideoRenderer* view, int x, int y) { return Row(view, y, x, 1).front(); }
    static bool Blended(const std::vector<int>& levels) {
        return std::any_of(levels.begin(), levels.end(), [](int v) { return v > 60 && v < 190; });
    }
    ScopedEnv edges{"KIRODA_FAKE_CAMERA", WriteEdges(home.Path()).toUtf8()};
    ScopedEnv large{"KIRODA_FAKE_CAMERA_SIZE", "1280x720"};
};

TEST_F(LargeCameraTest, TheFramesAreTheCentredPartOfThePictureTheViewsDrawFrom) {
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    VideoRenderer* whole = recorder.ViewRenderer(View::Whole);
    ASSERT_TRUE(WholeHasFrames(whole));
    EXPECT_EQ(test::PictureSizeOf(whole), QSize(1280, 720));
    ASSERT_TRUE(test::FramesArrive(recorder));
    BITMAPINFOHEADER header;
    ASSERT_TRUE(recorder.GetBitmapInfoHeader(header));
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 240);
    int32_t size = 0;
    ASSERT_TRUE(recorder.GetImageSize(size));
    std::vector<uint8_t> frame(size_t(size), 0);
    ASSERT_TRUE(recorder.GetImage(frame.data()));
    const auto level = [&](int x, int y) { return frame[size_t((239 - y) * 320 + x) * 3 + 1]; };
    EXPECT_LT(level(75, 120), 40);
    EXPECT_GT(level(85, 120), 215);
    EXPECT_NEAR(level(200, 60), 128, 30);
    EXPECT_GT(level(200, 73), 215);

    // Rectangles are the frames' own; the whole frame is shown as it is.
    VideoRect rect;
    ASSERT_EQ(whole->GetSourcePosition(rect), S_OK);
    EXPECT_EQ(rect, (VideoRect{0, 0, 320, 240}));
    EXPECT_EQ(whole->SetSourcePosition({0, 0, 321, 240}), E_INVALIDARG);
    EXPECT_LT(Level(whole, 76, 120), 40);
    EXPECT_GT(Level(whole, 84, 120), 215);
    EXPECT_NEAR(Level(whole, 200, 60), 128, 30);
    EXPECT_GT(Level(whole, 200, 73), 215);
    EXPECT_FALSE(Blended(Row(whole, 120, 70, 20))) << "drawn smaller: sampled, not filtered";

    // Zoomed onto the edge: (60, 100, 40, 30) is 120 x 90 of the picture, the edge in
    // the middle, drawn 2.7 times as large and filtered.
    ASSERT_EQ(whole->SetSourcePosition({60, 100, 40, 30}), S_OK);
    EXPECT_LT(Level(whole, 150, 120), 40);
    EXPECT_GT(Level(whole, 170, 120), 215);
    EXPECT_TRUE(Blended(Row(whole, 120, 155, 10)));
}

// A camera of 1280 x 720 whose picture has a red band along its top edge and a blue
// one along its bottom, green left and right of its centred 4:3 part (the recording's)
// and between them grey and white stripes 3 pixels wide.
class BandedCameraTest : public FramesAndViewsTest {
protected:
    static QString WriteBands(const QString& folder) {
        QImage image(1280, 720, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int x = 0; x < 1280; x += 6) painter.fillRect(x, 0, 3, 720, QColor(128, 128, 128));
        painter.fillRect(0, 0, 160, 720, Qt::green);
        painter.fillRect(1120, 0, 160, 720, Qt::green);
        painter.fillRect(0, 0, 1280, 24, Qt::red);
        painter.fillRect(0, 696, 1280, 24, Qt::blue);
        painter.end();
        const QString path = folder + QStringLiteral("/bands.png");
        image.save(path);
        return path;
    }
    // The view's window in a wide owner, the dialog's 431 x 251.
    void ShowWide(VideoRenderer* view) {
        wide.setGeometry(0, 0, 431, 251);
        wide.show();
        ASSERT_EQ(view->PlaceVideoWindow(&wide, 0, 0), S_OK);
    }
    // The window as a screen of `ratio` device pixels a point gets it, through a copy
    // (format RGB888) or straight into the image's pixels (RGB32).
    static QImage Seen(VideoRenderer* view, qreal ratio = 1, QImage::Format format = QImage::Format_RGB888) {
        QWidget* window = view->Window();
        QImage image(window->size() * ratio, format);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::magenta);
        window->render(&image);
        return image.convertToFormat(QImage::Format_RGB32);
    }
    static bool Near(QRgb seen, QColor expected) {
        return std::abs(qRed(seen) - expected.red()) + std::abs(qGreen(seen) - expected.green()) +
                   std::abs(qBlue(seen) - expected.blue()) <
               90;
    }
    ScopedEnv bands{"KIRODA_FAKE_CAMERA", WriteBands(home.Path()).toUtf8()};
    ScopedEnv large{"KIRODA_FAKE_CAMERA_SIZE", "1280x720"};
    QWidget wide{&area.top};
};

// At rest the whole frame is seen in its own proportions: a Video view shows the
// recording's 4:3 part whole, 335 x 251 from x = 48, and the photo preview the
// camera's whole 16:9 picture, 431 x 242 from y = 4; black where the view's shape
// leaves room. A zoom of the view's shape fills the view.
TEST_F(BandedCameraTest, AtRestTheViewShowsTheWholeFrameInItsOwnProportions) {
    PhotoPreview photo;
    const struct {
        const char* mode;
        QRect picture;
    } cases[] = {{"Video", {48, 0, 335, 251}}, {"Photo", {0, 4, 431, 242}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const bool video = QByteArray(c.mode) == "Video";
        if (video)
            ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
        else
            ASSERT_EQ(photo.Start(area.whole), S_OK);
        VideoRenderer* view = video ? recorder.ViewRenderer(View::Whole) : photo.WholeRenderer();
        ASSERT_TRUE(WholeHasFrames(view));
        ShowWide(view);
        VideoRect rect;
        ASSERT_EQ(view->GetSourcePosition(rect), S_OK);
        EXPECT_EQ(rect, (video ? VideoRect{0, 0, 320, 240} : VideoRect{0, 0, 1280, 720}));
        const QImage seen = Seen(view);
        const QRect& p = c.picture;
        const int middle = p.center().x();
        EXPECT_TRUE(Near(seen.pixel(middle, p.top() + 3), Qt::red)) << "the top band";
        EXPECT_TRUE(Near(seen.pixel(middle, p.bottom() - 3), Qt::blue)) << "the bottom band";
        for (const QPoint& outside : {QPoint(p.left() - 2, 125), QPoint(p.right() + 2, 125), QPoint(215, p.top() - 2),
                                      QPoint(215, p.bottom() + 2)})
            if (QRect(0, 0, 431, 251).contains(outside)) {
                EXPECT_EQ(seen.pixel(outside), qRgb(0, 0, 0)) << outside.x() << "," << outside.y();
            }
        EXPECT_EQ(Near(seen.pixel(p.left() + 3, 125), Qt::green), !video) << "the camera's sides";
        if (video) {
            ASSERT_EQ(view->SetSourcePosition({65, 50, 171, 100}), S_OK);
            const QImage zoomed = Seen(view);
            for (int x : {1, 429}) EXPECT_GT(qGray(zoomed.pixel(x, 125)), 100) << "filled at " << x;
        }
        view->PlaceVideoWindow(area.whole, 0, 0);
        recorder.ReleaseGraph();
        photo.Release();
    }
}

// On a screen of two device pixels a point the view's 862 x 502 pixels are made from
// the camera's picture, not a 431 x 251 picture doubled: neighbouring device pixels
// differ where the stripes are, in a picture made apart and in one made straight in
// the painter's pixels alike.
TEST_F(BandedCameraTest, OnADoubleDensityScreenTheViewIsMadeAtTheDevicesPixels) {
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    VideoRenderer* whole = recorder.ViewRenderer(View::Whole);
    ASSERT_TRUE(WholeHasFrames(whole));
    ShowWide(whole);
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        const QImage seen = Seen(whole, 2, format);
        ASSERT_EQ(seen.size(), QSize(862, 502));
        int pairs = 0;
        int differing = 0;
        for (int x = 2 * 52; x < 2 * 378; x += 2, ++pairs)
            differing += std::abs(qGray(seen.pixel(x, 250)) - qGray(seen.pixel(x + 1, 250))) > 50;
        EXPECT_GT(differing, pairs / 4) << format;
        EXPECT_EQ(seen.pixel(2 * 48 - 1, 250), qRgb(0, 0, 0)) << format;
        EXPECT_NE(seen.pixel(2 * 48 + 1, 250), qRgb(0, 0, 0)) << format;
    }
    whole->PlaceVideoWindow(area.whole, 0, 0);
}

// The tracer moves the views from its own thread while the UI paints them.
// A moving picture: the rig's still-image camera can stop on its clock under a
// sanitizer's load.
class TracerThreadTest : public FramesAndViewsTest {
protected:
    ScopedEnv moving{"KIRODA_FAKE_CAMERA", "pattern:ball"};
};

TEST_F(TracerThreadTest, TheTracerMayDriveTheViewsFromItsThreadWhileTheyPaint) {
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    ASSERT_TRUE(WholeHasFrames(recorder.ViewRenderer(View::Whole)));
    std::atomic<bool> stop{false};
    std::thread tracer([&] {
        const VideoWindows owners = area.Windows();
        std::vector<uint8_t> frame;
        for (int turn = 0; !stop; ++turn) {
            for (View v : {View::Right, View::Left, View::Whole}) {
                IVideoRenderer* view = recorder.Renderer(v);
                VideoRect rect;
                view->GetSourcePosition(rect);
                view->GetDestinationPosition(rect);
                view->SetSourcePosition({turn % 100, turn % 80, 160, 120});
                QWidget* owner = v == View::Whole ? owners.whole : v == View::Right ? owners.right : owners.left;
                view->PlaceVideoWindow(owner, turn % 2 ? 600 : 0, turn % 2 ? 600 : 0);
            }
            int32_t size = 0;
            if (recorder.GetImageSize(size)) {
                frame.resize(size_t(size));
                recorder.GetImage(frame.data());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    test::RunFor(1500);
    stop = true;
    tracer.join();
    test::RunFor(100);
    // Back to the single layout: the last queued moves have run, the UI's own call wins.
    recorder.Renderer(View::Whole)->PlaceVideoWindow(area.whole, 0, 0);
    test::RunFor(100);
    EXPECT_EQ(recorder.ViewRenderer(View::Whole)->Window()->geometry(), QRect(0, 0, 320, 240));
    EXPECT_GT(recorder.ViewRenderer(View::Whole)->FramesPainted(), 0);
    EXPECT_EQ(recorder.ViewRenderer(View::Left)->Window()->parentWidget(), area.left);
    recorder.ReleaseGraph();
}

class PhotoPreviewTest : public FramesAndViewsTest {
protected:
    QStringList Files(const char* pattern) const {
        return QDir(folder).entryList({QString::fromLatin1(pattern)}, QDir::Files);
    }
    PhotoPreview photo;
};

TEST_F(PhotoPreviewTest, EachPressStoresOneJpegAtTheCamerasOwnSize) {
    ScopedEnv size("KIRODA_FAKE_CAMERA_SIZE", "640x480");
    ASSERT_EQ(photo.Start(area.whole), S_OK);
    ASSERT_TRUE(WholeHasFrames(photo.WholeRenderer()));
    for (int press = 1; press <= 2; ++press) {
        EXPECT_EQ(photo.TakePhoto(MakeTimestampedFileName(folder, QStringLiteral(".jpg"))), S_OK);
        EXPECT_EQ(Files("*.jpg").size(), press);
        EXPECT_TRUE(Files("*.bmp").isEmpty());
    }
    for (const QString& name : Files("*.jpg")) EXPECT_EQ(QImage(folder + name).size(), QSize(640, 480));

    EXPECT_EQ(photo.Pause(), S_OK);
    EXPECT_EQ(photo.WholeRenderer()->Window()->parentWidget(), nullptr);
    const int before = photo.WholeRenderer()->FramesReceived();
    photo.Resume();
    EXPECT_EQ(photo.WholeRenderer()->Window()->parentWidget(), area.whole);
    EXPECT_TRUE(WaitUntil([&] { return photo.WholeRenderer()->FramesReceived() > before + 2; }, 10000));
    photo.Release();
    EXPECT_EQ(photo.WholeRenderer(), nullptr);
    EXPECT_TRUE(output.messages.isEmpty());
}

// A bitmap that cannot be written (a full disk), or a JPEG that cannot take the name the
// photo was given (a folder of that name appeared while the camera settled): what
// exists is kept, no half file is left, and the user is told.
TEST_F(PhotoPreviewTest, APhotoThatCannotBeSavedIsReportedAndLeavesNoHalfFile) {
    ASSERT_EQ(photo.Start(area.whole), S_OK);
    ASSERT_TRUE(WholeHasFrames(photo.WholeRenderer()));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    const auto takeJpegNames = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        for (const QDateTime& time : {now.addSecs(-1), now}) {
            const QString name = folder + time.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".jpg");
            QDir().mkpath(name + QStringLiteral("/taken"));
        }
    };
    const struct {
        bool diskFull;
        const char* told;
        int bitmaps;
    } cases[] = {{true, "The photo could not be saved: the disk is full", 0}, {false, "could not be saved as JPEG", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        output.messages.clear();
        rlimit full = oldLimit;
        full.rlim_cur = 1000;
        if (c.diskFull) setrlimit(RLIMIT_FSIZE, &full);
        if (!c.diskFull) QTimer::singleShot(100, takeJpegNames);
        const HRESULT hr = photo.TakePhoto(MakeTimestampedFileName(folder, QStringLiteral(".jpg")));
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        EXPECT_EQ(hr, E_FAIL);
        ASSERT_EQ(output.messages.size(), 1);
        EXPECT_TRUE(output.messages[0].contains(QString::fromLatin1(c.told))) << output.messages[0].toStdString();
        // The patterns take in the writers' temporary files too.
        EXPECT_EQ(Files("*.bmp*").size(), c.bitmaps);
        EXPECT_TRUE(Files("*.jpg*").isEmpty());
        for (const QString& name : Files("*.bmp")) EXPECT_FALSE(QImage(folder + name).isNull());
    }
    photo.Release();
}

TEST_F(PhotoPreviewTest, WithoutACameraEachStartTellsOnceAndNothingElseHappens) {
    ScopedEnv none("KIRODA_FAKE_CAMERA", "");
    for (int start = 1; start <= 2; ++start) {
        EXPECT_EQ(photo.Start(area.whole), S_FALSE);
        EXPECT_EQ(output.messages.size(), start);
    }
    EXPECT_EQ(photo.Pause(), S_OK);
    photo.Resume();
    photo.TakePhoto(MakeTimestampedFileName(folder, QStringLiteral(".jpg")));
    EXPECT_TRUE(
        QDir(folder).entryList(QDir::Files).filter(QStringLiteral(".")).filter(QStringLiteral("jpg")).isEmpty());
    EXPECT_EQ(output.messages, QStringList(2, QStringLiteral("Webcam device is not detected.!")));
    photo.Release();
}

}  // namespace
}  // namespace kiroda
