/*
 * Hands the chosen photos to a separate uploader program through an XML list on disk. The command
 * runs as a chain of checks: there must be a selection, no uploader already running, at least one
 * path that XML can hold, and a list that was saved. Each check that fails ends the command, so
 * the uploader starts only behind a list written by this same call. The program gets no arguments.
 */
#include "sharing/UploadHandOff.h"

#include "platform/ChildProcess.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/NativePath.h"
#include "platform/Processes.h"
#include "sharing/UploadList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace kiroda {

void UploadSelectedPhotos(QWidget* parent, const QStringList& paths, const UploadPlaces& places) {
    if (paths.isEmpty()) {
        ShowMessage(parent, QCoreApplication::translate("UploadHandOff", "No items were selected!!"));
        return;
    }
    // A running uploader may be reading the list: it is left as it is.
    if (IsProcessRunning(QFileInfo(places.uploaderPath).fileName())) {
        ShowMessage(parent, QCoreApplication::translate("UploadHandOff", "Filckr Uploader already exist!"));
        return;
    }
    QDomDocument document;
    if (!CreateUploadDocument(document)) return;
    QDomElement root = document.documentElement();
    // Counts only the photos that go in, so the numbers have no gaps: if the second of three paths
    // is refused, the other two get 0 and 1.
    int n = 0;
    for (const QString& path : paths) {
        if (!IsXmlText(path)) {
            OutputDebugString(QStringLiteral("Photo left out of the upload list: %1").arg(DisplayName(path)));
            continue;
        }
        AddPhotoElement(document, root, QStringLiteral("Photo"), QStringLiteral("number"), QString::number(n++), path);
    }
    // The selection was not empty, so zero means every path was refused. Returning here leaves an
    // earlier list file untouched.
    if (n == 0) {
        ShowMessage(parent, QCoreApplication::translate("UploadHandOff",
                                                        "The uploader cannot read the names of the selected photos."));
        return;
    }
    // The list is complete before the uploader starts, so it never reads a stale or
    // half-written one; without its list it is not started at all.
    if (!SaveUploadDocument(document, places.listFile)) {
        OutputDebugString(QStringLiteral("Save upload list fail"));
        ShowMessage(parent,
                    QCoreApplication::translate("UploadHandOff", "The photo list %1 could not be written.")
                        .arg(places.listFile),
                    MessageIcon::Error);
        return;
    }
    if (!StartUploader(places.uploaderPath, parent))
        ShowMessage(parent, QCoreApplication::translate("UploadHandOff", "Launch FilckrUploader fail"));
}

QString GetUploaderPath(const QString& programFolder) { return programFolder + QStringLiteral("TovexUploader"); }

bool StartUploader(const QString& path, QObject* owner) {
    auto* uploader = new ChildProcess(owner);
    const int error = uploader->Start(path, {});
    if (error != 0) {
        // Finished is not connected yet, so nothing else would free the object before owner goes.
        delete uploader;
        std::printf("CreateProcess failed (%d).\n", error);
        std::fflush(stdout);
        return false;
    }
    // The object has to outlive this call to see the process end, and then frees itself.
    QObject::connect(uploader, &ChildProcess::Finished, uploader, &QObject::deleteLater);
    return true;
}

}  // namespace kiroda
