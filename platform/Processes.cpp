#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kiroda {

QString GetProcessName(pid_t pid) {
    const QString folder = QStringLiteral("/proc/%1/").arg(pid);
    // Reading the executable link needs the rights over the process that reading its
    // memory does: other users' and protected processes stay unknown.
    QString executable = QFile::symLinkTarget(folder + QStringLiteral("exe"));
    if (executable.isEmpty()) return QStringLiteral("<unknown>");
    // A program replaced on disk while it runs is still that program.
    if (executable.endsWith(QStringLiteral(" (deleted)"))) executable.chop(10);
    QString name = QFileInfo(executable).fileName();
    QFile comm(folder + QStringLiteral("comm"));
    if (comm.open(QIODevice::ReadOnly)) {
        // The kernel names a process after the file it started, cut to 15 bytes: for a
        // script that is the script, while the executable is its interpreter.
        QString started = QString::fromUtf8(comm.readAll());
        if (started.endsWith(QLatin1Char('\n'))) started.chop(1);
        if (!started.isEmpty() && !name.startsWith(started)) name = started;
    }
    return name;
}

bool IsProcessRunning(const QString& name) {
    const QString unknown = QStringLiteral("<unknown>");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool running = false;
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) continue;
        const QString found = GetProcessName(pid);
        if (found != unknown && found.compare(name, Qt::CaseInsensitive) == 0) running = true;
    }
    return running;
}

}  // namespace kiroda
