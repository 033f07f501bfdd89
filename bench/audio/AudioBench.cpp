// Figures of the audio recorder and player, for bench/audio/run.sh; each mode measures
// Kiroda's object and a bare GStreamer graph doing the same work:
//   record SECONDS FOLDER     one Solo recording of that length through AudioRecorder;
//                             prints the CPU seconds spent until the file had its first
//                             data (the script measures the steady state from outside)
//   reference SECONDS FOLDER  the same recording by the bare graph, the same way
//   stop RUNS FOLDER          Stop to a closed, decodable file; medians in ms
//   play RUNS FILE            Play to the first buffer at the sink; medians in ms
// The bare recording graph is the recorder's, element for element and setting for
// setting (bench/BenchMedia.h): the server's source in 40 ms pieces, the writer's
// format, leaky queue, encoder, muxer and unbuffered file, on the system clock, ended
// by EOS. What the program spends beyond it is its own.
#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "bench/BenchMedia.h"
#include "library/RecordingStore.h"
#include "media/GraphUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seconds of sound in the file, or a negative number when it does not decode.
double DecodedSeconds(const QString& path) {
    const kiroda::GObjectRef<GstDiscoverer> discoverer(gst_discoverer_new(10 * GST_SECOND, nullptr));
    const kiroda::CharsRef uri(gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr));
    const kiroda::GObjectRef<GstDiscovererInfo> info(gst_discoverer_discover_uri(discoverer.get(), uri.get(), nullptr));
    double seconds = -1;
    if (info && gst_discoverer_info_get_result(info.get()) == GST_DISCOVERER_OK) {
        GList* audio = gst_discoverer_info_get_audio_streams(info.get());
        if (audio) seconds = static_cast<double>(gst_discoverer_info_get_duration(info.get())) / GST_SECOND;
        gst_discoverer_stream_info_list_free(audio);
    }
    return seconds;
}

void PrintRow(const char* what, const std::vector<double>& kiroda, const std::vector<double>& bare, int failed) {
    const double k = Median(kiroda);
    const double b = Median(bare);
    std::printf("%s median: kiroda %.1f ms, bare pipeline %.1f ms, ratio %.2f (%zu runs, %d undecodable)\n", what, k, b,
                b > 0 ? k / b : 0.0, kiroda.size(), failed);
}

int Record(int seconds, const QString& folder) {
    kiroda::AudioRecorder recorder;
    const QString file = kiroda::MakeTimestampedFileName(folder, QStringLiteral(".wma"));
    if (recorder.Start(file, false) != kiroda::S_OK) return 1;
    std::printf("startup_cpu_seconds %.3f\n", kiroda::bench::AwaitFileData(file, 10000));
    std::fflush(stdout);
    Spin(seconds * 1000);
    recorder.Stop();
    return 0;
}

kiroda::ElementRef ReferenceRecording(const QString& path) {
    return kiroda::bench::MakeReferenceGraph(kiroda::bench::SoundRecordingBranch(QStringLiteral("microphone")) +
                                             QStringLiteral(" ! mux.audio_0 ") + kiroda::bench::RecordingFile(path));
}

