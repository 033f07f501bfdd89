#include "library/RecordingList.h"

#include "core/StartupWork.h"
#include "library/RecordingRecovery.h"
#include "library/Trash.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/NativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QListView>
#include <QMimeDatabase>
#include <QScrollBar>

#include <algorithm>

namespace kiroda {
namespace {

// The list paints at this pace while thumbnails come in.
constexpr int BatchIntervalMs = 30;
// Forward, Backward and a new recording move the list by this much, whatever the layout.
constexpr int ScrollStep = 90;

QString Ending(const QString& name) { return name.right(3).toLower(); }

bool IsRecording(const QString& name) {
    const QString ending = Ending(name);
    return ending == QLatin1String("wma") || ending == QLatin1String("jpg") || ending == QLatin1String("wmv");
}

ThumbnailKind KindOf(const QString& name) {
    const QString ending = Ending(name);
    if (ending == QLatin1String("wmv")) return ThumbnailKind::Video;
    if (ending == QLatin1String("jpg")) return ThumbnailKind::Photo;
    return ThumbnailKind::Sound;
}

// Byte order of the names: the time-stamped names of recordings then come oldest first,
// whatever order the file system lists them in.
void SortByteWise(QStringList& names) {
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return NativePath(a) < NativePath(b); });
}

// The item's file name, as its bytes go; the text shown may differ.
constexpr int NameRole = Qt::UserRole + 1;

// The icon the desktop's theme has for files with this ending, as the file managers show it.
QIcon ThemeIcon(const QString& ending) {
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ending, QMimeDatabase::MatchExtension);
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    return icon.isNull() ? QFileIconProvider().icon(QAbstractFileIconProvider::File) : icon;
}

}  // namespace

// The list collects what the workers have made at a steady pace rather than being
// told of every thumbnail, so it paints once per batch.
RecordingList::RecordingList() {
    batchTimer.setInterval(BatchIntervalMs);
    connect(&batchTimer, &QTimer::timeout, this, &RecordingList::ApplyThumbnails);
}

RecordingList::~RecordingList() {
    workers.Cancel();
    if (recovery.joinable()) recovery.join();
}

void RecordingList::SetFolders(const std::array<QString, RecordingModeCount>& modeFolders) { folders = modeFolders; }

void RecordingList::RecoverUnfinishedRecordings() {
    if (recovery.joinable()) return;
    // The files are listed now, before Record can be pressed: a new recording is never
    // taken for one a killed program left.
    recoveryDone = false;
    recovery = std::thread([this, files = RecordingsToMend(QStringList(folders.begin(), folders.end()))] {
        recoveryRemoved = MendUnfinishedRecordings(files);
        recoveryDone = true;
        QMetaObject::invokeMethod(
            this, [this] { FinishRecovery(); }, Qt::QueuedConnection);
    });
}

// The files are whole again: what was removed leaves the list, and the thumbnails are made.
// A command that comes while the mending still runs does not wait for it (a long file
// takes a while): it goes on with the list as it is, and the mending finishes later.
void RecordingList::FinishRecovery() {
    if (!recovery.joinable()) return;
    if (!recoveryDone) {
        OutputDebugString(QStringLiteral("recordings still being mended, not waited for"));
        return;
    }
    recovery.join();
    for (int row = model.rowCount() - 1; row >= 0; --row)
        if (recoveryRemoved.contains(currentFolder + model.item(row)->data(NameRole).toString())) model.removeRow(row);
    fileNames.removeIf([this](const QString& name) { return recoveryRemoved.contains(currentFolder + name); });
    if (heldRequest) {
        ThumbnailRequest request = std::move(*heldRequest);
        heldRequest.reset();
        std::erase_if(request.files, [this](const auto& file) { return recoveryRemoved.contains(file.path); });
        StartThumbnails(std::move(request));
    }
}

void RecordingList::StartThumbnails(ThumbnailRequest request) {
    if (recovery.joinable()) {
        heldRequest = std::move(request);
        return;
    }
    thumbnailsAwaited = request.files.size();
    workers.Start(std::move(request));
    batchTimer.start();
}

void RecordingList::Attach(QListView* view) {
    listControl = view;
    view->setModel(&model);
    view->setMovement(QListView::Static);  // always arranged
    view->setResizeMode(QListView::Adjust);
    view->setUniformItemSizes(true);
    view->setWordWrap(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list moves only by the steps of the selection operations, not to follow the focus.
    view->setAutoScroll(false);
    // The selection stays as visible when the list loses the focus.
    QPalette palette = view->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);
    ApplyLayout();
    // Once the window has been drawn: before, it would hold up the first paint.
    QTimer::singleShot(DeferredStartupWork, this, &RecordingList::PrepareIcons);
}

