#include "tests/audio/AudioRig.h"

#include "core/Events.h"
#include "media/GstRef.h"
#include "tests/support/SoundServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kiroda::test {
namespace {

QString Pactl(const QStringList& arguments) { return SoundServer::Shared().Pactl(arguments); }

bool RunGstLaunch(const QString& pipeline) {
    QProcess launch;
    launch.start(QStringLiteral("gst-launch-1.0"),
                 QStringList{QStringLiteral("-q")} + pipeline.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    return launch.waitForFinished(30000) && launch.exitCode() == 0;
}

}  // namespace

AudioRig& AudioRig::Shared() {
    static AudioRig rig;
    return rig;
}

AudioRig::AudioRig() {
    // A pipe whose source went away must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    for (const QString& line : Pactl({QStringLiteral("list"), QStringLiteral("modules"), QStringLiteral("short")})
                                   .split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("module-sine-source"))) UnloadModule(line.section(QLatin1Char('\t'), 0, 0));
    feeder = std::thread([this] { Feed(); });
    RestoreMicrophone();
    Pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
}

AudioRig::~AudioRig() {
    feeding = false;
    feeder.join();
    for (const auto& [module, fifo] : fifos) ::close(fifo.fd);
}

QString AudioRig::LoadModule(const QStringList& arguments) {
    return Pactl(QStringList{QStringLiteral("load-module")} + arguments).trimmed();
}

void AudioRig::UnloadModule(const QString& index) {
    if (index.isEmpty()) return;
    {
        std::lock_guard lock(mutex);
        const auto it = fifos.find(index);
        if (it != fifos.end()) {
            ::close(it->second.fd);
            fifos.erase(it);
        }
    }
    Pactl({QStringLiteral("unload-module"), index});
}

QString AudioRig::AddPipeSource(const QString& name, int channels, const QString& properties) {
    const QString path = dir.filePath(name);
    const QString module = LoadModule({QStringLiteral("module-pipe-source"), QStringLiteral("source_name=") + name,
                                       QStringLiteral("file=") + path, QStringLiteral("format=s16le"),
                                       QStringLiteral("rate=%1").arg(Rate), QStringLiteral("channels=%1").arg(channels),
                                       QStringLiteral("source_properties=") + properties});
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (module.isEmpty() || fd < 0) return module;
    std::lock_guard lock(mutex);
    fifos[module] = {fd, channels, uint64_t(made)};
    return module;
}

void AudioRig::SetMicrophonePace(double pace) {
    std::lock_guard lock(mutex);
    this->pace = pace;
}

int16_t AudioRig::Tick(uint64_t frame) {
    uint64_t at = frame % (TickCycleMs * Rate / 1000);
    for (int interval : TickIntervalsMs) {
        const uint64_t length = uint64_t(interval) * Rate / 1000;
        if (at >= length) {
            at -= length;
            continue;
        }
        if (at >= uint64_t(TickMs) * Rate / 1000) return 0;
        // 1 Hz with 2 ms slopes, so the encoder keeps it sharp.
        const double t = double(at) / Rate;
        const double slope = std::min({1.0, t / 0.002, (TickMs / 1000.0 - t) / 0.002});
        return int16_t(12000 * slope * std::sin(2 * M_PI * 1000 * t));
    }
    return 0;
}

void AudioRig::Feed() {
    auto last = std::chrono::steady_clock::now();
    std::vector<int16_t> chunk;
    while (feeding) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        made += std::chrono::duration<double>(now - last).count() * Rate * pace;
        last = now;
        for (auto& [module, fifo] : fifos) {
            // Whole 10 ms periods, each written at once or not at all: a full pipe loses
            // the rest, as a card overrun would.
            for (const uint64_t due = uint64_t(made); fifo.sent < due;) {
                const uint64_t frames = std::min<uint64_t>(due - fifo.sent, Rate / 100);
                chunk.resize(frames * size_t(fifo.channels));
                for (uint64_t f = 0; f < frames; ++f)
                    std::fill_n(chunk.begin() + std::ptrdiff_t(f * size_t(fifo.channels)), fifo.channels,
                                Tick(fifo.sent + f));
                const bool written = ::write(fifo.fd, chunk.data(), chunk.size() * sizeof(int16_t)) > 0;
                fifo.sent = written ? fifo.sent + frames : due;
            }
        }
    }
}

