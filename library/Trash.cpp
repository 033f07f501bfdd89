/*
 * Asks GIO to trash a file and turns its answer into a result, logging the error text when it
 * fails.
 */
#include "library/Trash.h"

#include "media/GstRef.h"
#include "platform/DebugOutput.h"
#include "platform/NativePath.h"

#include <gio/gio.h>

namespace kiroda {

TrashResult MoveToTrash(const QString& path) {
    const GObjectRef<GFile> file(g_file_new_for_path(NativePath(path).constData()));
    ErrorRef error;
    if (g_file_trash(file.get(), nullptr, OutRef(error))) return TrashResult::Trashed;
    OutputDebugString(QStringLiteral("MoveToTrash: %1").arg(QString::fromUtf8(error->message)));
    // Only a missing file gives Failed; any other error counts as NoTrash.
    return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ? TrashResult::Failed : TrashResult::NoTrash;
}

}  // namespace kiroda
