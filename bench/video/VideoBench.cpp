// Figures of the live video graph, for bench/video/run.sh:
//   cpu SECONDS FOLDER/        preview + recording at the camera's size for SECONDS;
//                              prints the CPU seconds spent until the file had its
//                              first data (the script reads the steady state from outside)
//   reference SECONDS FOLDER/  the same capture, encoding and one display branch by a
//                              bare graph, measured the same way
//   firstframe RUNS            StartPreview to the first painted frame; prints the
//                              first run and min/median/max in ms
#include "bench/BenchLoop.h"
#include "bench/BenchMedia.h"
#include "capture/VideoRecorder.h"
#include "library/RecordingStore.h"
#include "media/GraphUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using kiroda::View;

// A window with the three widgets the recorder draws into: left and right split the whole view's
// 320 pixels at x 170, 160 each. The widgets are children of top and go with it, while Windows()
// hands out plain pointers. The functions below therefore declare the Area before the recorder, so
// that it is destroyed after it.
struct Area {
    Area() {
        top.resize(622, 415);
        for (QWidget** w : {&whole, &right, &left}) *w = new QWidget(&top);
        whole->setGeometry(10, 10, 320, 240);
        right->setGeometry(10, 10, 160, 240);
        left->setGeometry(170, 10, 160, 240);
        top.show();
    }
    kiroda::VideoWindows Windows() const { return {whole, right, left}; }
    QWidget top;
    QWidget* whole = nullptr;
    QWidget* right = nullptr;
    QWidget* left = nullptr;
};

using kiroda::bench::RunFor;

int Cpu(int seconds, const QString& folder) {
    Area area;
    kiroda::VideoRecorder recorder;
    const QString file = kiroda::MakeTimestampedFileName(folder, QStringLiteral(".wmv"));
    if (recorder.StartRecording(file, area.Windows()) != kiroda::S_OK) return 1;
    std::printf("startup_cpu_seconds %.3f\n", kiroda::bench::AwaitFileData(file, 10000));
    std::fflush(stdout);
    RunFor(seconds * 1000LL);
    recorder.ReleaseGraph();
    return 0;
}

// The recorder's work by hand: the camera at its size into a tee; the writer's sound
// branch and its leaky queue, encoder, muxer and unbuffered file on the system clock;
// one display branch converting every frame to the views' BGRx. avenc_wmv2 stamps its
// output 1000 hours late, which the program mends before the muxer; here the muxer
// holds the pictures back behind the sound, so an unbounded queue takes them there, or
// the camera would stall after a second and the reference encode a tenth of the frames.
int Reference(int seconds, const QString& folder) {
    const QString file = QDir(folder).filePath(QStringLiteral("reference.wmv"));
    const kiroda::ElementRef graph = kiroda::bench::MakeReferenceGraph(
        QStringLiteral("kirodafakesrc source=pattern:ball width=320 height=240 ! tee name=t "
                       "t. ! queue leaky=downstream max-size-buffers=0 max-size-bytes=0 max-size-time=3000000000 "
                       "! videoconvert ! avenc_wmv2 bitrate=700000 "
                       "! queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! mux.video_0 ") +
        kiroda::bench::SoundRecordingBranch(QStringLiteral("microphone")) + QStringLiteral(" ! mux.audio_0 ") +
        kiroda::bench::RecordingFile(file) +
        QStringLiteral(" t. ! queue ! videoconvert ! video/x-raw,format=BGRx ! fakesink sync=false"));
    if (!graph || gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return 1;
    std::printf("startup_cpu_seconds %.3f\n", kiroda::bench::AwaitFileData(file, 10000));
    std::fflush(stdout);
    RunFor(seconds * 1000LL);
    kiroda::bench::EndRecording(graph.get());
    return 0;
}

int FirstFrame(int runs) {
    Area area;
    std::vector<qint64> times;
    for (int run = 0; run < runs; ++run) {
        kiroda::VideoRecorder recorder;
        QElapsedTimer timer;
        timer.start();
        if (recorder.StartPreview(area.Windows(), false) != kiroda::S_OK) return 1;
        while (recorder.ViewRenderer(View::Whole)->FramesPainted() == 0 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(timer.elapsed());
        recorder.ReleaseGraph();
    }
    // The first run apart: it alone loads the camera's plugins.
    const qint64 first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("first_frame_ms first run %lld; min %lld, median %lld, max %lld (%d runs)\n",
                static_cast<long long>(first), static_cast<long long>(times.front()),
                static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.back()), runs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int value = args.value(2, QStringLiteral("10")).toInt();
    if (mode == QLatin1String("cpu")) return Cpu(value, args.value(3, QStringLiteral("/tmp/")));
    if (mode == QLatin1String("firstframe")) return FirstFrame(value);
    if (mode == QLatin1String("reference")) return Reference(value, args.value(3, QStringLiteral("/tmp/")));
    std::fprintf(stderr, "usage: %s cpu|reference SECONDS FOLDER/ | firstframe RUNS\n", argv[0]);
    return 2;
}