void RecordingList::SetThumbnailLayout(QSize size, int spacing) {
    if (size != imageSize) typeIcons.clear();
    imageSize = size;
    verticalSpacing = spacing;
    ApplyLayout();
}

// One column: the cell is as wide as the list, so the whole name fits under the picture.
void RecordingList::ApplyLayout() {
    if (!listControl) return;
    listControl->setIconSize(imageSize);
    const int width = listControl->contentsRect().width() - listControl->verticalScrollBar()->sizeHint().width();
    listControl->setGridSize(QSize(std::max(width, imageSize.width()), verticalSpacing));
}

void RecordingList::EnumerateRecordings(RecordingMode mode) {
    workers.Cancel();
    batchTimer.stop();
    thumbnailItems.clear();
    thumbnailsAwaited = 0;
    heldRequest.reset();
    fileNames.clear();
    if (model.rowCount() > 0) model.removeRows(0, model.rowCount());
    currentFolder = folders[size_t(mode)];
    if (currentFolder.isEmpty()) return;
    // Hidden files are left out, like files marked hidden or temporary.
    QStringList names = FileNamesIn(currentFolder);
    names.removeIf([](const QString& name) { return !IsRecording(name); });
    SortByteWise(names);
    fileNames = names;
}

void RecordingList::ReloadRecordingList(RecordingMode mode) {
    EnumerateRecordings(mode);
    if (fileNames.isEmpty() || !listControl) return;
    listControl->setUpdatesEnabled(false);

    ThumbnailRequest request{ThumbnailCache::ForCurrentUser(), imageSize, listControl->devicePixelRatioF(), {}, {}};
    request.soundIcon = SoundThumbnail();
    QList<QStandardItem*> items;
    for (int i = 0; i < fileNames.size(); ++i) {
        const QString& name = fileNames[i];
        const QIcon icon = TypeIcon(name);
        if (icon.isNull()) {
            // Not even an icon: the files from here on are not listed.
            ShowMessage(listControl, tr("Load thumbnail fail"));
            break;
        }
        auto* item = new QStandardItem(icon, DisplayName(name));
        item->setData(name, NameRole);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setToolTip(name);
        items.append(item);
        request.files.push_back({i, currentFolder + name, KindOf(name)});
    }
    model.invisibleRootItem()->appendRows(items);  // one insertion for the whole list
    for (int i = 0; i < items.size(); ++i) thumbnailItems.emplace_back(model.index(i, 0));
    StartThumbnails(std::move(request));

    listControl->doItemsLayout();  // so the selection operations can scroll right away
    listControl->setUpdatesEnabled(true);
}

// What a sound file's thumbnail shows: its type's icon at the cache's size, drawn once.
const QImage& RecordingList::SoundThumbnail() {
    if (soundThumbnail.isNull())
        soundThumbnail = ThemeIcon(QStringLiteral("wma")).pixmap(ThumbnailCache::NormalSize).toImage();
    return soundThumbnail;
}

// The desktop's type database and icon theme load on their first use, which takes a
// while: that is done once the window is up rather than in the reload of a Record.
void RecordingList::PrepareIcons() {
    SoundThumbnail();
    for (const char* name : {"x.wma", "x.wmv", "x.jpg"}) TypeIcon(QString::fromLatin1(name));
}

// A file type's icon at the list's image size.
QIcon RecordingList::TypeIcon(const QString& name) {
    const QString ending = Ending(name);
    auto found = typeIcons.constFind(ending);
    if (found != typeIcons.constEnd()) return *found;
    QIcon icon = ThemeIcon(ending);
    // Drawn once at the list's size, so painting a thousand items never scales the theme's images.
    const QPixmap drawn = icon.pixmap(imageSize);
    if (!drawn.isNull()) icon = QIcon(drawn);
    typeIcons.insert(ending, icon);
    return icon;
}

void RecordingList::ApplyThumbnails() {
    const std::vector<ThumbnailResult> results = workers.TakeResults();
    for (const ThumbnailResult& result : results) {
        const QPersistentModelIndex& index = thumbnailItems[size_t(result.index)];
        if (!result.image.isNull() && index.isValid())
            model.setData(index, QIcon(QPixmap::fromImage(result.image)), Qt::DecorationRole);
    }
    thumbnailsAwaited -= std::min(thumbnailsAwaited, results.size());
    if (thumbnailsAwaited > 0) return;
    batchTimer.stop();
    Q_EMIT ThumbnailsFinished();
}

