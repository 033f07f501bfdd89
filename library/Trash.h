#pragma once

#include <QString>

namespace kiroda {

enum class TrashResult {
    Trashed,
    NoTrash,  // no trash can take the file: not the home trash, nor one on its own file system
    Failed,   // the file is not there to move
};

// Moves the file at path to the desktop's trash (the freedesktop one that the file
// managers show): the home trash, made when missing, for a file on the home's file
// system, else the trash at the top of the file's own. The file goes by its bytes, so a
// name that is not UTF-8 goes too. Touches the disk and returns when done.
TrashResult MoveToTrash(const QString& path);

}  // namespace kiroda
