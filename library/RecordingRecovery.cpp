#include "library/RecordingRecovery.h"

#include <QDir>

#include "media/AsfFile.h"
#include "platform/DebugOutput.h"

namespace kiroda {

QStringList MendUnfinishedRecordings(const QStringList& folders) {
    QStringList removed;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.wma"), QStringLiteral("*.wmv")}, QDir::Files);
        for (const QString& name : names) {
            const QString path = folder + name;
            const AsfFile::State state = AsfFile::Inspect(path);
            if (state == AsfFile::State::Finished || state == AsfFile::State::NotAsf) continue;
            if (AsfFile::Mend(path) == AsfFile::Mended::Kept) {
                OutputDebugString(QStringLiteral("Mended the unfinished recording %1").arg(path));
            } else {
                OutputDebugString(QStringLiteral("Removed %1: it holds nothing to play").arg(path));
                removed << path;
            }
        }
    }
    return removed;
}

}  // namespace kiroda
