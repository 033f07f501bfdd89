/*
 * Lays out the recording folders under Documents/Kiroda, one for each mode, and names new files by
 * the time. InitRecordingFolders fills the store once; MakeRecordingFolders then works from the
 * stored paths and refuses while baseFolder is empty.
 */
#include "library/RecordingStore.h"

#include "media/HeldFile.h"
#include "platform/KnownFolders.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace kiroda {

QString RecordingStore::FolderOf(RecordingMode mode) const {
    switch (mode) {
    case RecordingMode::Solo: return soloFolder;
    case RecordingMode::Conference: return conferenceFolder;
    case RecordingMode::Video: return videoFolder;
    case RecordingMode::VideoTracing: return tracingFolder;
    case RecordingMode::Photo: return photoFolder;
    }
    return {};
}

void InitRecordingFolders(RecordingStore& store, ModeFolders& listFolders) {
    store.documentsFolder = DocumentsFolder();
    const QString base = store.documentsFolder + QStringLiteral("/Kiroda/");
    if (store.documentsFolder.isEmpty() || !QDir().mkpath(base)) {
        // documentsFolder may already be set when only mkpath failed, so the whole store is reset.
        store = RecordingStore{};
        listFolders = ModeFolders{};
        ShowMessage(nullptr, QCoreApplication::translate("RecordingStore",
                                                         "The Documents folder cannot be found or written, so nothing "
                                                         "can be recorded in this run."));
        return;
    }
    store.baseFolder = base;
    store.soloFolder = base + QStringLiteral("AudioSolo/");
    store.conferenceFolder = base + QStringLiteral("AudioConference/");
    store.tracingFolder = base + QStringLiteral("TVideo/");
    store.videoFolder = base + QStringLiteral("Video/");
    store.photoFolder = base + QStringLiteral("Photo/");
    // The list indexes this array with the mode's number, so the order must follow the values of
    // RecordingMode.
    listFolders = {store.soloFolder, store.conferenceFolder, store.videoFolder, store.tracingFolder, store.photoFolder};
    // Makes the folders of the other modes too; Solo only picks the one checked, and the result is
    // not used here.
    MakeRecordingFolders(store, RecordingMode::Solo);
}

bool MakeRecordingFolders(const RecordingStore& store, RecordingMode mode) {
    if (!store.IsUsable()) return false;
    // Failures are left to the check below, which looks at the wanted mode alone: a Photo folder
    // that cannot be made does not stop a Solo recording.
    for (int m = 0; m < RecordingModeCount; ++m) QDir().mkpath(store.FolderOf(RecordingMode(m)));
    const QFileInfo folder(store.FolderOf(mode));
    return folder.isDir() && folder.isWritable();
}

QString MakeTimestampedFileName(const QString& folder, const QString& extension) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return FreeFileName(folder + stamp + extension);
}

}  // namespace kiroda
