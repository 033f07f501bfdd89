/*
 * Looks up two folders afresh on every call, with an empty string as the one sign of failure.
 */
#include "platform/KnownFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kiroda {

QString DocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) return {};
    folder = QDir::cleanPath(folder);
    // mkpath also succeeds when the folder is already there, so only a real failure ends in the
    // empty result.
    if (!QDir().mkpath(folder)) return {};
    return folder;
}

QString ProgramFolder() {
    // /proc/self/exe resolves the bin/kiroda link of an installed copy to lib/kiroda/.
    QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) return {};
    return folder + QLatin1Char('/');
}

}  // namespace kiroda
