// Thumbnails: made in the background, shared through the desktop's cache.
#include "tests/library/Fixtures.h"

#include "library/ThumbnailCache.h"
#include "library/ThumbnailWorkers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace kiroda::test {
namespace {

using Mode = RecordingMode;

class ThumbnailTest : public ListTest {
protected:
    QString CacheRoot() const { return home.Path() + QStringLiteral("/.cache/thumbnails"); }
    // Where the standard puts path's thumbnail: the MD5 of its URI under the size's folder.
    QString CacheFile(const QString& folder, const QString& path) const {
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        return CacheRoot() + QLatin1Char('/') + folder + QLatin1Char('/') +
               QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
               QStringLiteral(".png");
    }
    static ino_t Inode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
    static int Brightness(const QImage& image) { return qGray(image.pixel(image.width() / 2, image.height() / 2)); }
    QIcon ItemIcon(int row) const { return view->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>(); }
};

// The files under folder the process holds open.
QStringList OpenFilesUnder(const QString& folder) {
    QStringList open;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget().startsWith(folder)) open << fd.symLinkTarget();
    return open;
}

// Valid by the standard: a PNG of at most 128 pixels (256 for a large one), private to
// the user, with the URI and modification time of the file it shows.
void ExpectValidThumbnail(const QString& cacheFile, const QString& source, int most = 128) {
    SCOPED_TRACE(source.toStdString());
    QImageReader reader(cacheFile);
    EXPECT_EQ(reader.format(), "png");
    const QImage thumb = reader.read();
    ASSERT_FALSE(thumb.isNull());
    EXPECT_LE(std::max(thumb.width(), thumb.height()), most);
    EXPECT_EQ(thumb.text(QStringLiteral("Thumb::URI")), QUrl::fromLocalFile(source).toString(QUrl::FullyEncoded));
    EXPECT_EQ(thumb.text(QStringLiteral("Thumb::MTime")),
              QString::number(QFileInfo(source).lastModified().toSecsSinceEpoch()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(cacheFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ThumbnailTest, MadeOnceStoredForTheDesktopAndReadBackFromTheCache) {
    UseVideoLayout();
    const QString folder = Folder(Mode::Video);
    const QString video = folder + QStringLiteral("a.wmv"), photo = folder + QStringLiteral("b.jpg"),
                  sound = folder + QStringLiteral("c.wma");
    MakeVideo(video);
    MakePhoto(photo);
    MakeFile(sound);
    MakeFile(folder + QStringLiteral("d-corrupt.wmv"), QByteArray(4096, '\x5a'));
    MakeFile(folder + QStringLiteral("e-empty.jpg"));

    list->ReloadRecordingList(Mode::Video);
    ASSERT_EQ(list->ItemCount(), 5);  // listed at once, before any thumbnail is made
    const qint64 corruptIcon = ItemIcon(3).cacheKey(), emptyIcon = ItemIcon(4).cacheKey();
    WaitForThumbnails();
    EXPECT_TRUE(messages.empty());
    // Every file looked at is let go, also one without a picture.
    EXPECT_EQ(OpenFilesUnder(folder).join(QLatin1Char(' ')).toStdString(), "");

    // The video's frame comes from a second in.
    const QImage frame = ItemImage(0);
    EXPECT_EQ(frame.size(), QSize(86, 65));  // 4:3 kept
    EXPECT_GT(Brightness(frame), 200);
    EXPECT_GT(qRed(ItemImage(1).pixel(40, 30)), 200);
    EXPECT_TRUE(ItemImage(2).hasAlphaChannel());  // the theme's sound icon
    // Files without a picture keep their type's icon.
    EXPECT_EQ(ItemIcon(3).cacheKey(), corruptIcon);
    EXPECT_EQ(ItemIcon(4).cacheKey(), emptyIcon);

    for (const QString& source : {video, photo, sound}) ExpectValidThumbnail(CacheFile("normal", source), source);
    EXPECT_EQ(QImage(CacheFile("normal", video)).size(), QSize(128, 96));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(CacheRoot() + QStringLiteral("/normal")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* name : {"d-corrupt.wmv", "e-empty.jpg"}) {
        EXPECT_FALSE(QFile::exists(CacheFile("normal", folder + QLatin1String(name))));
        EXPECT_TRUE(QFile::exists(CacheFile("fail/kiroda-1.0", folder + QLatin1String(name))));
    }

    // Another program's thumbnail for the video, valid by its keys, is what the list shows now.
    QImage green(128, 96, QImage::Format_RGB32);
    green.fill(Qt::green);
    green.setText(QStringLiteral("Thumb::URI"), QUrl::fromLocalFile(video).toString(QUrl::FullyEncoded));
    green.setText(QStringLiteral("Thumb::MTime"), QString::number(QFileInfo(video).lastModified().toSecsSinceEpoch()));
    ASSERT_TRUE(green.save(CacheFile("normal", video), "PNG"));
    const ino_t photoThumb = Inode(CacheFile("normal", photo));
    ReloadAndWait(Mode::Video);
    EXPECT_GT(qGreen(ItemImage(0).pixel(40, 30)), 200);
    EXPECT_EQ(Inode(CacheFile("normal", photo)), photoThumb);  // not made again
    EXPECT_EQ(list->ItemCount(), 5);
}

TEST_F(ThumbnailTest, AChangedFileGetsANewThumbnail) {
    const QString photo = Folder(Mode::Photo) + QStringLiteral("a.jpg");
    MakePhoto(photo);
    UseVideoLayout();
    ReloadAndWait(Mode::Photo);
    QImage blue(640, 480, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(photo, "JPEG"));
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Set after the save, which stamps the file itself. Cached times count whole seconds, so a
    // rewrite within the same second could pass for the old photo; an hour's difference rules that
    // out.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    ReloadAndWait(Mode::Photo);
    EXPECT_GT(qBlue(ItemImage(0).pixel(40, 30)), 200);
    ExpectValidThumbnail(CacheFile("normal", photo), photo);
}

TEST_F(ThumbnailTest, APhotoInTheSoloFolderFitsTheSoundLayout) {
    list->SetThumbnailLayout(QSize(65, 69), 94);
    MakePhoto(Folder(Mode::Solo) + QStringLiteral("B.JPG"));
    ReloadAndWait(Mode::Solo);
    ASSERT_EQ(list->ItemCount(), 1);
    const QImage image = ItemImage(0);
    // The width is the limit here: 640 x 480 at 65 wide is about 49 high, well inside 69.
    EXPECT_EQ(image.width(), 65);
    EXPECT_LE(image.height(), 69);
}

TEST_F(ThumbnailTest, ReloadingForAnotherModeDropsTheOldModesThumbnails) {
    UseVideoLayout();
    for (int i = 0; i < 4; ++i) MakeVideo(Folder(Mode::Video) + QStringLiteral("v%1.wmv").arg(i));
    MakeFile(Folder(Mode::Solo) + QStringLiteral("s.wma"));
    // There is no wait here on purpose: the videos' thumbnails should still be in the making when
    // the list changes to the Solo folder.
    list->ReloadRecordingList(Mode::Video);
    ReloadAndWait(Mode::Solo);
    QEventLoop settle;  // let anything still on its way from the videos arrive
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    ASSERT_EQ(list->ItemCount(), 1);
    // The sound icon has an alpha channel and a video frame has none, so a late frame put into row
    // 0 would show here.
    EXPECT_TRUE(ItemImage(0).hasAlphaChannel()) << "a video frame took the sound file's place";
}

// On a screen of two device pixels a point the list's 86 x 65 images are made at
// 172 x 129 pixels, from the desktop's large thumbnail, which is stored for next time;
// at one a point the same file is shown at the list's own size.
TEST_F(ThumbnailTest, OnADoubleDensityScreenThumbnailsAreMadeAtTheDevicesPixels) {
    const QString photo = Folder(Mode::Photo) + QStringLiteral("a.jpg");
    MakePhoto(photo);
    ThumbnailWorkers workers;
    const auto thumbnail = [&](qreal ratio) {
        workers.Start({ThumbnailCache::ForCurrentUser(), QSize(86, 65), ratio, {}, {{0, photo, ThumbnailKind::Photo}}});
        std::vector<ThumbnailResult> results;
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            results = workers.TakeResults();
            if (!results.empty()) wait.quit();
        });
        poll.start(10);
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        wait.exec();
        return results.empty() ? QImage() : results.front().image;
    };
    const QImage sharp = thumbnail(2);
    EXPECT_EQ(sharp.size(), QSize(172, 129));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_GT(qRed(sharp.pixel(80, 60)), 200);
    ExpectValidThumbnail(CacheFile("large", photo), photo, 256);
    EXPECT_EQ(QImage(CacheFile("large", photo)).size(), QSize(256, 192));
    EXPECT_FALSE(QFile::exists(CacheFile("normal", photo)));

    const QImage plain = thumbnail(1);
    EXPECT_EQ(plain.size(), QSize(86, 65));
    EXPECT_EQ(plain.devicePixelRatio(), 1.0);
}

}  // namespace
}  // namespace kiroda::test
