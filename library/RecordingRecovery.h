#pragma once

#include <QStringList>

namespace kiroda {

// The recordings in folders that may have been left unfinished: every ".wma" and ".wmv"
// file there now. Taken before a recording can be started, so that the new recording's
// growing file is never among them.
QStringList RecordingsToMend(const QStringList& folders);

// Mends the recordings that a killed program, a crash or a power loss left unfinished,
// so they play and seek with their true length, and removes those that hold nothing
// past their header. A file being written (its writer holds a lock on it), a link, or
// a file that cannot be understood is left as it is. Returns the paths removed.
QStringList MendUnfinishedRecordings(const QStringList& files);

}  // namespace kiroda
