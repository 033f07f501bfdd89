#include "SingleInstance.h"

#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kiroda {

SingleInstance::~SingleInstance() {
    if (fd >= 0) ::close(fd);
}

QString SingleInstance::LockFilePath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + QStringLiteral("/kiroda.lock");
    // No runtime folder: a per-user file in the temporary folder.
    return QDir::tempPath() + QStringLiteral("/kiroda-%1.lock").arg(::getuid());
}

bool SingleInstance::Acquire() {
    if (fd >= 0) return true;
    const QByteArray path = LockFilePath().toLocal8Bit();
    const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) return false;
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return false;
    }
    fd = file;
    return true;
}

}  // namespace kiroda
