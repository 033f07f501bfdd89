/*
 * Starts the program once: a second start exits with 0 before the main window is built.
 */
#include "app/CKirodaApp.h"

int main(int argc, char** argv) {
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 0;
    return app.Run();
}
