/*
 * Gives the sound tests a controlled set of microphones on the test program's sound server, makes
 * sample files for them and reads recordings back. The one shared rig clears old tone sources and
 * loads a plain microphone when first used; tests then remove, restore or add sources and ask
 * which one is being recorded from. Files are decoded by two independent routes into the same
 * result type, so a test can hold them against each other. An event receiver keeps what the player
 * and recorder post, for tests to wait on.
 */
#include "tests/audio/AudioRig.h"

#include "core/Events.h"
#include "media/GstRef.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileProbe.h"
#include "tests/support/SoundServer.h"

#include <gst/pbutils/pbutils.h>

#include <utility>

namespace kiroda::test {
namespace {

QString Pactl(const QStringList& arguments) { return SoundServer::Shared().Pactl(arguments); }

// The text is cut at spaces to form the arguments, so a file path placed in it must not contain
// one.
bool Launch(const QString& pipeline) {
    return RunGstLaunch(QStringList{QStringLiteral("-q")} + pipeline.split(QLatin1Char(' '), Qt::SkipEmptyParts), 30000)
               .exitCode == 0;
}

}  // namespace

AudioRig& AudioRig::Shared() {
    // Built on the first call and kept for the whole run, so a test that removes the microphone
    // has to restore it for the next one.
    static AudioRig rig;
    return rig;
}

AudioRig::AudioRig() {
    for (const QString& line :
         Pactl({QStringLiteral("list"), QStringLiteral("modules"), QStringLiteral("short")}).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("module-sine-source"))) UnloadModule(line.section(QLatin1Char('\t'), 0, 0));
    RestoreMicrophone();
    // Comes after RestoreMicrophone, which loads the source named here.
    Pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
}

void AudioRig::UnloadModule(const QString& index) { Microphones::Shared().Unload(index); }


QString AudioRig::LoadModule(const QStringList& arguments) {
    return Pactl(QStringList{QStringLiteral("load-module")} + arguments).trimmed();
}

// Emptying mic as its index is handed over is what lets RestoreMicrophone load a new one; while
// mic is set, restoring does nothing.
void AudioRig::RemoveMicrophone() { UnloadModule(std::exchange(mic, QString())); }

void AudioRig::RestoreMicrophone() {
    if (mic.isEmpty())
        mic = Microphones::Shared().Add(QStringLiteral("mic"), 1, QStringLiteral("device.description=Microphone"));
}

// The rig does not keep the returned index: the caller passes it to UnloadModule when done.
QString AudioRig::AddMicArray(int channels, const QString& formFactor) {
    return Microphones::Shared().Add(QStringLiteral("mic_array"), channels,
                                     QStringLiteral("device.form_factor=") + formFactor);
}

// Joins two listings by source index: a stream row with 7 in its second column matches the source
// row starting with 7, whose second column is the name returned. The result is empty while nothing
// records, so tests can poll it.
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
        // The cast comes before the division to keep fractions: 2,500,000,000 ns gives 2.5, not 2.
        result.duration = static_cast<double>(gst_discoverer_info_get_duration(info.get())) / GST_SECOND;
        GList* streams = gst_discoverer_info_get_audio_streams(info.get());
        if (streams) {
            auto* audio = GST_DISCOVERER_AUDIO_INFO(streams->data);
            result.channels = static_cast<int>(gst_discoverer_audio_info_get_channels(audio));
            result.rate = static_cast<int>(gst_discoverer_audio_info_get_sample_rate(audio));
            const CapsRef caps(gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audio)));
            result.codec = QString::fromUtf8(CharsRef(gst_caps_to_string(caps.get())).get());
        }
        // The list belongs to the caller and is freed here, after its first entry has been read.
        gst_discoverer_stream_info_list_free(streams);
    }
    return result;
}

Decoded DecodeWithFfprobe(const QString& path) {
    const FileInfo info = Probe(path);
    const StreamInfo sound = info.First(QStringLiteral("audio"));
    Decoded result;
    result.codec = sound.codec;
    result.channels = sound.channels;
    result.rate = sound.rate;
    result.start = sound.start;
    result.duration = sound.duration;
    result.decodeErrors = info.decodeErrors;
    return result;
}

bool EventTarget::event(QEvent* e) {
    if (e->type() == ToQEventType(EventType::RecordingStarted)) {
        starts << static_cast<RecordingStartedEvent*>(e)->result;
        startTexts << static_cast<RecordingStartedEvent*>(e)->text;
    } else if (e->type() == ToQEventType(EventType::RecordingClosed)) {
        ++closes;
    }
    // Starts and closings are noted above whatever type is watched; only the watched type is
    // counted.
    if (e->type() != type) return QObject::event(e);
    ++count;
    if (type == ToQEventType(EventType::RecordingFailed) || type == ToQEventType(EventType::RecordingNotice))
        texts << static_cast<RecordingReportEvent*>(e)->text;
    return true;
}

QString MakeWmaFile(const QString& path, double seconds) {
    // Rounds down to whole buffers of 1024 samples: 6.0 s gives 258, which is about 5.99 s of
    // sound.
    const int buffers = static_cast<int>(seconds * 44100 / 1024);
    Launch(QStringLiteral("audiotestsrc num-buffers=%1 ! audio/x-raw,rate=44100,channels=2 ! audioconvert "
                          "! avenc_wmav2 bitrate=64000 ! asfmux ! filesink location=%2")
               .arg(buffers)
               .arg(path));
    return path;
}

QString MakeVideoOnlyFile(const QString& path) {
    Launch(QStringLiteral("videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120 ! videoconvert "
                          "! avenc_wmv2 ! asfmux ! filesink location=%1")
               .arg(path));
    return path;
}

}  // namespace kiroda::test
