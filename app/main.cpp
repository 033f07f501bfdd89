/*
 * Ends before the window opens on an answered command line or a refused instance.
 */
#include "app/CKirodaApp.h"
#include "app/CommandLine.h"

int main(int argc, char** argv) {
    if (const auto exitCode = kiroda::HandleCommandLine(argc, argv)) return *exitCode;
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 0;
    return app.Run();
}