void RecordingList::SelectItem(int n) {
    if (!listControl || n < 0 || n >= model.rowCount()) return;
    listControl->selectionModel()->setCurrentIndex(model.index(n, 0), QItemSelectionModel::Select);
}

void RecordingList::ClearItem(int n) {
    if (!listControl || n < 0 || n >= model.rowCount()) return;
    listControl->selectionModel()->select(model.index(n, 0), QItemSelectionModel::Deselect);
}

void RecordingList::Scroll(int dy) {
    QScrollBar* bar = listControl->verticalScrollBar();
    bar->setValue(bar->value() + dy);
}

void RecordingList::SelectFirstRecording() {
    if (model.rowCount() > 0) SelectItem(0);
}

void RecordingList::SelectNextRecording(int current) {
    ClearItem(current);
    SelectItem(current + 1);
    if (current + 1 >= 3) Scroll(ScrollStep);
}

void RecordingList::SelectPreviousRecording(int count, int current) {
    ClearItem(current);
    SelectItem(current - 1);
    if (count - current >= 3) Scroll(-ScrollStep);
}

void RecordingList::SelectLastRecording() {
    const int n = model.rowCount();
    if (n == 0) return;
    SelectItem(n - 1);
    if (n > 3) Scroll(n * ScrollStep);
}

int RecordingList::SelectionMark() const {
    if (!listControl) return -1;
    const QModelIndex current = listControl->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::vector<int> RecordingList::SelectedRows() const {
    std::vector<int> rows;
    if (!listControl) return rows;
    for (const QModelIndex& index : listControl->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool RecordingList::GetSelectedRecordingPath(RecordingMode mode, QString& path) {
    FinishRecovery();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessage(listControl, tr("No item is selected!!"));
        return false;
    }
    path = folders[size_t(mode)] + model.item(rows.front())->data(NameRole).toString();
    return true;
}

QStringList RecordingList::SelectedRecordingPaths(RecordingMode mode) const {
    QStringList paths;
    // The stored name, not the shown one: a name that is not UTF-8 is shown with
    // replacement characters.
    for (int row : SelectedRows()) paths << folders[size_t(mode)] + model.item(row)->data(NameRole).toString();
    return paths;
}

void RecordingList::RemoveDeletedItems(const std::vector<int>& indices) {
    if (indices.empty()) return;
    // Highest first, so the lower indices stay valid.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) model.removeRow(*it);
    SelectItem(indices.front() > 0 ? indices.front() - 1 : indices.front());
}

namespace {

enum class Deletion { Deleted, Kept, Failed };

// To the trash, so that a slip of the mouse can be undone; where no trash can take the
// file, it is deleted for good only when the user says so. Its cached thumbnails go with it.
Deletion DeleteRecording(QWidget* parent, const QString& path, const QString& name, const ThumbnailCache& cache) {
    bool gone = false;
    switch (MoveToTrash(path)) {
    case TrashResult::Trashed: gone = true; break;
    case TrashResult::NoTrash:
        if (!AskQuestion(parent, QCoreApplication::translate("kiroda::RecordingList",
                                                             "The recording %1 cannot be moved to the trash. "
                                                             "Delete it for good?")
                                     .arg(DisplayName(name))))
            return Deletion::Kept;
        gone = RemoveNative(path);
        break;
    case TrashResult::Failed: break;
    }
    if (!gone) {
        ShowMessage(parent,
                    QCoreApplication::translate("kiroda::RecordingList", "The recording %1 could not be deleted.")
                        .arg(DisplayName(name)),
                    MessageIcon::Error);
        return Deletion::Failed;
    }
    cache.Forget(path);
    return Deletion::Deleted;
}

}  // namespace

// The items came from currentFolder, the current mode's folder since the last reload.
void RecordingList::DeleteSelectedRecordings() {
    FinishRecovery();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessage(listControl, tr("No items were selected!!"));
        return;
    }
    const ThumbnailCache cache = ThumbnailCache::ForCurrentUser();
    std::vector<int> deleted;
    for (int row : rows) {
        const QString name = model.item(row)->data(NameRole).toString();
        switch (DeleteRecording(listControl, currentFolder + name, name, cache)) {
        case Deletion::Deleted: deleted.push_back(row); break;
        case Deletion::Kept: break;
        case Deletion::Failed: return;  // the command ends there
        }
    }
    RemoveDeletedItems(deleted);
}

}  // namespace kiroda
