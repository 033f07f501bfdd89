// Handing photos to the uploader: the list file as another program reads it, the
// uploader's start after it, and the refusals.
#include "library/RecordingList.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/NativePath.h"
#include "platform/Processes.h"
#include "sharing/UploadHandOff.h"
#include "sharing/UploadList.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTemporaryFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace kiroda::test {
namespace {

struct PhotoEntry {
    QString number;
    QString path;
    bool operator==(const PhotoEntry&) const = default;
};

// The list as Python's own XML parser reads it: every child of the root, with nothing
// else anywhere.
std::vector<PhotoEntry> ReadBack(const QString& file) {
    // The script prints one pair per child, so a single photo /a.jpg comes out as [["0",
    // "/a.jpg"]]. json.dumps escapes everything outside ASCII, so the child's locale cannot alter
    // the names on the way back. A parse error or failed assert ends Python with a non-zero code.
    const RunResult python = Run(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys, xml.etree.ElementTree as E
root = E.parse(sys.argv[1]).getroot()
assert root.tag == "Kiroda" and not root.attrib and not (root.text or "")
out = []
for child in root:
    assert child.tag == "Photo" and list(child.attrib) == ["number"] and not (child.tail or "") and len(child) == 0
    out.append([child.get("number"), child.text or ""])
print(json.dumps(out))
)"),
                                  file},
                                 30000);
    std::vector<PhotoEntry> entries;
    EXPECT_EQ(python.exitCode, 0) << python.err.toStdString();
    // When Python failed there is no JSON to read and the result stays empty, so the caller's
    // comparison with its expected entries fails too, after Python's own error text has been
    // shown.
    for (const QJsonValue& value : QJsonDocument::fromJson(python.out).array())
        entries.push_back({value[0].toString(), value[1].toString()});
    return entries;
}

// A file that cannot be opened gives the same empty result as an empty one, so a comparison means
// something only against content that is not empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion leaves only this function, not the test that called it. The content is flushed
// when the QFile is destroyed on return, so the caller finds it complete.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// What the process writes to standard output meanwhile.
class StdoutCapture {
public:
    StdoutCapture() {
        // Text still buffered belongs to the time before the capture; without this flush it would
        // end up in the file.
        std::fflush(stdout);
        saved = ::dup(1);
        file.open();
        ::dup2(file.handle(), 1);
    }
    // Ends the capture and is called once: it puts the real standard output back and closes the
    // saved descriptor.
    QString Take() {
        // Must come before descriptor 1 is switched back, or buffered text would go to the real
        // output and be missing from the result.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        // The duplicated descriptor shares its offset with the file, so the captured writes have
        // left the position at the end.
        file.seek(0);
        return QString::fromUtf8(file.readAll());
    }

private:
    int saved;
    QTemporaryFile file;
};

class UploadHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) {
            messages << m.text;
            icons.push_back(m.icon);
        });
        SetDebugSink([this](const QString& t) { debug << t; });
        // Also creates the Kiroda folder above it, where the list file goes.
        QDir().mkpath(photoFolder);
        places = {home.Documents() + QStringLiteral("/Kiroda/Kiroda.xml"), uploader.Path()};
    }
    // Both sinks hold a pointer to the fixture, so they are taken out before it is destroyed.
    void TearDown() override {
        SetMessageSink({});
        SetDebugSink({});
    }
    // Folders are not counted, neither Photo nor one standing in the list's place: 1 means the
    // list alone, 0 means nothing was left behind.
    int ListFilesInFolder() const {
        return static_cast<int>(QDir(home.Documents() + QStringLiteral("/Kiroda")).entryList(QDir::Files).size());
    }

    // Members are built in this order: uploader needs programFolder, and photoFolder needs home.
    TestHome home;
    ToolFolder programFolder;
    RecordingTool uploader{programFolder.Path(), QStringLiteral("TovexUploader")};
    QString photoFolder = home.Documents() + QStringLiteral("/Kiroda/Photo/");
    UploadPlaces places;
    QWidget window;
    QStringList messages;
    std::vector<MessageIcon> icons;
    QStringList debug;
};

