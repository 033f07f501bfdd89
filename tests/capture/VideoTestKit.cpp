#include "tests/capture/VideoTestKit.h"

#include "capture/VideoRecorder.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "tests/support/SoundServer.h"
#include "video/VideoRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstring>

#include <gst/video/video.h>

namespace kiroda::test {

PictureArea::PictureArea() {
    top.resize(622, 415);
    whole = new QWidget(&top);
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
    SetMessageSink({});
    SetDebugSink({});
}

bool StartSoundWithRealTimeMicrophone() {
    static const bool ready = [] {
        SoundServer& server = SoundServer::Shared();
        if (!server.Start()) return false;
        bool ok = false;
        server.Pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")});
        server.Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                      QStringLiteral("source_name=microphone")},
                     &ok);
        return ok;
    }();
    return ready;
}

bool WaitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void RunFor(int ms) { WaitUntil([] { return false; }, ms); }

FileInfo Probe(const QString& path) {
    FileInfo info;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_type,codec_name,start_time,width,height:format=duration"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) return info;
    const QJsonObject json = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    info.probed = true;
    info.duration = json[QStringLiteral("format")][QStringLiteral("duration")].toString(QStringLiteral("-1")).toDouble();
    for (const QJsonValue stream : json[QStringLiteral("streams")].toArray()) {
        StreamInfo s;
        s.type = stream[QStringLiteral("codec_type")].toString();
        s.codec = stream[QStringLiteral("codec_name")].toString();
        s.start = stream[QStringLiteral("start_time")].toString(QStringLiteral("-1")).toDouble();
        s.width = stream[QStringLiteral("width")].toInt();
        s.height = stream[QStringLiteral("height")].toInt();
        info.streams.push_back(s);
    }
    QProcess packets;
    packets.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("packet=stream_index,pts_time,duration_time"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    if (!packets.waitForFinished(30000)) return info;
    for (const QByteArray& line : packets.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        const size_t index = fields.value(0).toUInt();
        if (fields.size() < 3 || index >= info.streams.size()) continue;
        StreamInfo& stream = info.streams[index];
        const double start = fields[1].toDouble();
        if (stream.packets++ > 0) stream.longestGap = std::max(stream.longestGap, start - stream.end);
        stream.end = std::max(stream.end, start + fields[2].toDouble());
    }
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!decode.waitForFinished(60000) || decode.exitCode() != 0) info.decodeErrors = QStringLiteral("ffmpeg failed: ");
    info.decodeErrors += QString::fromUtf8(decode.readAllStandardError()).trimmed();
    return info;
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

bool FramesArrive(VideoRecorder& recorder) {
    int32_t size = 0;
    return WaitUntil([&] { return recorder.GetImageSize(size); }, 15000);
}

std::vector<int16_t> DecodeSound(const QString& path) {
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                  QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                  QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-")});
    if (!decode.waitForFinished(60000) || decode.exitCode() != 0) return {};
    const QByteArray bytes = decode.readAllStandardOutput();
    std::vector<int16_t> samples(size_t(bytes.size()) / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(int16_t));
    return samples;
}

QString WriteQuadrantImage(const QString& folder, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = width / 2;
    const int h = height / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, width - w, h, Qt::green);
    painter.fillRect(0, h, w, height - h, Qt::blue);
    painter.fillRect(w, h, width - w, height - h, Qt::white);
    painter.end();
    const QString path = folder + QStringLiteral("/quadrants.png");
    image.save(path);
    return path;
}

}  // namespace kiroda::test
