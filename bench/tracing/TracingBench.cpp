// The live tracer's cost on top of the live view, in CPU time of the whole process:
// the camera (the test rig's, showing a face), the graph, the three views painted
// offscreen, and then the tracer detecting four times a second.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <thread>

#include "capture/VideoRecorder.h"
#include "tests/facedetect/FaceFrames.h"
#include "tracing/FaceTracker.h"

using namespace kiroda;

namespace {

// User plus system time of all threads, so work on the tracer's thread counts as well; 2 s and
// 500000 us make 2.5.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the UI for the given time; the process's CPU seconds meanwhile.
double CpuOver(int seconds) {
    const double before = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    // processEvents returns as soon as nothing is pending, so without the sleep this loop would
    // spin and its own CPU time would swamp the figure.
    while (timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return CpuSeconds() - before;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tracing PROGRAM_FOLDER [SECONDS]\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    if (!test::FacePhotosAvailable()) {
        std::fprintf(stderr, "the face photos of python3-skimage are missing\n");
        return 2;
    }
    // The folder is deleted with this object, so the picture stays on disk through both
    // measurements.
    QTemporaryDir dir;
    const QString face = dir.filePath(QStringLiteral("face.png"));
    test::OneFaceFrame(640, 480).image.save(face);
    qputenv("KIRODA_FAKE_CAMERA", face.toLocal8Bit());

    FaceTracker tracker;
    if (!tracker.LoadDetector(programFolder)) {
        std::fprintf(stderr, "no libfacedetect.so in %s\n", qPrintable(programFolder));
        return 2;
    }
    QWidget top;
    top.resize(622, 415);
    // The halves tile the whole view's rectangle: 160 + 160 = 320 wide, the left one starting at
    // 10 + 160 = 170. All three belong to top, which is declared before the recorder and so
    // outlives it.
    auto* whole = new QWidget(&top);
    whole->setGeometry(10, 10, 320, 240);
    auto* right = new QWidget(&top);
    right->setGeometry(10, 10, 160, 240);
    auto* left = new QWidget(&top);
    left->setGeometry(170, 10, 160, 240);
    top.show();

    VideoRecorder recorder;
    const VideoWindows windows{whole, right, left};
    if (FAILED(recorder.StartPreview(windows, false))) {
        std::fprintf(stderr, "the live view did not start (is the test camera on GST_PLUGIN_PATH?)\n");
        return 1;
    }
    CpuOver(3);  // plugins loaded, first frames painted

    const double alone = CpuOver(seconds);
    // The worker uses shared, tracker and recorder by reference, so all three must live until join
    // returns. The fields are filled in before the thread starts.
    TraceShared shared;
    shared.videoRecorder = &recorder;
    shared.windows = windows;
    shared.traceRun = true;
    shared.liveTraceDone = false;
    std::thread worker([&] { tracker.LiveWorker(shared); });
    // Events go on being handled on this thread while the worker traces, as in the first span, so
    // the difference between the two is the tracer's share.
    const double traced = CpuOver(seconds);
    // Cleared before join, which blocks until LiveWorker returns.
    shared.traceRun = false;
    worker.join();
    // Read once the worker has ended, so tracing no longer changes it, and before the graph is
    // released.
    VideoRect zoom;
    recorder.Renderer(View::Whole)->GetSourcePosition(zoom);
    recorder.ReleaseGraph();

    // With 6.0 s alone and 7.2 s traced over 30 s, the extra is 1.2 / 30 * 100 = 4 % of a core and
    // the ratio 1.20.
    const double extra = (traced - alone) / seconds * 100;
    std::printf("live view alone:       %.2f s CPU in %d s (%.1f %% of one core)\n", alone, seconds,
                alone / seconds * 100);
    std::printf("with the live tracer:  %.2f s CPU in %d s (%.1f %% of one core)\n", traced, seconds,
                traced / seconds * 100);
    std::printf("tracer's extra:        %.1f %% of one core (target <= 5 %%), ratio %.2f\n", extra,
                alone > 0 ? traced / alone : 0.0);
    std::printf("Whole view at the end: (%d, %d, %d, %d)\n", zoom.left, zoom.top, zoom.width, zoom.height);
    return 0;
}
