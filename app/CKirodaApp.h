#pragma once

#include "platform/SingleInstance.h"

#include <QApplication>

namespace kiroda {

class CKirodaApp : public QApplication {
    Q_OBJECT
public:
    CKirodaApp(int& argc, char** argv);
    // False when another instance runs: the process then ends at once, silently.
    bool InitInstance();
    int Run();

private:
    SingleInstance instance;
};

}  // namespace kiroda