int Reference(int seconds, const QString& folder) {
    const QString file = QDir(folder).filePath(QStringLiteral("reference.wma"));
    const kiroda::ElementRef graph = ReferenceRecording(file);
    if (!graph || gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return 1;
    std::printf("startup_cpu_seconds %.3f\n", kiroda::bench::AwaitFileData(file, 10000));
    std::fflush(stdout);
    Spin(seconds * 1000);
    kiroda::bench::EndRecording(graph.get());
    return 0;
}

// The reference's Stop: EOS at the source, wait for it on the bus, NULL.
double BareStop(const QString& path) {
    const kiroda::ElementRef pipeline = ReferenceRecording(path);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    Spin(1000);
    const auto start = Clock::now();
    kiroda::bench::EndRecording(pipeline.get());
    return Ms(Clock::now() - start);
}

int Stop(int runs, const QString& folder) {
    std::vector<double> kiroda, bare;
    int failed = 0;
    kiroda::AudioRecorder recorder;
    for (int i = 0; i < runs; ++i) {
        // One recording a second: the file names carry the time to the second.
        Spin(1000);
        const QString file = kiroda::MakeTimestampedFileName(folder, QStringLiteral(".wma"));
        if (recorder.Start(file, false) != kiroda::S_OK) return 1;
        Spin(1000);
        const auto start = Clock::now();
        recorder.Stop();
        // Stop returns at once; the file is closed on the media worker.
        while (recorder.Closing()) Spin(1);
        kiroda.push_back(Ms(Clock::now() - start));
        if (DecodedSeconds(recorder.FileName()) < 0.5) ++failed;

        const QString path = QDir(folder).filePath(QStringLiteral("bare-%1.wma").arg(i));
        bare.push_back(BareStop(path));
        if (DecodedSeconds(path) < 0.5) ++failed;
    }
    PrintRow("stop to closed file", kiroda, bare, failed);
    return 0;
}

// Timed from PLAYING to the first buffer at the sink's input.
double TimeToFirstSound(GstElement* graph, GstElement* sink) {
    std::atomic<bool> arrived{false};
    gst_pad_add_probe(
        kiroda::PadRef::Adopt(gst_element_get_static_pad(sink, "sink")).get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer flag) {
            static_cast<std::atomic<bool>*>(flag)->store(true);
            return GST_PAD_PROBE_REMOVE;
        },
        &arrived, nullptr);
    const auto start = Clock::now();
    gst_element_set_state(graph, GST_STATE_PLAYING);
    while (!arrived && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double ms = Ms(Clock::now() - start);
    gst_element_set_state(graph, GST_STATE_NULL);
    return ms;
}

// The least any player does with a ".wma" file: read, demux, decode, convert, play;
// no type-finding, no autoplugging.
double BarePlay(const QString& file) {
    const kiroda::ElementRef graph = kiroda::ElementRef::RefSink(gst_parse_launch(
        QStringLiteral("filesrc location=\"%1\" ! asfdemux ! avdec_wmav2 ! audioconvert ! audioresample "
                       "! pulsesink name=sink")
            .arg(file)
            .toUtf8()
            .constData(),
        nullptr));
    const kiroda::ElementRef sink = kiroda::bench::FindInside(graph.get(), "sink");
    return graph && sink ? TimeToFirstSound(graph.get(), sink.get()) : -1;
}

// playbin as the player sets it up (sound only, a sink of its own, no pictures).
double PlaybinPlay(const QString& file) {
    const kiroda::ElementRef player = kiroda::ElementRef::RefSink(gst_element_factory_make("playbin", nullptr));
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    GstElement* noVideo = gst_element_factory_make("fakesink", nullptr);
    const kiroda::CharsRef uri(gst_filename_to_uri(file.toLocal8Bit().constData(), nullptr));
    g_object_set(player.get(), "uri", uri.get(), "audio-sink", sink, "video-sink", noVideo, "flags", 0x2, nullptr);
    return TimeToFirstSound(player.get(), sink);
}

int Play(int runs, const QString& file) {
    std::vector<double> kiroda, heard, bare, playbin;
    int failed = 0;
    kiroda::AudioPlayer player;
    for (int i = 0; i < runs; ++i) {
        // PlayFile returns once the graph has prerolled, that is once the first buffer
        // has reached the sink.
        const auto start = Clock::now();
        if (player.PlayFile(file, nullptr) != kiroda::S_OK) ++failed;
        kiroda.push_back(Ms(Clock::now() - start));
        // And until the sink reports a position past zero: the sound is playing.
        double position = 0;
        while (Clock::now() - start < std::chrono::seconds(5) && !(player.GetPositionSeconds(position) && position > 0))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        heard.push_back(Ms(Clock::now() - start));
        player.ReleaseGraph();
        bare.push_back(BarePlay(file));
        playbin.push_back(PlaybinPlay(file));
    }
    PrintRow("play to first buffer at the sink", kiroda, bare, failed);
    std::printf("play to first buffer at the sink median: playbin set up as the player %.1f ms\n", Median(playbin));
    std::printf("play to a position past zero median: kiroda %.1f ms\n", Median(heard));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kiroda::EnsureMediaFramework();
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s record|reference SECONDS FOLDER | stop RUNS FOLDER | play RUNS FILE\n",
                     argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const QString path = QString::fromLocal8Bit(argv[3]);
    if (!std::strcmp(argv[1], "record")) return Record(count, path);
    if (!std::strcmp(argv[1], "reference")) return Reference(count, path);
    if (!std::strcmp(argv[1], "stop")) return Stop(count, path);
    if (!std::strcmp(argv[1], "play")) return Play(count, path);
    return 2;
}
