/*
 * Tries the desktop first: Open asks xdg-mime for a default program, OpenWithDesktop runs
 * xdg-open, and a process that does not start or exits with an error leads to ShowOwnWindow. Once
 * a process has started, the rest follows from its Finished signal, after Open has returned.
 */
#include "controller/HelpOpener.h"

#include "controller/HelpWindow.h"
#include "platform/ChildProcess.h"

#include <QMimeDatabase>
#include <QWidget>

namespace kiroda {

HelpOpener::HelpOpener(QWidget* parent) : QObject(parent), parentWidget(parent) {}

void HelpOpener::Open(const QString& helpFile) {
    // Asked first, because xdg-open with no program for the type may start anything
    // (a text editor) or nothing, and says so only by its exit code much later.
    auto* query = new ChildProcess(this);
    const QString type = QMimeDatabase().mimeTypeForFile(helpFile, QMimeDatabase::MatchExtension).name();
    if (query->Start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type},
                     ChildProcess::Output::Read) != 0) {
        delete query;
        ShowOwnWindow(helpFile);
        return;
    }
    connect(query, &ChildProcess::Finished, this, [this, query, helpFile](int exitCode) {
        // Not deleted at once, because the process object is still emitting the signal handled
        // here.
        query->deleteLater();
        if (exitCode == 0 && !query->ReadOutput().trimmed().isEmpty())
            OpenWithDesktop(helpFile);
        else
            ShowOwnWindow(helpFile);
    });
}

void HelpOpener::OpenWithDesktop(const QString& helpFile) {
    auto* opener = new ChildProcess(this);
    if (opener->Start(QStringLiteral("xdg-open"), {helpFile}) != 0) {
        delete opener;
        ShowOwnWindow(helpFile);
        return;
    }
    connect(opener, &ChildProcess::Finished, this, [this, opener, helpFile](int exitCode) {
        opener->deleteLater();
        if (exitCode != 0) ShowOwnWindow(helpFile);
    });
    // Emitted once xdg-open has started; if it then exits with an error, ShowOwnWindow can emit it
    // again for the same Open.
    Q_EMIT Settled();
}

void HelpOpener::ShowOwnWindow(const QString& helpFile) {
    // The QPointer turns null when the closed window is deleted, so the next call builds a new
    // one.
    if (!window) {
        window = new HelpWindow(parentWidget);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (!window->Load(helpFile)) {
            delete window;
            return;
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    Q_EMIT Settled();
}

}  // namespace kiroda
