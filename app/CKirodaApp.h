#pragma once

#include "platform/SingleInstance.h"

#include <QApplication>

#include <functional>

namespace kiroda {

class CKirodaApp : public QApplication {
    Q_OBJECT
public:
    CKirodaApp(int& argc, char** argv);
    // False when another instance runs: the process then ends at once, silently.
    bool InitInstance();
    // Builds the main window and runs it until it closes. A tool that measures the
    // program can look at the window just before it opens.
    int Run(const std::function<void(class MainDlg&)>& beforeShow = {});

private:
    SingleInstance instance;
};

}  // namespace kiroda