TEST_F(UploadHandOffTest, SelectedItemsBecomeNumberedPhotosInOrder) {
    for (int i = 0; i < 6; ++i) WriteFile(photoFolder + QStringLiteral("2007030%1-090407.jpg").arg(i), "jpeg");
    std::array<QString, RecordingModeCount> folders;
    // Each mode needs a folder; only Photo gets the one that was filled above.
    folders.fill(home.Documents() + QStringLiteral("/Kiroda/Other/"));
    folders[size_t(RecordingMode::Photo)] = photoFolder;
    RecordingList list;
    QListView view;
    list.SetFolders(folders);
    list.Attach(&view);
    list.ReloadRecordingList(RecordingMode::Photo);
    ASSERT_EQ(list.ItemCount(), 6);
    // Selected out of order on purpose: rows 5, 0, 2 must come out as rows 0, 2, 5, numbered 0, 1,
    // 2.
    for (int row : {5, 0, 2}) view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select);
    // Names are taken from the list itself, so the test does not depend on how it sorts.
    const QStringList names = list.FileNames();

    UploadSelectedPhotos(&window, list.SelectedRecordingPaths(RecordingMode::Photo), places);
    const std::vector<PhotoEntry> expected{{"0", photoFolder + names[0]},
                                           {"1", photoFolder + names[2]},
                                           {"2", photoFolder + names[5]}};
    EXPECT_EQ(ReadBack(places.listFile), expected);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UploadHandOffTest, TheFileIsTheDeclarationAndTheElementsWithoutWhitespace) {
    const QString path = photoFolder + QStringLiteral("Tom & Jerry <1> \"q\" 'a'.jpg");
    UploadSelectedPhotos(&window, {path}, places);
    // In element text only & and < are escaped here, while a lone > and both quotes stay as they
    // are. The one line break is the one after the declaration.
    EXPECT_EQ(ReadFile(places.listFile).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kiroda><Photo number=\"0\">" +
                  (photoFolder + QStringLiteral("Tom &amp; Jerry &lt;1> \"q\" 'a'.jpg")).toStdString() +
                  "</Photo></Kiroda>");
    EXPECT_EQ(ReadBack(places.listFile), (std::vector<PhotoEntry>{{"0", path}}));
}

TEST_F(UploadHandOffTest, HostileNamesReadBackUnchanged) {
    // XML forbids a bare ]]> in text, so the last name parses only if its > is escaped, unlike the
    // lone > in the test above.
    const QStringList paths{photoFolder + QStringLiteral("$(touch x) & `y`.jpg"),
                            photoFolder + QStringLiteral("-dash Grüße 写真.jpg"),
                            photoFolder + QStringLiteral("]]> <!-- -->.jpg")};
    UploadSelectedPhotos(&window, paths, places);
    std::vector<PhotoEntry> expected;
    for (int n = 0; n < paths.size(); ++n) expected.push_back({QString::number(n), paths[n]});
    EXPECT_EQ(ReadBack(places.listFile), expected);
}

// XML 1.0 cannot hold most control characters, U+FFFE or bytes that are not UTF-8: such a
// photo is left out and the list stays one that every reader takes.
TEST_F(UploadHandOffTest, NamesTheListCannotHoldAreLeftOut) {
    // These sit just inside the limits: tab and newline are permitted control characters, the
    // emoji is a surrogate pair that is valid only as a whole, and U+FFFD is the last character
    // before the forbidden U+FFFE.
    const QStringList kept{photoFolder + QStringLiteral("a.jpg"), photoFolder + QStringLiteral("tab\tand\nline.jpg"),
                           photoFolder + QStringLiteral("smile \U0001F600.jpg"),
                           photoFolder + QStringLiteral("last \uFFFD.jpg")};
    // A carriage return is legal in XML, but a parser turns a literal one into a newline, so that
    // name would read back changed.
    const QStringList left{
        photoFolder + QStringLiteral("bell\a.jpg"),     photoFolder + QStringLiteral("escape\x1b[0m.jpg"),
        photoFolder + QStringLiteral("return\r.jpg"),   photoFolder + QStringLiteral("not \uFFFE.jpg"),
        photoFolder + QStringLiteral("not \uFFFF.jpg"), photoFolder + PathFromNative("\xff\xfe bytes.jpg")};
    // Good and bad names are mixed to show that numbers count only the kept ones: positions 0, 3,
    // 6 and 9 become photos 0, 1, 2 and 3.
    const QStringList selected{kept[0], left[0], left[1], kept[1], left[2],
                               left[3], kept[2], left[4], left[5], kept[3]};
    UploadSelectedPhotos(&window, selected, places);
    std::vector<PhotoEntry> expected;
    for (int n = 0; n < kept.size(); ++n) expected.push_back({QString::number(n), kept[n]});
    EXPECT_EQ(ReadBack(places.listFile), expected);
    // One debug line for each name left out; the user gets no message as long as something remains
    // to upload.
    EXPECT_EQ(debug.size(), left.size());
    EXPECT_TRUE(messages.isEmpty());
    // Waited for here so that the count of 1 at the end can only be this run.
    EXPECT_TRUE(WaitUntil([&] { return uploader.Runs() == 1; }));

    // Nothing left to hand on: the uploader is not started for an empty list.
    UploadSelectedPhotos(&window, {left[0], left[5]}, places);
    EXPECT_EQ(messages, QStringList{QStringLiteral("The uploader cannot read the names of the selected photos.")});
    // The refused call leaves the earlier list as it was.
    EXPECT_EQ(ReadBack(places.listFile), expected);
    QCoreApplication::processEvents();
    EXPECT_EQ(uploader.Runs(), 1);
}

