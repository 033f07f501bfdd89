#pragma once

#include "core/RecordingMode.h"

#include <QString>

#include <array>

namespace kiroda {

// The folder tree of recordings under the user's Documents folder. Folder paths end in '/'.
struct RecordingStore {
    QString documentsFolder;
    QString baseFolder;
    QString soloFolder;
    QString conferenceFolder;
    QString videoFolder;
    QString tracingFolder;
    QString photoFolder;
    QString currentFile;

    // False when the Documents folder could not be found or created: nothing is
    // recorded in that run.
    bool IsUsable() const { return !baseFolder.isEmpty(); }
    QString FolderOf(RecordingMode mode) const;
};

using ModeFolders = std::array<QString, RecordingModeCount>;

// Fills the store and the list's folders and creates the folders. When the Documents
// folder cannot be had, says so once and leaves every path empty.
void InitRecordingFolders(RecordingStore& store, ModeFolders& listFolders);

// Makes the folder tree again: a folder may have been deleted or moved since start-up.
// True when the mode's folder is there and can be written.
bool MakeRecordingFolders(const RecordingStore& store, RecordingMode mode);

// folder + local "YYYYMMDD-HHMMSS" + extension; when that name is taken, "_1", "_2", …
// go before the extension, so names still sort in the order they were made.
QString MakeTimestampedFileName(const QString& folder, const QString& extension);

}  // namespace kiroda
