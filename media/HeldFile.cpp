#include "media/HeldFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kiroda {

HeldFile::~HeldFile() {
    if (fd >= 0) ::close(fd);
}

bool HeldFile::Create(const QString& path) {
    if (fd >= 0) ::close(fd);
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // The lock tells the mending of left-over recordings that the file is being written.
    // Should the mending hold it this moment, it lets go within that file's mending.
    if (fd >= 0) ::flock(fd, LOCK_EX);
    return fd >= 0;
}

QString HeldFile::SaveAgainIfGone(const QString& path) {
    struct stat held = {};
    if (fd < 0 || ::fstat(fd, &held) != 0 || held.st_size == 0) return {};
    struct stat named = {};
    // Device and inode together identify a file, so a different file now standing at path counts
    // as gone too.
    if (::stat(QFile::encodeName(path).constData(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        return {};
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return {};
    const QString saved = FreeFileName(path);
    return CopyTo(saved) ? saved : QString();
}

bool HeldFile::CopyTo(const QString& path) const {
    QFile out(path);
    // NewOnly refuses an existing file, so a name taken since FreeFileName looked is not
    // overwritten.
    if (!out.open(QIODevice::NewOnly)) return false;
    std::vector<char> buffer(1 << 20);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0) break;
        if (got == 0) return out.flush();
        if (out.write(buffer.data(), got) != got) break;
        at += got;
    }
    // Half a copy is no recording; the held file is all there is to keep.
    out.remove();
    return false;
}

QString FreeFileName(const QString& path) {
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString free = path;
    for (int n = 1; QFileInfo::exists(free); ++n) free = stem + QLatin1Char('_') + QString::number(n) + extension;
    return free;
}

}  // namespace kiroda
