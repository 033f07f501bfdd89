/*
 * Lists the sound and video files in the recording folders and mends them, in two separate steps,
 * so the caller can take the list on its own thread and hand the slow mending to another.
 */
#include "library/RecordingRecovery.h"

#include "media/AsfFile.h"
#include "platform/DebugOutput.h"
#include "platform/NativePath.h"

namespace kiroda {

QStringList RecordingsToMend(const QStringList& folders) {
    QStringList files;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        for (const QString& name : FileNamesIn(folder)) {
            // Four characters, so the dot counts: "a.WMV" matches, "awmv" does not.
            const QString ending = name.right(4).toLower();
            if (ending == QLatin1String(".wma") || ending == QLatin1String(".wmv")) files << folder + name;
        }
    }
    return files;
}

QStringList MendUnfinishedRecordings(const QStringList& files) {
    QStringList removed;
    for (const QString& path : files) {
        if (AsfFile::MendLeftOver(path) == AsfFile::Mended::Kept) continue;
        OutputDebugString(QStringLiteral("Removed %1: it holds nothing to play").arg(path));
        removed << path;
    }
    return removed;
}

}  // namespace kiroda
