/*
 * Goes through the given folders, picks out the Windows Media files that AsfFile::Inspect reports
 * as neither finished nor foreign, and lets AsfFile::Mend repair each one, gathering the paths of
 * those it did not keep.
 */
#include "library/RecordingRecovery.h"

#include "media/AsfFile.h"
#include "platform/DebugOutput.h"
#include "platform/NativePath.h"

namespace kiroda {

QStringList MendUnfinishedRecordings(const QStringList& folders) {
    QStringList removed;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        for (const QString& name : FileNamesIn(folder)) {
            const QString ending = name.right(4).toLower();
            if (ending != QLatin1String(".wma") && ending != QLatin1String(".wmv")) continue;
            // Joined without a separator, so each folder must end in '/', as the paths in
            // RecordingStore do.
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
