// The list's contents, selection, scrolling and deletion.
#include "media/AsfFile.h"
#include "platform/NativePath.h"
#include "tests/library/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>

#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace kiroda::test {
namespace {

using Mode = RecordingMode;

// Two digits are a minimum: 3 gives "090403" and 123 gives "0904123". The list sorts by bytes, so
// row i is Stamp(i) only up to 99 recordings; from 100 on, "0904100.wma" comes before
// "090411.wma".
QString Stamp(int i) { return QStringLiteral("20070305-0904%1.wma").arg(i, 2, 10, QLatin1Char('0')); }

class RecordingListTest : public ListTest {
protected:
    // count recordings in the Solo folder, listed.
    void ListRecordings(int count) {
        // Adds to what the folder already holds, so a test that lists more than once has to empty
        // the folder in between, or the count below is wrong.
        for (int i = 0; i < count; ++i) MakeFile(Folder(Mode::Solo) + Stamp(i));
        list->ReloadRecordingList(Mode::Solo);
        ASSERT_EQ(list->ItemCount(), count);
    }
    void Select(std::initializer_list<int> rows) {
        // Adds to the selection without clearing it, and goes through the view's model as a user's
        // click would, not through the list's own methods.
        for (int row : rows) view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
    }
};

// Each name stands for one rule: endings match in either case, "d.bmp" and "e.txt" have the wrong
// ending, and ".hidden.wma" is hidden. Capitals sort before small letters in byte order, so
// "B.JPG" comes first.
TEST_F(RecordingListTest, ListsOnlyPlainVisibleFilesWithTheThreeEndings) {
    const QString folder = Folder(Mode::Solo);
    for (const char* name : {"a.wma", "B.JPG", "c.Wmv", "d.bmp", "e.txt", ".hidden.wma", "wma"})
        MakeFile(folder + QLatin1String(name));
    // A folder whose name has a fitting ending must still be left out.
    QDir().mkdir(folder + QStringLiteral("x.wma"));
    list->ReloadRecordingList(Mode::Solo);
    // The last three characters decide, so a bare "wma" counts as well.
    EXPECT_EQ(ItemTexts(), QStringList({"B.JPG", "a.wma", "c.Wmv", "wma"}));
    EXPECT_EQ(list->FileNames(), ItemTexts());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingListTest, AnItemsTipIsItsWholeName) {
    ListRecordings(2);
    // Row and Stamp number agree here because the names sort in the order they were made.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(view->model()->index(row, 0).data(Qt::ToolTipRole).toString(), Stamp(row));
}

// The paths handed to mail and the uploader name the files themselves, also when a name
// is not UTF-8 and its item shows replacement characters.
TEST_F(RecordingListTest, SelectedPathsForSharingAreTheFilesOwnBytes) {
    const QString folder = Folder(Mode::Photo);
    // The space after \xfe ends the escape. Without it the letters of "bad" would be read as
    // further hex digits.
    const QByteArray bad = NativePath(folder) + QByteArray("\xff\xfe bad.jpg");
    // Made with the system call so that the two bytes reach the file system as they are, without a
    // conversion from QString.
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    MakeFile(folder + QStringLiteral("20070305-090407.jpg"));
    MakeFile(folder + QStringLiteral("Grüße.jpg"));
    list->ReloadRecordingList(Mode::Photo);
    ASSERT_EQ(list->ItemCount(), 3);
    Select({0, 1, 2});
    std::vector<std::string> paths;
    // NativePath turns each path back into bytes, so the comparison shows whether the raw bytes
    // survived the way through QString.
    for (const QString& path : list->SelectedRecordingPaths(Mode::Photo))
        paths.push_back(NativePath(path).toStdString());
    const std::string bytes = NativePath(folder).toStdString();
    const std::string umlauts = QStringLiteral("Grüße.jpg").toUtf8().toStdString();
    // The expected order is the list's byte order: the digit 2, then G, then 0xff.
    EXPECT_EQ(paths, (std::vector<std::string>{bytes + "20070305-090407.jpg", bytes + umlauts, bad.toStdString()}));
}

// A name that is not UTF-8 is listed with replacement characters, and its path, the
// player's and the deletion's, is the file's own bytes.
TEST_F(RecordingListTest, NamesThatAreNotUtf8AreListedOpenedAndDeletedByTheirBytes) {
    const QString folder = Folder(Mode::Video);
    const QByteArray bad = NativePath(folder) + QByteArray("\xff\xfe bad.wmv");
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Known content, so that reading it back later proves the path opened this very file.
    ASSERT_EQ(::write(fd, "wmv", 3), 3);
    ::close(fd);
    MakeFile(folder + QStringLiteral("20070305-090407.wmv"));
    list->ReloadRecordingList(Mode::Video);
    // Each of the two invalid bytes shows as one replacement character. The item's text can
    // therefore not lead back to the file, and the path has to come from elsewhere.
    EXPECT_EQ(ItemTexts(),
              QStringList({QStringLiteral("20070305-090407.wmv"), QStringLiteral("\uFFFD\uFFFD bad.wmv")}));
    Select({1});
    QString path;
    ASSERT_TRUE(list->GetSelectedRecordingPath(Mode::Video, path));
    EXPECT_EQ(NativePath(path), bad);
    QFile file;
    ASSERT_TRUE(OpenNative(file, path, QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("wmv"));
    list->DeleteSelectedRecordings();
    // Asks the system with the raw bytes, so the answer is about this file and not about one with
    // a converted name.
    EXPECT_NE(::access(bad.constData(), F_OK), 0);
    EXPECT_EQ(ItemTexts(), QStringList({QStringLiteral("20070305-090407.wmv")}));
    EXPECT_TRUE(messages.empty());
}

// What a killed program left: a recording without its counts, one with only part of a
// packet past its header and one with nothing past it. The thumbnails wait for the
// mending; only the one that holds nothing leaves the folder and the list.
TEST_F(RecordingListTest, RecoveryMendsCutRecordingsBeforeTheirThumbnails) {
    // All three files come from one real video: cut has its packet count set to zero, and the
    // other two are shortened copies of its bytes.
    const QString folder = Folder(Mode::Video);
    const QString cut = folder + QStringLiteral("20070305-090407.wmv");
    const QString partial = folder + QStringLiteral("20070305-090408.wmv");
    const QString headerOnly = folder + QStringLiteral("20070305-090409.wmv");
    MakeVideo(cut);
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype properties = bytes.indexOf(QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365"));
    // indexOf gives -1 when nothing is found; going on would then overwrite the wrong bytes.
    ASSERT_GT(properties, 0);
    // Eight bytes replace eight, so the file keeps its length and what follows stays in its place.
    bytes.replace(properties + 56, 8, QByteArray(8, '\0'));  // the muxer's packet count, as at the start
    // The low two bytes of the header's size, low byte first: 0x34 0x12 gives 0x1234, or 4660.
    // This holds for headers below 65536 bytes. The casts to uint8_t keep bytes from 0x80 up from
    // turning negative.
    const qsizetype headerSize = qsizetype(uint8_t(bytes[16])) | qsizetype(uint8_t(bytes[17])) << 8;
    // Reading left the position at the end, so without this the changed copy would be appended to
    // the old content.
    file.seek(0);
    file.write(bytes);
    file.close();
    // Packets start at headerSize + 50, so this copy has 100 bytes of an unfinished packet, and
    // the next one stops just where packets would begin.
    MakeFile(partial, bytes.left(headerSize + 50 + 100));
    MakeFile(headerOnly, bytes.left(headerSize + 50));
    // Makes sure the damage took effect; otherwise the Finished check further down would pass
    // without any mending.
    ASSERT_EQ(AsfFile::Inspect(cut), AsfFile::State::Unfinished);

    // Called before the reload, with no wait of its own. ReloadAndWait returns only when the
    // thumbnails are in, and since these wait for the mending, the checks below see the final
    // files.
    list->RecoverUnfinishedRecordings();
    ReloadAndWait(Mode::Video);
    EXPECT_EQ(ItemTexts(), QStringList({QStringLiteral("20070305-090407.wmv"), QStringLiteral("20070305-090408.wmv")}));
    EXPECT_EQ(AsfFile::Inspect(cut), AsfFile::State::Finished);
    QFile kept(partial);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The partial recording is kept byte for byte, not mended or shortened.
    EXPECT_EQ(kept.readAll(), bytes.left(headerSize + 50 + 100));
    EXPECT_FALSE(QFile::exists(headerOnly));
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingListTest, EmptyOrMissingFolderListsNothing) {
    MakeFile(Folder(Mode::Video) + QStringLiteral("20070305-090407.wmv"));
    list->ReloadRecordingList(Mode::Video);
    // The list starts with one item from another mode, so a reload that kept old items would show
    // up below.
    ASSERT_EQ(list->ItemCount(), 1);
    // The first round finds the folder there but empty, the second finds it gone; both have to
    // behave alike.
    for (bool missing : {false, true}) {
        if (missing) QDir(Folder(Mode::Solo)).removeRecursively();
        list->ReloadRecordingList(Mode::Solo);
        EXPECT_EQ(list->ItemCount(), 0);
        list->SelectFirstRecording();
        list->SelectLastRecording();
        // Selecting the first or last of no items must leave no mark, and -1 stands for that.
        EXPECT_EQ(list->SelectionMark(), -1);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingListTest, NamesComeInByteOrderWhateverTheFolderSays) {
    // Written in the expected order. "090407.wma" comes before "090407_1.wma" because a dot is a
    // smaller byte than an underscore, "Zeta" before "alpha" because capitals are smaller, and the
    // accented name last because its UTF-8 starts with 0xc3.
    QStringList names = {QStringLiteral("20070305-090407.wma"),
                         QStringLiteral("20070305-090407_1.wma"),
                         QStringLiteral("20070305-090407_2.wma"),
                         QStringLiteral("20070305-090408.wma"),
                         QStringLiteral("20071231-235959.jpg"),
                         QStringLiteral("20080101-000000.WMV"),
                         QStringLiteral("Zeta.wma"),
                         QStringLiteral("alpha.wma"),
                         QStringLiteral("\u00e9t\u00e9.wma")};
    QStringList created = names;
    // Creating the files out of order keeps a folder that lists by age from passing by luck. The
    // fixed seed makes the order the same on each run.
    std::shuffle(created.begin(), created.end(), std::mt19937(7));
    for (const QString& name : created) MakeFile(Folder(Mode::Solo) + name);
    list->ReloadRecordingList(Mode::Solo);
    EXPECT_EQ(ItemTexts(), names);
}

TEST_F(RecordingListTest, ForwardAndBackwardMoveTheSelectionAndScroll) {
    UseVideoLayout();
    struct Case {
        const char* what;
        int count, current, scrollBefore;
        bool forward;
        int selected, scrollAfter;
    };
    // A step that scrolls moves by one item, 90 pixels in the video layout: from 300 back to 210,
    // or from 0 on to 90. The other cases are those near an end of the list, where the position
    // has to stay as it was.
    const Case cases[] = {
        {"forward from 2 of 10", 10, 2, 0, true, 3, 90},
        {"forward from 0 to 1", 10, 0, 0, true, 1, 0},
        {"backward from 1 of 2", 2, 1, 0, false, 0, 0},
        {"backward from 5 of 10", 10, 5, 300, false, 4, 210},
        {"backward near the end does not scroll", 10, 8, 300, false, 7, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, because ListRecordings expects exactly its own files in the
        // folder.
        QDir(Folder(Mode::Solo)).removeRecursively();
        QDir().mkpath(Folder(Mode::Solo));
        ListRecordings(c.count);
        list->SelectFirstRecording();
        // Select only adds, so the first item has to be unselected or it would count along with
        // the current one.
        view->selectionModel()->clear();
        Select({c.current});
        view->verticalScrollBar()->setValue(c.scrollBefore);
        // The bar limits a value to its range, so this fails if the list is too short for the
        // case's starting position.
        ASSERT_EQ(ScrollValue(), c.scrollBefore);
        if (c.forward)
            list->SelectNextRecording(c.current);
        else
            list->SelectPreviousRecording(c.count, c.current);
        EXPECT_EQ(SelectedRows(), std::vector<int>{c.selected});
        EXPECT_EQ(list->SelectionMark(), c.selected);
        EXPECT_EQ(ScrollValue(), c.scrollAfter);
    }
}

TEST_F(RecordingListTest, ANewRecordingIsSelectedAndScrolledTo) {
    UseVideoLayout();
    ListRecordings(5);
    list->SelectFirstRecording();
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    // Stamp(5) sorts after the five names already there, so the new recording is also the last
    // row.
    MakeFile(Folder(Mode::Solo) + Stamp(5));
    list->ReloadRecordingList(Mode::Solo);
    list->SelectLastRecording();
    EXPECT_EQ(list->ItemCount(), 6);
    EXPECT_EQ(SelectedRows(), std::vector<int>{5});
    EXPECT_EQ(list->SelectionMark(), 5);
    // 6 × 90 pixels is more than the list can move: it goes as far as it can.
    const QScrollBar* bar = view->verticalScrollBar();
    // With a maximum of 0 the next check would hold even if nothing had scrolled.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(ScrollValue(), std::min(540, bar->maximum()));
}

TEST_F(RecordingListTest, LayoutSetsImageSizeAndSpacing) {
    // Differs from the video layout in each value, so the second call below has to replace them
    // all.
    list->SetThumbnailLayout(QSize(65, 69), 94);
    EXPECT_EQ(view->iconSize(), QSize(65, 69));
    EXPECT_EQ(view->gridSize().height(), 94);
    UseVideoLayout();
    EXPECT_EQ(view->iconSize(), QSize(87, 65));
    EXPECT_EQ(view->gridSize().height(), 90);
    ListRecordings(4);
    // Measures the items as they are really laid out: the second one's top is 90 pixels below the
    // first one's, whatever the grid size claims.
    EXPECT_EQ(view->visualRect(view->model()->index(1, 0)).top() - view->visualRect(view->model()->index(0, 0)).top(),
              90);
}

TEST_F(RecordingListTest, SelectedPathIsTheModeFolderAndTheName) {
    MakeFile(Folder(Mode::Solo) + QStringLiteral("20070305-090407.wma"));
    MakeFile(Folder(Mode::Solo) + QStringLiteral("20070305-090500.wma"));
    list->ReloadRecordingList(Mode::Solo);
    // A value of its own, to show that a failed call leaves the caller's string alone.
    QString path = QStringLiteral("unchanged");
    EXPECT_FALSE(list->GetSelectedRecordingPath(Mode::Solo, path));
    EXPECT_EQ(path, QStringLiteral("unchanged"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("No item is selected!!"));
    // Row 1 is selected first, yet the path returned is that of row 0: the place in the list
    // counts, not the order of selecting.
    Select({1, 0});
    EXPECT_TRUE(list->GetSelectedRecordingPath(Mode::Solo, path));
    EXPECT_EQ(path, Folder(Mode::Solo) + QStringLiteral("20070305-090407.wma"));
}

TEST_F(RecordingListTest, DeletingMovesFilesToTheTrashAndSelectsTheItemBefore) {
    struct Case {
        const char* what;
        std::initializer_list<int> selected;
        int selectedAfter;
    };
    // The item before the first deleted one is selected: with 2, 5 and 6 gone that is 1. Nothing
    // comes before item 0, so there the new first item is taken.
    const Case cases[] = {{"items 2, 5 and 6", {2, 5, 6}, 1}, {"item 0 among them", {0, 3}, 0}};
    const QString trash = home.Path() + QStringLiteral("/.local/share/Trash/files/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Folder(Mode::Solo)).removeRecursively();
        QDir().mkpath(Folder(Mode::Solo));
        ListRecordings(10);
        Select(c.selected);
        QStringList expected = ItemTexts();
        // Removes from the back so that the remaining numbers stay right; taking out 2 first would
        // move item 5 to place 4.
        for (auto it = std::rbegin(c.selected); it != std::rend(c.selected); ++it) expected.removeAt(*it);
        list->DeleteSelectedRecordings();
        EXPECT_EQ(ItemTexts(), expected);
        EXPECT_EQ(SelectedRows(), std::vector<int>{c.selectedAfter});
        EXPECT_EQ(list->SelectionMark(), c.selectedAfter);
        for (int row : c.selected) {
            EXPECT_FALSE(QFile::exists(Folder(Mode::Solo) + Stamp(row)));
            // Gone from the folder is not enough: the file must be in the trash under its old
            // name, so a plain deletion fails here.
            EXPECT_TRUE(QFile::exists(trash + Stamp(row)));
            // Cleared away so that a file left in the trash cannot satisfy a later check for the
            // same name.
            QFile::remove(trash + Stamp(row));
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingListTest, DeletingHasNoLimitOnTheNumberOfItems) {
    ListRecordings(300);
    view->selectAll();
    list->DeleteSelectedRecordings();
    EXPECT_EQ(list->ItemCount(), 0);
    // Looks at the disk as well, since the list alone could be empty while files remain.
    EXPECT_TRUE(QDir(Folder(Mode::Solo)).isEmpty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingListTest, DeletingNothingSaysSo) {
    ListRecordings(2);
    list->DeleteSelectedRecordings();
    // Has to be an ASSERT, because the next line reads messages[0].
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("No items were selected!!"));
    EXPECT_EQ(list->ItemCount(), 2);
}

TEST_F(RecordingListTest, AFileThatCannotBeRemovedEndsTheCommandThere) {
    ListRecordings(3);
    Select({0, 1, 2});
    // Row 1 is in the middle on purpose: one file is deleted before the failure and one would come
    // after it.
    QFile::remove(Folder(Mode::Solo) + Stamp(1));  // gone behind the list's back
    list->DeleteSelectedRecordings();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(Stamp(1)));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    // Rows are handled from the top: the first file is already gone, the second fails and names
    // itself in the message, and the third is not touched.
    EXPECT_FALSE(QFile::exists(Folder(Mode::Solo) + Stamp(0)));
    EXPECT_TRUE(QFile::exists(Folder(Mode::Solo) + Stamp(2)));
    EXPECT_EQ(list->ItemCount(), 3);  // still listed until the next reload
}

}  // namespace
}  // namespace kiroda::test
