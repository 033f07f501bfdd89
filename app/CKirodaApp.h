#pragma once

#include "platform/SingleInstance.h"
#include "platform/Translations.h"

#include <QApplication>

#include <functional>

namespace kiroda {

class CKirodaApp : public QApplication {
    Q_OBJECT
public:
    CKirodaApp(int& argc, char** argv);
    // False when another instance runs: it is asked to raise its window, and this
    // process then ends at once, silently. Also false, after a message saying why, when
    // no lock can be taken.
    bool InitInstance();
    // The About command (ID_APP_ABOUT), which nothing in the window issues.
    void OnAppAbout();
    // Builds the main window and runs it until it closes. A tool that measures the
    // program can look at the window just before it opens.
    int Run(const std::function<void(class MainDlg&)>& beforeShow = {});

private:
    SingleInstance instance;
    Translations translations;  // the user's language, in place before any window
};

}  // namespace kiroda