// A link in the list's place is replaced by the list; what it points to is not touched,
// whether it exists or not.
TEST_F(UploadHandOffTest, AListThatIsALinkIsReplacedNotWrittenThrough) {
    const QString elsewhere = home.Path() + QStringLiteral("/precious");
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "link to a file" : "dangling link");
        // The second round finds the first round's list in this place, and a link cannot be
        // created over an existing name.
        QFile::remove(places.listFile);
        QFile::remove(elsewhere);
        if (targetExists) WriteFile(elsewhere, "precious");
        ASSERT_TRUE(QFile::link(elsewhere, places.listFile));
        UploadSelectedPhotos(&window, {photoFolder + QStringLiteral("a.jpg")}, places);
        EXPECT_FALSE(QFileInfo(places.listFile).isSymLink());
        EXPECT_EQ(ReadBack(places.listFile), (std::vector<PhotoEntry>{{"0", photoFolder + QStringLiteral("a.jpg")}}));
        // Writing through the dangling link would have created the target.
        EXPECT_EQ(QFile::exists(elsewhere), targetExists);
        if (targetExists) {
            EXPECT_EQ(ReadFile(elsewhere), QByteArray("precious"));
        }
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST_F(UploadHandOffTest, AListThatCannotBeWrittenIsReportedAndTheUploaderNotStarted) {
    // A folder blocks the write even for root, which removed write permission would not.
    ASSERT_TRUE(QDir().mkpath(places.listFile));  // a folder in its place
    UploadSelectedPhotos(&window, {photoFolder + QStringLiteral("a.jpg")}, places);
    EXPECT_EQ(messages, QStringList{QStringLiteral("The photo list %1 could not be written.").arg(places.listFile)});
    EXPECT_EQ(icons, std::vector<MessageIcon>{MessageIcon::Error});
    EXPECT_TRUE(QFileInfo(places.listFile).isDir());
    EXPECT_EQ(ListFilesInFolder(), 0);  // no temporary file left beside it
    QCoreApplication::processEvents();
    EXPECT_EQ(uploader.Runs(), 0);
}

TEST_F(UploadHandOffTest, TheListIsCompleteBeforeTheUploaderStartsAndReplacesTheOlderOne) {
    // Far longer than the new list, so an overwrite that did not truncate would leave a visible
    // tail.
    WriteFile(places.listFile, QByteArray(10000, 'o'));
    uploader.CopyOnStart(places.listFile);
    UploadSelectedPhotos(&window, {photoFolder + QStringLiteral("a.jpg")}, places);
    ASSERT_TRUE(WaitUntil([&] { return uploader.Runs() == 1 && !uploader.Seen().isEmpty(); }));
    // What the uploader saw at its start equals the final file, so nothing was added after the
    // start.
    EXPECT_EQ(uploader.Seen().toUtf8(), ReadFile(places.listFile));
    EXPECT_EQ(uploader.Arguments(), QStringList());  // started without arguments
    EXPECT_EQ(ReadBack(places.listFile), (std::vector<PhotoEntry>{{"0", photoFolder + QStringLiteral("a.jpg")}}));
    EXPECT_EQ(ListFilesInFolder(), 1);  // no temporary file left beside it
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UploadHandOffTest, TheUploaderOutlivesItsStarterInASessionOfItsOwn) {
    uploader.HoldRuns();
    auto owner = std::make_unique<QObject>();
    ASSERT_TRUE(StartUploader(uploader.Path(), owner.get()));
    ASSERT_TRUE(WaitUntil([&] { return uploader.Runs() == 1; }));
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("TovexUploader")));
    // Destroys anything the start had parented to the owner; a QProcess among it would kill its
    // program here.
    owner.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("TovexUploader")));
    uploader.Release();
    // The lookup goes by name, so an uploader still running would make a later hand-off refuse.
    EXPECT_TRUE(WaitUntil([] { return !IsProcessRunning(QStringLiteral("TovexUploader")); }));
}

