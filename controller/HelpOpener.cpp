/*
 * Asks xdg-mime for a default program for the file's type and goes on when the answer arrives, so
 * Open returns before any help is visible. A usable answer leads to xdg-open; any other, or an
 * xdg-open that fails, leads to ShowOwnWindow. Settled may therefore come twice for one Open: when
 * xdg-open starts, and again when it fails later.
 */
#include "controller/HelpOpener.h"

#include "controller/HelpWindow.h"
#include "platform/ChildProcess.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QWidget>

namespace kiroda {

HelpOpener::HelpOpener(QWidget* parent) : QObject(parent), parentWidget(parent) {}

void HelpOpener::Open(const QString& helpFile) {
    // Asked first, because xdg-open with no program for the type may start anything
    // (a text editor) or nothing, and says so only by its exit code much later.
    auto* query = new QProcess(this);
    const QString type = QMimeDatabase().mimeTypeForFile(helpFile, QMimeDatabase::MatchExtension).name();
    auto answered = [this, query, helpFile] {
        query->deleteLater();
        // UnknownError is QProcess's value while no error has occurred. An exit code of 0 with
        // only a newline printed trims to empty and counts as no program.
        const bool known = query->error() == QProcess::UnknownError && query->exitStatus() == QProcess::NormalExit &&
                           query->exitCode() == 0 && !query->readAllStandardOutput().trimmed().isEmpty();
        if (known)
            OpenWithDesktop(helpFile);
        else
            ShowOwnWindow(helpFile);
    };
    connect(query, &QProcess::finished, this, answered);
    // A process that never started emits no finished, so this error must give the answer itself.
    // After a crash finished still comes, and passing that error on too would answer twice.
    connect(query, &QProcess::errorOccurred, this, [answered](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) answered();
    });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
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
    Q_EMIT Settled();
}

void HelpOpener::ShowOwnWindow(const QString& helpFile) {
    // A window still open is only brought to the front, without loading again; closing it deletes
    // it, which empties the QPointer.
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
