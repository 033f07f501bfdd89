// Playback in the program's own window with every real part:
//   bench_playback SECONDS   enters Video mode (which selects the newest recording),
//                            presses Play once the window's deferred start-up work is
//                            done, and plays for SECONDS; prints the frames the views
//                            painted. bench/playback/run.sh reads the process's CPU time
//                            in a steady window from outside.
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/CKirodaApp.h"
#include "bench/BenchLoop.h"
#include "bench/BenchWindow.h"
#include "controller/MainDlg.h"
#include "core/StartupWork.h"
#include "platform/MessageBox.h"

namespace {

void Play(kiroda::MainDlg& dialog, int seconds) {
    QAbstractButton* video = kiroda::bench::Button(dialog, kiroda::IDC_VIDEO);
    QAbstractButton* play = kiroda::bench::Button(dialog, kiroda::IDC_PLAY);
    if (video && play) {
        video->click();
        kiroda::bench::RunFor(std::chrono::milliseconds(kiroda::DeferredStartupWork).count() + 1000);
        play->click();
        kiroda::bench::RunFor(seconds * 1000LL);
        std::printf("frames_painted %d\n", kiroda::bench::FramesPainted(dialog));
        std::fflush(stdout);
    }
    dialog.reject();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 1;
    kiroda::SetMessageSink([](const kiroda::Message&) {});
    return app.Run([&](kiroda::MainDlg& dialog) {
        // Once the window is up and idle, as a user would find it.
        QTimer::singleShot(500, &dialog, [&dialog, seconds] { Play(dialog, seconds); });
    });
}
