/*
 * Gives the video tests a shown window to draw in, the texts the program would show, a sound
 * server with a microphone, and bounded waits on a recorder. The size and rate probes read the
 * caps now set on a view's sink pad, so they report an empty size or 0 until a format has been
 * agreed. The waits on the recorder give up after 15 seconds and return their result, leaving the
 * verdict to the calling test.
 */
#include "tests/capture/VideoTestKit.h"

#include "capture/VideoRecorder.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "tests/support/Microphones.h"
#include "tests/support/SoundServer.h"
#include "video/VideoRenderer.h"

#include <QImage>
#include <QPainter>


#include <gst/video/video.h>

namespace kiroda::test {

PictureArea::PictureArea() {
    top.resize(622, 415);
    whole = new QWidget(&top);
    // The halves tile the whole: x 10 to 170 and 170 to 330 make up 10 to 330. The one named right
    // lies at the left edge.
    whole->setGeometry(10, 10, 320, 240);
    right = new QWidget(&top);
    right->setGeometry(10, 10, 160, 240);
    left = new QWidget(&top);
    left->setGeometry(170, 10, 160, 240);
    top.show();
}

CapturedOutput::CapturedOutput() {
    SetMessageSink([this](const Message& m) { messages << m.text; });
    SetDebugSink([this](const QString& text) { debug << text; });
}

CapturedOutput::~CapturedOutput() {
    // Both lambdas hold this, so they must go before the lists do.
    SetMessageSink({});
    SetDebugSink({});
}

bool StartSoundWithRealTimeMicrophone() {
    // Runs once per process; a failure is remembered too and not tried again.
    static const bool ready = [] {
        SoundServer& server = SoundServer::Shared();
        if (!server.Start()) return false;
        server.Pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")});
        if (Microphones::Shared()
                .Add(QStringLiteral("microphone"), 1, QStringLiteral("device.description=Microphone"))
                .isEmpty())
            return false;
        bool ok = false;
        server.Pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}, &ok);
        return ok;
    }();
    return ready;
}

QSize PictureSizeOf(const VideoRenderer* view) {
    const PadRef pad = PadRef::Adopt(gst_element_get_static_pad(view->Element(), "sink"));
    const CapsRef caps(gst_pad_get_current_caps(pad.get()));
    QSize size;
    if (GstVideoInfo info; caps && gst_video_info_from_caps(&info, caps.get()))
        size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    return size;
}

double PictureRateOf(const VideoRenderer* view) {
    const PadRef pad = PadRef::Adopt(gst_element_get_static_pad(view->Element(), "sink"));
    const CapsRef caps(gst_pad_get_current_caps(pad.get()));
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps.get()) || GST_VIDEO_INFO_FPS_D(&info) == 0) return 0;
    return double(GST_VIDEO_INFO_FPS_N(&info)) / GST_VIDEO_INFO_FPS_D(&info);
}

bool RecordingBegins(VideoRecorder& recorder) {
    return WaitUntil([&] { return recorder.RecordingStarted(); }, 15000);
}

bool RecordingClosed(VideoRecorder& recorder) {
    return WaitUntil([&] { return !recorder.Closing(); }, 15000);
}

bool FramesArrive(VideoRecorder& recorder) {
    int32_t size = 0;
    return WaitUntil([&] { return recorder.GetImageSize(size); }, 15000);
}

QString WriteQuadrantImage(const QString& folder, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // An odd size gives the spare pixel to the right and bottom parts: a width of 5 splits into 2
    // and 3.
    const int w = width / 2;
    const int h = height / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, width - w, h, Qt::green);
    painter.fillRect(0, h, w, height - h, Qt::blue);
    painter.fillRect(w, h, width - w, height - h, Qt::white);
    // The painter must let go of the image before it is saved.
    painter.end();
    const QString path = folder + QStringLiteral("/quadrants.png");
    image.save(path);
    return path;
}

}  // namespace kiroda::test