TEST_F(UploadHandOffTest, ARunningUploaderUnderAnotherLetterCaseRefusesAndLeavesTheList) {
    // A copy of a real program under the uploader's name in other letters.
    const QString impostor = programFolder.Path() + QStringLiteral("/tovexUPLOADER");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), impostor));
    ChildProcess running;
    ASSERT_TRUE(running.Start(impostor, {QStringLiteral("60")})) << running.Error().toStdString();
    // The refusal depends on this same lookup, so the copy has to be findable before the hand-off
    // is tried.
    ASSERT_TRUE(WaitUntil([] { return IsProcessRunning(QStringLiteral("TovexUploader")); }));
    WriteFile(places.listFile, "older list");

    UploadSelectedPhotos(&window, {photoFolder + QStringLiteral("a.jpg")}, places);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Filckr Uploader already exist!")});
    // The running check comes before the list is written, so a list the running uploader may still
    // need survives.
    EXPECT_EQ(ReadFile(places.listFile), QByteArray("older list"));
    EXPECT_EQ(uploader.Runs(), 0);
    running.Kill();
}

TEST_F(UploadHandOffTest, AMissingUploaderIsReportedAndTheListIsStillWritten) {
    places.uploaderPath = programFolder.Path() + QStringLiteral("/absent/TovexUploader");
    // No assertion stands between here and Take, because gtest prints failures to standard output
    // and they would mix with the captured text.
    StdoutCapture out;
    UploadSelectedPhotos(&window, {photoFolder + QStringLiteral("a.jpg")}, places);
    EXPECT_EQ(out.Take(), QStringLiteral("CreateProcess failed (2).\n"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Launch FilckrUploader fail")});
    // The list is written before the start is attempted, so a failed start still leaves it
    // complete.
    EXPECT_EQ(ReadBack(places.listFile), (std::vector<PhotoEntry>{{"0", photoFolder + QStringLiteral("a.jpg")}}));
}

TEST_F(UploadHandOffTest, NothingSelected) {
    UploadSelectedPhotos(&window, {}, places);
    // An empty selection has its own text, different from the one for a selection whose names are
    // all unusable.
    EXPECT_EQ(messages, QStringList{QStringLiteral("No items were selected!!")});
    EXPECT_FALSE(QFile::exists(places.listFile));
    EXPECT_EQ(uploader.Runs(), 0);
}

TEST(UploadListTest, ADocumentStartsAsAnEmptyKirodaRoot) {
    QDomDocument document;
    ASSERT_TRUE(CreateUploadDocument(document));
    EXPECT_EQ(document.documentElement().tagName(), QStringLiteral("Kiroda"));
    // An indent of -1 makes Qt add no whitespace between elements, which the list's format relies
    // on.
    EXPECT_EQ(document.toByteArray(-1).toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kiroda/>");
}

TEST(ProcessNameTest, OwnProcessesByNameOthersUnknown) {
    // Ties the test to the name of its executable: renaming the test program means changing the
    // names here.
    EXPECT_EQ(GetProcessName(::getpid()), QStringLiteral("sharing_tests"));
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("SHARING_tests")));
    // One letter short of the real name, so a prefix must not count as a match.
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("sharing_test")));
    EXPECT_EQ(GetProcessName(0x7ffffff0), QStringLiteral("<unknown>"));  // no such process
    // The placeholder is no name: if it were compared like one, any process whose name cannot be
    // read would match.
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("<unknown>")));
}

}  // namespace
}  // namespace kiroda::test
