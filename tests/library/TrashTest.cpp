// The "delete" command and the desktop's trash: the real GIO trash in the test's home.
#include "library/ThumbnailCache.h"
#include "media/GstRef.h"
#include "platform/NativePath.h"
#include "tests/library/Fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace kiroda::test {
namespace {

using Mode = RecordingMode;

// Where the thumbnail managers keep a file's thumbnails: every size, and the failures
// of this and another program.
const char* const ThumbnailFolders[] = {"normal",   "large",           "x-large",
                                        "xx-large", "fail/kiroda-1.0", "fail/gnome-thumbnail-factory"};

bool ExistsNative(const QByteArray& path) { return ::access(path.constData(), F_OK) == 0; }

class TrashTest : public ListTest {
protected:
    // The program runs in a folder of its own, where nothing is to appear.
    TrashTest() : before(QDir::currentPath()) {
        QDir::setCurrent(working.path());
        SetAnswerSink([this](const Message& m) { return Answer(m); });
    }
    ~TrashTest() override {
        SetAnswerSink({});
        QDir::setCurrent(before);
    }
    bool WorkingFolderIsEmpty() const {
        return QDir(working.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    bool Answer(const Message& question) {
        questions.push_back(question);
        return answer;
    }

    // A new account's: no ~/.local/share yet, nor XDG_DATA_HOME; blocked, ~/.local is a file.
    void MakeDataHome(bool blocked) {
        qunsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(QFile::encodeName(home.Path() + QStringLiteral("/.local")).toStdString());
        if (blocked) MakeFile(home.Path() + QStringLiteral("/.local"));
        ASSERT_EQ(QString::fromLocal8Bit(g_get_user_data_dir()), DataHome());
    }
    QString DataHome() const { return home.Path() + QStringLiteral("/.local/share"); }
    QString Trash() const { return DataHome() + QStringLiteral("/Trash"); }

    // A recording in the Solo folder, by its bytes, listed and selected.
    QString ListAndSelect(const QByteArray& name) {
        const QString path = Folder(Mode::Solo) + PathFromNative(name);
        const int fd = ::open(NativePath(path).constData(), O_CREAT | O_WRONLY, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "wma", 3), 3);
        ::close(fd);
        ReloadAndWait(Mode::Solo);  // so no thumbnail comes in after the deletion
        view->selectAll();
        return path;
    }

    static QString ThumbnailName(const QString& path) {
        return QString::fromLatin1(
                   QCryptographicHash::hash(ThumbnailCache::Uri(path), QCryptographicHash::Md5).toHex()) +
               QStringLiteral(".png");
    }
    void PlantThumbnails(const QString& path) const {
        for (const char* folder : ThumbnailFolders) {
            const QString dir = home.Path() + QStringLiteral("/.cache/thumbnails/") + QLatin1String(folder);
            QDir().mkpath(dir);
            MakeFile(dir + QLatin1Char('/') + ThumbnailName(path), "png");
        }
    }
    int ThumbnailsLeft(const QString& path) const {
        int left = 0;
        for (const char* folder : ThumbnailFolders)
            left += QFile::exists(home.Path() + QStringLiteral("/.cache/thumbnails/") + QLatin1String(folder) +
                                  QLatin1Char('/') + ThumbnailName(path));
        return left;
    }

    QTemporaryDir working;
    const QString before;
    bool answer = false;
    std::vector<Message> questions;
};

// A new account has no ~/.local/share and no XDG_DATA_HOME: the trash is made there,
// never in the program's current folder, and a name that is not UTF-8 goes to it as
// well. The thumbnails that the desktop cached for the file go with it; another file's stay.
TEST_F(TrashTest, AFreshHomeGetsItsTrashMadeAndTheFilesThumbnailsGo) {
    MakeDataHome(false);
    const QString other = Folder(Mode::Video) + QStringLiteral("20070305-090000.wmv");
    PlantThumbnails(other);

    for (const QByteArray& name : {QByteArray("20070305-090407.wma"), QByteArray("\xff\xfe bad.wma")}) {
        SCOPED_TRACE(DisplayName(PathFromNative(name)).toStdString());
        const QString path = ListAndSelect(name);
        PlantThumbnails(path);
        list->DeleteSelectedRecordings();
        EXPECT_EQ(list->ItemCount(), 0);
        EXPECT_FALSE(ExistsNative(NativePath(path)));
        const QByteArray trashed = NativePath(Trash()) + "/files/" + name;
        EXPECT_TRUE(ExistsNative(trashed));
        QFile info;
        EXPECT_TRUE(OpenNative(info,
                               Trash() + QStringLiteral("/info/") + PathFromNative(name) + QStringLiteral(".trashinfo"),
                               QIODevice::ReadOnly));
        QByteArray where;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("Path=")) where = QByteArray::fromPercentEncoding(line.mid(5));
        EXPECT_EQ(where.toStdString(), NativePath(path).toStdString());
        EXPECT_EQ(ThumbnailsLeft(path), 0);
        ::unlink(trashed.constData());
    }
    EXPECT_TRUE(WorkingFolderIsEmpty());
    EXPECT_EQ(ThumbnailsLeft(other), int(std::size(ThumbnailFolders)));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(questions.empty());
}

// No trash can be made under a file rather than a folder (which stops root as well as
// anyone): the user is asked before the file is deleted for good.
TEST_F(TrashTest, WhereNoTrashCanBeMadeTheUserIsAskedFirst) {
    MakeDataHome(true);
    struct Case {
        const char* what;
        bool answer;
    };
    for (const Case c : {Case{"No keeps the file", false}, Case{"Yes deletes it", true}}) {
        SCOPED_TRACE(c.what);
        questions.clear();
        answer = c.answer;
        const QString path = ListAndSelect("20070305-090407.wma");
        PlantThumbnails(path);
        list->DeleteSelectedRecordings();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].text.contains(QStringLiteral("20070305-090407.wma")));
        EXPECT_EQ(questions[0].icon, MessageIcon::Question);
        EXPECT_EQ(QFile::exists(path), !c.answer);
        EXPECT_EQ(list->ItemCount(), c.answer ? 0 : 1);
        EXPECT_EQ(ThumbnailsLeft(path), c.answer ? 0 : int(std::size(ThumbnailFolders)));
        EXPECT_TRUE(WorkingFolderIsEmpty());
    }
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace kiroda::test
