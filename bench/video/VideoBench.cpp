// Figures of the live video graph, for bench/video/run.sh:
//   cpu SECONDS          preview + recording at the camera's size; prints CPU seconds
//   firstframe RUNS      StartPreview to the first painted frame; prints the median in ms
//   memory SECONDS       preview only; prints resident KiB after 60 s and at the end
#include "bench/BenchLoop.h"
#include "capture/VideoRecorder.h"
#include "library/RecordingStore.h"
#include "media/GraphUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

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

using kiroda::bench::CpuSeconds;
using kiroda::bench::RunFor;

// Takes the number from a line such as "VmRSS:   51200 kB": mid(6) drops the label, trimming the
// blanks, and the first word left is 51200. Gives -1 when no such line can be read.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int Cpu(int seconds, const QString& folder) {
    Area area;
    kiroda::VideoRecorder recorder;
    kiroda::EnsureMediaFramework();  // loading the plugins is not part of the figure
    // Read before StartRecording, so building the graph counts in the figure; the second reading
    // follows ReleaseGraph, so stopping it counts too.
    const double before = CpuSeconds();
    const QString file = kiroda::MakeTimestampedFileName(folder, QStringLiteral(".wmv"));
    if (recorder.StartRecording(file, area.Windows()) != kiroda::S_OK) return 1;
    RunFor(seconds * 1000LL);
    recorder.ReleaseGraph();
    std::printf("cpu_seconds %.3f\n", CpuSeconds() - before);
    return 0;
}

// A new recorder for each run makes every time include building the graph from nothing; the
// windows are shared by all runs.
int FirstFrame(int runs) {
    Area area;
    std::vector<qint64> times;
    for (int run = 0; run < runs; ++run) {
        kiroda::VideoRecorder recorder;
        QElapsedTimer timer;
        timer.start();
        if (recorder.StartPreview(area.Windows(), false) != kiroda::S_OK) return 1;
        // The frame is painted by this thread's event loop, so the wait has to keep processing
        // events; sleeping here would hold back the paint it waits for.
        while (recorder.ViewRenderer(View::Whole)->FramesPainted() == 0 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(timer.elapsed());
        recorder.ReleaseGraph();
    }
    std::sort(times.begin(), times.end());
    // With 11 runs the median is times[5], the sixth of the sorted times; with 10 it is also
    // times[5], the upper of the middle two.
    std::printf("first_frame_ms_median %lld (min %lld, max %lld, runs %d)\n", static_cast<long long>(times[times.size() / 2]),
                static_cast<long long>(times.front()), static_cast<long long>(times.back()), runs);
    return 0;
}

int Memory(int seconds) {
    Area area;
    kiroda::VideoRecorder recorder;
    if (recorder.StartPreview(area.Windows(), false) != kiroda::S_OK) return 1;
    // For 300 seconds the readings come after 60 and after 240 more. For 40 they both come at 40,
    // the second wait being 0, so the growth says nothing about a run of a minute or less.
    const int first = std::min(seconds, 60);
    RunFor(first * 1000LL);
    const long atMinute = ResidentKiB();
    RunFor((seconds - first) * 1000LL);
    const long atEnd = ResidentKiB();
    std::printf("rss_kib_after_%ds %ld\nrss_kib_after_%ds %ld\nrss_growth_kib %ld\n", first, atMinute, seconds, atEnd,
                atEnd - atMinute);
    recorder.ReleaseGraph();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // before it; one already set by the caller wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int value = args.value(2, QStringLiteral("10")).toInt();
    if (mode == QLatin1String("cpu")) return Cpu(value, args.value(3, QStringLiteral("/tmp/")));
    if (mode == QLatin1String("firstframe")) return FirstFrame(value);
    if (mode == QLatin1String("memory")) return Memory(value);
    std::fprintf(stderr, "usage: %s cpu SECONDS FOLDER/ | firstframe RUNS | memory SECONDS\n", argv[0]);
    return 2;
}
