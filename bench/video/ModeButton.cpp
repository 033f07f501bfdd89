// The Video modes in the program's own window with every real part:
//   RUNS                        from a press of the Video mode button to the first
//                               preview frame painted: RUNS presses, each after a return
//                               to Solo; prints the first run and min/median/max in ms
//   cpu video|tracing SECONDS   shows the mode's preview for SECONDS from the press of
//                               its button (once the window is up and its deferred
//                               start-up work done); prints the frames its views
//                               painted. bench/video/run.sh reads the CPU time of the
//                               process in a steady window from outside.
//   memory ROUNDS               ROUNDS times: Video, a recording, Video Tracing, Photo
//                               and a photo, Solo and a recording, Conference; prints
//                               the resident memory, the open descriptors and the
//                               threads after each round
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/CKirodaApp.h"
#include "bench/BenchLoop.h"
#include "bench/BenchWindow.h"
#include "controller/MainDlg.h"
#include "core/StartupWork.h"
#include "platform/MessageBox.h"

namespace {

using kiroda::bench::Button;
using kiroda::bench::Control;
using kiroda::bench::RunFor;

bool FramePainted(QWidget* owner) {
    for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (kiroda::FramesPaintedBy(child) > 0) return true;
    return false;
}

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

// The first run apart: it alone finds the camera's plugins and the views unmade.
void MeasureFirstFrame(kiroda::MainDlg& dialog, int runs) {
    auto* video = Button(dialog, kiroda::IDC_VIDEO);
    auto* solo = Button(dialog, kiroda::IDC_SOLO);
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
        const qint64 first = times.front();
        std::sort(times.begin(), times.end());
        std::printf("mode_button_to_first_frame_ms first run %lld; min %lld, median %lld, max %lld (%d runs)\n",
                    static_cast<long long>(first), static_cast<long long>(times.front()),
                    static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.back()), runs);
    } else {
        std::printf("mode_button_to_first_frame failed: no frame painted within 10 s\n");
    }
    std::fflush(stdout);
    dialog.reject();
}

// From Solo, where no graph runs, once the work the program defers past its start
// (icons, the encoders, the first microphone lookup) is done, which a user who picks
// the mode later does not meet either.
void ShowPreview(kiroda::MainDlg& dialog, int mode, int seconds) {
    auto* button = Button(dialog, mode);
    auto* solo = Button(dialog, kiroda::IDC_SOLO);
    if (button && solo) {
        solo->click();
        RunFor(std::chrono::milliseconds(kiroda::DeferredStartupWork).count() + 1000);
        button->click();
        RunFor(seconds * 1000LL);
        std::printf("frames_painted %d\n", kiroda::bench::FramesPainted(dialog));
        std::fflush(stdout);
    }
    dialog.reject();
}

// Every mode entered and left, each recording mode recording, as a long day's use does.
void SwitchAndRecord(kiroda::MainDlg& dialog, int rounds) {
    struct Step {
        int button;
        int ms;
    };
    using namespace kiroda;
    const Step round[] = {{IDC_VIDEO, 2000}, {IDC_RECORD, 3000},    {IDC_STOP, 1500}, {IDC_VIDEO_TRACING, 2000},
                          {IDC_PHOTO, 1500}, {IDC_RECORD, 1500},    {IDC_SOLO, 1000}, {IDC_RECORD, 2000},
                          {IDC_STOP, 1000},  {IDC_CONFERENCE, 1000}};
    for (int r = 1; r <= rounds; ++r) {
        for (const Step& step : round) {
            if (QAbstractButton* button = Button(dialog, step.button)) button->click();
            RunFor(step.ms);
        }
        std::printf("round %d: rss_kib %ld fds %ld threads %ld\n", r, bench::ProcessStatus("VmRSS"),
                    bench::OpenDescriptors(), bench::ProcessStatus("Threads"));
        std::fflush(stdout);
    }
    dialog.reject();
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const bool cpu = std::strcmp(mode, "cpu") == 0 && argc > 3;
    const bool memory = std::strcmp(mode, "memory") == 0;
    const int view = cpu && std::strcmp(argv[2], "tracing") == 0 ? kiroda::IDC_VIDEO_TRACING : kiroda::IDC_VIDEO;
    // Presses, seconds of preview or rounds.
    const int count = std::max(1, cpu      ? std::atoi(argv[3])
                                  : memory ? (argc > 2 ? std::atoi(argv[2]) : 10)
                                           : (argc > 1 ? std::atoi(argv[1]) : 11));
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 1;
    kiroda::SetMessageSink([](const kiroda::Message&) {});
    return app.Run([&](kiroda::MainDlg& dialog) {
        // Once the window is up and idle, as a user would find it.
        QTimer::singleShot(500, &dialog, [&dialog, cpu, memory, view, count] {
            if (cpu)
                ShowPreview(dialog, view, count);
            else if (memory)
                SwitchAndRecord(dialog, count);
            else
                MeasureFirstFrame(dialog, count);
        });
    });
}
