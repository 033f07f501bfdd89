/*
 * Keeps thumbnails as PNG files in the cache folder that desktop programs share. The hash of a
 * file's URI names its thumbnail in every size folder, and texts inside the PNG hold the URI,
 * modification time and size. Store and StoreFailure both end in Write, which puts these texts in;
 * Lookup compares them with the file as it is now and passes over entries that no longer fit.
 */
#include "library/ThumbnailCache.h"

#include "media/GstRef.h"
#include "platform/NativePath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <stdio.h>
#include <sys/stat.h>

namespace kiroda {
namespace {

// Failures are kept per program and version, as the standard asks.
const QString FailFolder = QStringLiteral("fail/kiroda-1.0");

// The hash is taken over the URI's bytes, so another spelling of the same path gives another name
// and finds nothing.
QString CacheName(const QString& path) {
    return QString::fromLatin1(QCryptographicHash::hash(ThumbnailCache::Uri(path), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

// Seconds since the epoch, as the standard stores them. Read with stat, not QDateTime,
// which would consult the time zone from worker threads.
QString MTimeOf(const QFileInfo& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file.filePath()).constData(), &st) != 0) return {};
    return QString::number(qint64(st.st_mtim.tv_sec));
}

bool Describes(const QImage& thumb, const QString& uri, const QFileInfo& file) {
    if (thumb.text(QStringLiteral("Thumb::URI")) != uri) return false;
    if (thumb.text(QStringLiteral("Thumb::MTime")) != MTimeOf(file)) return false;
    const QString size = thumb.text(QStringLiteral("Thumb::Size"));
    // The size is optional: a thumbnail without it passes on URI and time alone.
    return size.isEmpty() || size == QString::number(file.size());
}

// Folders of the cache are private to the user.
bool MakePrivateFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return true;
    const int slash = folder.lastIndexOf(QLatin1Char('/'));
    // Parents come first, by recursion up to a folder that exists.
    if (slash > 0 && !MakePrivateFolder(folder.left(slash))) return false;
    // mkdir also fails when another thread or program has just made the folder; the second look
    // counts that as success.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

}  // namespace

ThumbnailCache ThumbnailCache::ForCurrentUser() {
    return ThumbnailCache(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/thumbnails"));
}

QByteArray ThumbnailCache::Uri(const QString& path) {
    // GLib's spelling, which the GNOME and KDE file managers share.
    const CharsRef uri(g_filename_to_uri(NativePath(path).constData(), nullptr, nullptr));
    return QByteArray(uri.get());
}

QString ThumbnailCache::NormalPath(const QString& path) const {
    return root + QStringLiteral("/normal/") + CacheName(path);
}

ThumbnailCache::Entry ThumbnailCache::Lookup(const QString& path, int wanted) const {
    const QFileInfo file(path);
    const QString uri = QString::fromLatin1(Uri(path));
    const QString name = CacheName(path);
    const bool large = wanted > NormalSize;
    const QString normal = QStringLiteral("normal"), larger = QStringLiteral("large");
    // The wanted size comes first and the other stands in for it, so the picture may be smaller or
    // larger than asked. The failure mark is last: a picture that fits wins over it.
    for (const QString& folder : {large ? larger : normal, large ? normal : larger, FailFolder}) {
        QImageReader reader(root + QLatin1Char('/') + folder + QLatin1Char('/') + name, "png");
        if (!reader.canRead()) continue;
        QImage thumb = reader.read();
        // The failure mark must pass this check too, so a file changed since its failure no longer
        // counts as failed.
        if (thumb.isNull() || !Describes(thumb, uri, file)) continue;
        if (folder == FailFolder) return {State::Failed, {}};
        return {State::Valid, thumb};
    }
    return {};
}

bool ThumbnailCache::Store(const QString& path, const QImage& image, int wanted) const {
    const int size = wanted > NormalSize ? LargeSize : NormalSize;
    // Only ever scaled down. The longer side gets the limit: an image twice as wide as the limit
    // and just as high as it ends at half its height.
    const QImage thumb = image.width() > size || image.height() > size
                             ? image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image;
    return Write(size == LargeSize ? QStringLiteral("large") : QStringLiteral("normal"), path, thumb);
}

bool ThumbnailCache::StoreFailure(const QString& path) const {
    // The texts Write adds carry the meaning; the single pixel is there because a PNG needs a
    // picture.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return Write(FailFolder, path, mark);
}

// Works from the path alone, so it can be called once the file itself is gone.
void ThumbnailCache::Forget(const QString& path) const {
    const QString name = CacheName(path);
    // Store fills only the first two folders; the others may hold thumbnails made by other
    // programs.
    for (const char* size : {"normal", "large", "x-large", "xx-large"})
        QFile::remove(root + QLatin1Char('/') + QLatin1String(size) + QLatin1Char('/') + name);
    // Each program keeps its failures in a folder of its own.
    const QString fail = root + QStringLiteral("/fail/");
    for (const QString& program : QDir(fail).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QFile::remove(fail + program + QLatin1Char('/') + name);
}

// Written to a private temporary file beside the final one and renamed over it, so a
// reader never sees half a thumbnail.
bool ThumbnailCache::Write(const QString& folder, const QString& path, const QImage& image) const {
    const QString dir = root + QLatin1Char('/') + folder;
    if (!MakePrivateFolder(dir)) return false;
    const QFileInfo file(path);
    // Shares its pixels with the caller's image until setText detaches it, so the caller's image
    // gets no texts.
    QImage thumb = image;
    thumb.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(Uri(path)));
    thumb.setText(QStringLiteral("Thumb::MTime"), MTimeOf(file));
    thumb.setText(QStringLiteral("Thumb::Size"), QString::number(file.size()));
    thumb.setText(QStringLiteral("Software"), QStringLiteral("Kiroda"));

    // In the target's own folder, since rename cannot cross file systems.
    QTemporaryFile temp(dir + QStringLiteral("/kiroda-XXXXXX.png"));  // created with mode 0600
    // The file is still open at the rename, so buffered bytes must be flushed first or a reader
    // could find the end missing.
    if (!temp.open() || !QImageWriter(&temp, "png").write(thumb) || !temp.flush()) return false;
    const QString target = dir + QLatin1Char('/') + CacheName(path);
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Left on until now, so a failed write or rename deletes the temporary file.
    temp.setAutoRemove(false);
    return true;
}

}  // namespace kiroda
