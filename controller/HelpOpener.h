#pragma once

#include "controller/HelpWindow.h"

#include <QObject>
#include <QPointer>

namespace kiroda {

// Opens the help file with the desktop's program for its type (xdg-open). Where the
// desktop has none, or it fails, the program shows the file's page in a window of its
// own, so help always appears.
class HelpOpener : public QObject {
    Q_OBJECT
public:
    explicit HelpOpener(QWidget* parent);

    void Open(const QString& helpFile);
    // The program's own help window, while it is open.
    HelpWindow* Window() const { return window; }

Q_SIGNALS:
    // The help is on its way to the desktop's program, or shown in the own window.
    void Settled();

private:
    void OpenWithDesktop(const QString& helpFile);
    void ShowOwnWindow(const QString& helpFile);

    QWidget* parentWidget;
    QPointer<HelpWindow> window;
};

}  // namespace kiroda
