// The Video modes in the program's own window with every real part:
//   RUNS                        from a press of the Video mode button to the first
//                               preview frame painted: RUNS presses, each after a return
//                               to Solo; prints the median in ms
//   cpu video|tracing SECONDS   the CPU seconds of the program while it shows the mode's
//                               preview for SECONDS, from the press of its button, and
//                               the frames its views painted
#include "app/CKirodaApp.h"
#include "controller/MainDlg.h"
#include "core/ControlIds.h"
#include "core/StartupWork.h"
#include "platform/MessageBox.h"
#include "video/VideoRenderer.h"

#include "bench/BenchLoop.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QWidget* Control(QWidget& dialog, int id) {
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        if (widget->property(kiroda::ControlIdProperty).toInt() == id) return widget;
    return nullptr;
}

bool FramePainted(QWidget* owner) {
    for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (kiroda::FramesPaintedBy(child) > 0) return true;
    return false;
}

// The frames the views now in the dialog have painted.
int FramesPainted(QWidget& dialog) {
    int frames = 0;
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        frames += std::max(0, kiroda::FramesPaintedBy(widget));
    return frames;
}

using kiroda::bench::CpuSeconds;
using kiroda::bench::RunFor;

// Presses the button and runs the UI until a frame shows; -1 after 10 s without one.
qint64 PressUntilPainted(QAbstractButton* button, QWidget* whole) {
    QElapsedTimer timer;
    timer.start();
    button->click();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (FramePainted(whole) || timer.elapsed() > 10000) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return FramePainted(whole) ? timer.elapsed() : -1;
}

void MeasureFirstFrame(kiroda::MainDlg& dialog, int runs) {
    auto* video = qobject_cast<QAbstractButton*>(Control(dialog, kiroda::IDC_VIDEO));
    auto* solo = qobject_cast<QAbstractButton*>(Control(dialog, kiroda::IDC_SOLO));
    QWidget* whole = Control(dialog, kiroda::IDC_WHOLE);
    std::vector<qint64> times;
    for (int run = 0; run < runs && video && solo && whole; ++run) {
        solo->click();
        RunFor(300);
        const qint64 ms = PressUntilPainted(video, whole);
        if (ms < 0) break;
        times.push_back(ms);
    }
    if (times.size() == size_t(runs)) {
        std::sort(times.begin(), times.end());
        std::printf("mode_button_to_first_frame_ms_median %lld (min %lld, max %lld, runs %d)\n",
                    static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.front()),
                    static_cast<long long>(times.back()), runs);
    } else {
        std::printf("mode_button_to_first_frame failed: no frame painted within 10 s\n");
    }
    std::fflush(stdout);
    dialog.reject();
}

// From Solo, where no graph runs, as the reference's time runs from its start; once
// the work the program defers past its start (icons, the first microphone lookup) is
// done, which a user who picks the mode later does not meet either.
void MeasureCpu(kiroda::MainDlg& dialog, int mode, int seconds) {
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, mode));
    auto* solo = qobject_cast<QAbstractButton*>(Control(dialog, kiroda::IDC_SOLO));
    if (button && solo) {
        solo->click();
        RunFor(std::chrono::milliseconds(kiroda::DeferredStartupWork).count() + 500);
        const double before = CpuSeconds();
        button->click();
        RunFor(seconds * 1000LL);
        std::printf("cpu_seconds %.3f\nframes_painted %d\n", CpuSeconds() - before, FramesPainted(dialog));
        std::fflush(stdout);
    }
    dialog.reject();
}

}  // namespace

int main(int argc, char** argv) {
    const bool cpu = argc > 3 && std::strcmp(argv[1], "cpu") == 0;
    const int mode = cpu && std::strcmp(argv[2], "tracing") == 0 ? kiroda::IDC_VIDEO_TRACING : kiroda::IDC_VIDEO;
    // Presses, or seconds of preview.
    const int runs = std::max(1, cpu ? std::atoi(argv[3]) : argc > 1 ? std::atoi(argv[1]) : 11);
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 1;
    kiroda::SetMessageSink([](const kiroda::Message&) {});
    return app.Run([&](kiroda::MainDlg& dialog) {
        // Once the window is up and idle, as a user would find it.
        QTimer::singleShot(500, &dialog, [&dialog, cpu, mode, runs] {
            if (cpu)
                MeasureCpu(dialog, mode, runs);
            else
                MeasureFirstFrame(dialog, runs);
        });
    });
}
