// Playback in the program's own window with every real part:
//   bench_playback video|tracing SECONDS   enters the mode (which selects its newest
//                            recording), presses Play once the window's deferred start-up
//                            work is done, and plays for SECONDS; prints the frames the
//                            views painted. Video Tracing traces the recording again as it
//                            plays. bench/playback/run.sh reads the process's CPU time in
//                            a steady window from outside.
//   bench_playback face PATH  writes a camera-sized picture of one face, for the camera
//                            the traced recording is made with.
// It lives beside the program, whose folder holds the face-detection library.
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/CKirodaApp.h"
#include "bench/BenchLoop.h"
#include "bench/BenchWindow.h"
#include "controller/MainDlg.h"
#include "core/StartupWork.h"
#include "platform/MessageBox.h"
#include "tests/facedetect/FaceFrames.h"

namespace {

void Play(kiroda::MainDlg& dialog, int mode, int seconds) {
    QAbstractButton* modeButton = kiroda::bench::Button(dialog, mode);
    QAbstractButton* play = kiroda::bench::Button(dialog, kiroda::IDC_PLAY);
    if (modeButton && play) {
        modeButton->click();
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
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_playback video|tracing SECONDS | face PATH\n");
        return 2;
    }
    if (std::strcmp(argv[1], "face") == 0) {
        QGuiApplication app(argc, argv);
        QString missing;
        if (!kiroda::test::FacePhotosAvailable(&missing)) {
            std::fprintf(stderr, "%s\n", qPrintable(missing));
            return 2;
        }
        return kiroda::test::OneFaceFrame(320, 240).image.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    const int mode = std::strcmp(argv[1], "tracing") == 0 ? kiroda::IDC_VIDEO_TRACING : kiroda::IDC_VIDEO;
    const int seconds = std::atoi(argv[2]);
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 1;
    kiroda::SetMessageSink([](const kiroda::Message&) {});
    return app.Run([&](kiroda::MainDlg& dialog) {
        // Once the window is up and idle, as a user would find it.
        QTimer::singleShot(500, &dialog, [&dialog, mode, seconds] { Play(dialog, mode, seconds); });
    });
}
