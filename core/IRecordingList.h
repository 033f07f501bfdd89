#pragma once

#include "core/RecordingMode.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

class QListView;

namespace kiroda {

// The thumbnail list of the current mode's recordings.
class IRecordingList {
public:
    virtual ~IRecordingList() = default;

    // The five mode folders (each ending in '/'), indexed by mode.
    virtual void SetFolders(const std::array<QString, RecordingModeCount>& folders) = 0;
    // Mends, in the background, the recordings a killed program left unfinished in the
    // folders; thumbnails wait for it. Only for the one running instance, and before the
    // first recording can start: the files to mend are those in the folders then.
    virtual void RecoverUnfinishedRecordings() = 0;
    // The list control to fill; given before the first reload.
    virtual void Attach(QListView* view) = 0;
    // Thumbnail image size and vertical icon spacing of the current layout.
    virtual void SetThumbnailLayout(QSize imageSize, int verticalSpacing) = 0;

    virtual void ReloadRecordingList(RecordingMode mode) = 0;
    virtual void SelectFirstRecording() = 0;
    virtual void SelectNextRecording(int current) = 0;
    virtual void SelectPreviousRecording(int count, int current) = 0;
    virtual void SelectLastRecording() = 0;
    // False (the user has been told) when nothing is selected; path is then unchanged.
    virtual bool GetSelectedRecordingPath(RecordingMode mode, QString& path) = 0;
    // The mode's folder followed by each selected item's text, in ascending index order.
    virtual QStringList SelectedRecordingPaths(RecordingMode mode) const = 0;
    // The "delete" command on the selected items of the current mode.
    virtual void DeleteSelectedRecordings() = 0;
    virtual int ItemCount() const = 0;
    // The selection mark (focused item), -1 when none.
    virtual int SelectionMark() const = 0;
};

}  // namespace kiroda
