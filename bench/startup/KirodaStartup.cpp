// The program's own start-up, measured to the first paint of its window.
#include "app/CKirodaApp.h"
#include "bench/startup/FirstPaint.h"
#include "controller/MainDlg.h"
#include "platform/MessageBox.h"

#include <cstdlib>

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 0;
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 1;
    // A start-up message would wait for a click; the measurement does not.
    kiroda::SetMessageSink([](const kiroda::Message&) {});
    std::unique_ptr<FirstPaint> probe;
    return app.Run([&](kiroda::MainDlg& dialog) { probe = std::make_unique<FirstPaint>(&dialog, idleSeconds); });
}