void AudioRig::RemoveMicrophone() { UnloadModule(std::exchange(mic, QString())); }

void AudioRig::RestoreMicrophone() {
    if (mic.isEmpty()) mic = AddPipeSource(QStringLiteral("mic"), 1, QStringLiteral("device.description=Microphone"));
}

QString AudioRig::AddMicArray(int channels, const QString& formFactor) {
    return AddPipeSource(QStringLiteral("mic_array"), channels, QStringLiteral("device.form_factor=") + formFactor);
}

QString AudioRig::RecordingSource() {
    const QString outputs = Pactl({QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short")});
    for (const QString& line : outputs.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Our stream, not the remap module's own stream on the monitor.
        if (fields.size() < 4 || !fields[3].contains(QLatin1String("protocol-native"))) continue;
        const QString sources = Pactl({QStringLiteral("list"), QStringLiteral("sources"), QStringLiteral("short")});
        for (const QString& source : sources.split(QLatin1Char('\n')))
            if (source.section(QLatin1Char('\t'), 0, 0) == fields[1]) return source.section(QLatin1Char('\t'), 1, 1);
    }
    return {};
}

Decoded DecodeWithGStreamer(const QString& path) {
    Decoded result;
    ErrorRef error;
    const GObjectRef<GstDiscoverer> discoverer(gst_discoverer_new(10 * GST_SECOND, OutRef(error)));
    if (!discoverer) return result;
    const CharsRef uri(gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr));
    const GObjectRef<GstDiscovererInfo> info(gst_discoverer_discover_uri(discoverer.get(), uri.get(), OutRef(error)));
    if (info && gst_discoverer_info_get_result(info.get()) == GST_DISCOVERER_OK) {
        result.duration = static_cast<double>(gst_discoverer_info_get_duration(info.get())) / GST_SECOND;
        GList* streams = gst_discoverer_info_get_audio_streams(info.get());
        if (streams) {
            auto* audio = GST_DISCOVERER_AUDIO_INFO(streams->data);
            result.channels = static_cast<int>(gst_discoverer_audio_info_get_channels(audio));
            result.rate = static_cast<int>(gst_discoverer_audio_info_get_sample_rate(audio));
            const CapsRef caps(gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audio)));
            result.codec = QString::fromUtf8(CharsRef(gst_caps_to_string(caps.get())).get());
        }
        gst_discoverer_stream_info_list_free(streams);
    }
    return result;
}

Decoded DecodeWithFfprobe(const QString& path) {
    Decoded result;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,channels,sample_rate,start_time,duration"),
                 QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    if (!probe.waitForFinished(10000)) return result;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("codec_name")) result.codec = value;
        if (key == QLatin1String("channels")) result.channels = value.toInt();
        if (key == QLatin1String("sample_rate")) result.rate = value.toInt();
        if (key == QLatin1String("start_time")) result.start = value.toDouble();
        if (key == QLatin1String("duration")) result.duration = value.toDouble();
    }
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!decode.waitForFinished(30000) || decode.exitCode() != 0) result.decodeErrors = QStringLiteral("ffmpeg failed: ");
    result.decodeErrors += QString::fromUtf8(decode.readAllStandardError()).trimmed();
    return result;
}

bool EventTarget::event(QEvent* e) {
    if (e->type() != type) return QObject::event(e);
    ++count;
    if (type == ToQEventType(EventType::RecordingFailed) || type == ToQEventType(EventType::RecordingNotice))
        texts << static_cast<RecordingReportEvent*>(e)->text;
    return true;
}

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString MakeWmaFile(const QString& path, double seconds) {
    const int buffers = static_cast<int>(seconds * 44100 / 1024);
    RunGstLaunch(QStringLiteral("audiotestsrc num-buffers=%1 ! audio/x-raw,rate=44100,channels=2 ! audioconvert "
                                "! avenc_wmav2 bitrate=64000 ! asfmux ! filesink location=%2")
                     .arg(buffers)
                     .arg(path));
    return path;
}

QString MakeVideoOnlyFile(const QString& path) {
    RunGstLaunch(QStringLiteral("videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120 ! videoconvert "
                                "! avenc_wmv2 ! asfmux ! filesink location=%1")
                     .arg(path));
    return path;
}

}  // namespace kiroda::test

