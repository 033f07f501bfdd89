#pragma once

#include <QStringList>

namespace kiroda {

// Mends the recordings that a killed program, a crash or a power loss left unfinished
// in folders, so they play and seek with their true length, and removes those with
// nothing to play. Only the one running instance may call it: a file another instance
// is still writing looks unfinished too. Returns the paths removed.
QStringList MendUnfinishedRecordings(const QStringList& folders);

}  // namespace kiroda
