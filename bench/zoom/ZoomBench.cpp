// The live view in Video Tracing mode with the test rig's camera showing a face, for
// bench/zoom/run.sh:
//   sharpness PROGRAM_FOLDER OUT_FOLDER   traces until the whole view has settled on the
//       face; writes what it shows (view.png) and what the renderer of 320 x 240 frames
//       without filtering showed (unfiltered.png); prints the source rectangle
//   cpu PROGRAM_FOLDER SECONDS [untraced] prints the CPU seconds of the traced preview
//       (or of the preview alone)
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/BenchLoop.h"
#include "capture/VideoRecorder.h"
#include "media/GraphUtils.h"
#include "skin/SkinLayout.h"
#include "tracing/FaceTracker.h"

using namespace kiroda;

namespace {

// The picture area of the program's window: the whole view and its two halves, at the
// sizes the skin's background and picture bitmaps give them.
constexpr QSize BackgroundSize{622, 415};
constexpr QSize PictureAreaSize{431, 251};

struct Area {
    Area() {
        top.resize(BackgroundSize);
        const int half = PictureAreaSize.width() / 2;
        for (QWidget** w : {&whole, &right, &left}) *w = new QWidget(&top);
        whole->setGeometry(QRect(QPoint(10, 10), PictureAreaSize));
        right->setGeometry(10, 10, half, PictureAreaSize.height());
        left->setGeometry(10 + half, 10, PictureAreaSize.width() - half, PictureAreaSize.height());
        top.show();
    }
    VideoWindows Windows() const { return {whole, right, left}; }
    QWidget top;
    QWidget* whole = nullptr;
    QWidget* right = nullptr;
    QWidget* left = nullptr;
};

using bench::CpuSeconds;
using bench::RunFor;

// The traced live view: the graph and the tracer's worker, stopped when it goes.
class TracedPreview {
public:
    bool Start(const QString& programFolder, bool traced = true) {
        if (!tracker.LoadDetector(programFolder)) {
            std::fprintf(stderr, "no libfacedetect.so in %s\n", qPrintable(programFolder));
            return false;
        }
        if (FAILED(recorder.StartPreview(area.Windows(), false))) {
            std::fprintf(stderr, "the live view did not start (is the test camera on GST_PLUGIN_PATH?)\n");
            return false;
        }
        if (!traced) return true;
        shared.videoRecorder = &recorder;
        shared.windows = area.Windows();
        shared.traceRun = true;
        shared.liveTraceDone = false;
        worker = std::thread([this] { tracker.LiveWorker(shared); });
        return true;
    }
    ~TracedPreview() {
        shared.traceRun = false;
        if (worker.joinable()) worker.join();
        recorder.ReleaseGraph();
    }
    // The whole view's source rectangle; empty before the first frame.
    VideoRect Source() {
        VideoRect rect;
        return recorder.Renderer(View::Whole)->GetSourcePosition(rect) == S_OK ? rect : VideoRect{};
    }
    // Runs until the whole view's source has left its rest and then kept still for a
    // second.
    bool Settle(int boundMs) {
        QElapsedTimer timer, still;
        timer.start();
        while (Source() == VideoRect{} && timer.elapsed() < boundMs) RunFor(20);
        const VideoRect rest = Source();
        still.start();
        VideoRect last = rest;
        while (timer.elapsed() < boundMs) {
            RunFor(50);
            const VideoRect now = Source();
            if (!(now == last)) still.restart();
            last = now;
            if (!(now == rest) && still.elapsed() > 1000) return true;
        }
        return false;
    }
    // The newest 320 x 240 frame as an image.
    QImage Frame() {
        int32_t size = 0;
        BITMAPINFOHEADER header;
        if (!recorder.GetImageSize(size) || !recorder.GetBitmapInfoHeader(header)) return {};
        std::vector<uint8_t> bits(size_t(size), 0);
        if (!recorder.GetImage(bits.data())) return {};
        const int stride = (header.biWidth * 3 + 3) & ~3;
        // Bottom-up BGR rows.
        return QImage(bits.data(), header.biWidth, header.biHeight, stride, QImage::Format_BGR888).mirrored();
    }
    QImage WholeView() { return recorder.ViewRenderer(View::Whole)->Window()->grab().toImage(); }

private:
    Area area;
    FaceTracker tracker;
    TraceShared shared;
    VideoRecorder recorder;
    std::thread worker;
};

int Sharpness(const QString& programFolder, const QString& out) {
    TracedPreview preview;
    if (!preview.Start(programFolder)) return 1;
    if (!preview.Settle(30000)) {
        std::fprintf(stderr, "the whole view never settled on a face\n");
        return 1;
    }
    const VideoRect source = preview.Source();
    const QImage view = preview.WholeView();
    // What the view showed when it drew the 320 x 240 frames, unfiltered.
    QImage unfiltered(view.size(), QImage::Format_RGB32);
    QPainter painter(&unfiltered);
    painter.drawImage(unfiltered.rect(), preview.Frame(), QRect(source.left, source.top, source.width, source.height));
    painter.end();
    if (!view.save(out + QStringLiteral("/view.png")) || !unfiltered.save(out + QStringLiteral("/unfiltered.png")))
        return 1;
    std::printf("source %d %d %d %d\n", source.left, source.top, source.width, source.height);
    return 0;
}

// From the start of the graph, as the reference's time runs from its start.
int Cpu(const QString& programFolder, int seconds, bool traced) {
    TracedPreview preview;
    EnsureMediaFramework();  // loading the plugins is not part of the figure
    const double before = CpuSeconds();
    if (!preview.Start(programFolder, traced)) return 1;
    RunFor(seconds * 1000LL);
    std::printf("cpu_seconds %.3f\n", CpuSeconds() - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString programFolder = args.value(2) + QLatin1Char('/');
    if (mode == QLatin1String("sharpness") && args.size() > 3) return Sharpness(programFolder, args.value(3));
    if (mode == QLatin1String("cpu") && args.size() > 3)
        return Cpu(programFolder, args.value(3).toInt(), args.value(4) != QLatin1String("untraced"));
    std::fprintf(stderr, "usage: %s sharpness PROGRAM_FOLDER OUT_FOLDER | cpu PROGRAM_FOLDER SECONDS [untraced]\n",
                 argv[0]);
    return 2;
}
