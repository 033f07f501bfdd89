#pragma once

#include "core/IRecordingList.h"
#include "library/ThumbnailWorkers.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItemModel>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <atomic>
#include <thread>
#include <vector>

namespace kiroda {

// The thumbnail list of the current mode's recordings (list control 1035). A reload
// shows every file at once, with its cached thumbnail or its type's icon; thumbnails
// still missing are made in the background and put in as they arrive.
class RecordingList : public QObject, public IRecordingList {
    Q_OBJECT
public:
    RecordingList();
    ~RecordingList() override;

    void SetFolders(const std::array<QString, RecordingModeCount>& folders) override;
    void RecoverUnfinishedRecordings() override;
    void Attach(QListView* view) override;
    void SetThumbnailLayout(QSize imageSize, int verticalSpacing) override;

    void ReloadRecordingList(RecordingMode mode) override;
    void SelectFirstRecording() override;
    void SelectNextRecording(int current) override;
    void SelectPreviousRecording(int count, int current) override;
    void SelectLastRecording() override;
    bool GetSelectedRecordingPath(RecordingMode mode, QString& path) override;
    QStringList SelectedRecordingPaths(RecordingMode mode) const override;
    int ItemCount() const override { return model.rowCount(); }
    int SelectionMark() const override;

    // The "delete" command: moves the selected files to the trash (or, where no trash can
    // take one, deletes it if the user says so) and takes their items out of the list.
    void DeleteSelectedRecordings() override;
    // Takes out the items at indices (ascending) and selects the one before the first.
    void RemoveDeletedItems(const std::vector<int>& indices);

    // Names found by the last reload, in the order listed.
    const QStringList& FileNames() const { return fileNames; }

Q_SIGNALS:
    // Every thumbnail of the last reload is in the list.
    void ThumbnailsFinished();

private:
    void EnumerateRecordings(RecordingMode mode);
    QIcon TypeIcon(const QString& name);
    const QImage& SoundThumbnail();
    void PrepareIcons();
    void ApplyLayout();
    void ApplyThumbnails();
    void StartThumbnails(ThumbnailRequest request);
    void FinishRecovery();
    void SelectItem(int n);
    void ClearItem(int n);
    void Scroll(int dy);
    std::vector<int> SelectedRows() const;

    std::array<QString, RecordingModeCount> folders;
    QStringList fileNames;
    QString currentFolder;
    QPointer<QListView> listControl;
    QStandardItemModel model;
    QSize imageSize{65, 69};
    int verticalSpacing = 94;
    QHash<QString, QIcon> typeIcons;  // by lower-case ending, at imageSize
    QImage soundThumbnail;

    // Items of the last reload by their index then, followed through deletions.
    std::vector<QPersistentModelIndex> thumbnailItems;
    size_t thumbnailsAwaited = 0;
    QTimer batchTimer;                            // runs while thumbnails are awaited
    std::optional<ThumbnailRequest> heldRequest;  // until the recovery has mended the files
    std::thread recovery;
    std::atomic<bool> recoveryDone{false};  // the recovery thread's last act before it posts
    QStringList recoveryRemoved;            // written by the recovery thread, read after it is joined
    ThumbnailWorkers workers;               // last, so its threads stop before anything they report to goes
};

}  // namespace kiroda
