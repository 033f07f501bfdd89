/*
 * Lets one start of the program hold a locked file and lets later starts reach that holder through
 * a local socket beside it. Acquire settles on a folder closed to other users, opens the lock file
 * there and keeps the locked descriptor in fd, whose value tells the other methods whether the
 * lock is held. ListenForRaise therefore needs a successful Acquire first. AskRunningToRaise needs
 * no lock: it works out the same socket path and merely connects, the connection being the whole
 * message.
 */
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiroda {
namespace {

constexpr int AskTimeoutMs = 1000;

// The kernel fills in the peer's user id, so the peer cannot choose it; a failed query counts as
// another user.
bool SameUser(const QLocalSocket& peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A folder of the user's own that nobody else can enter: not a link, owned by the user,
// closed to everyone else.
bool IsPrivateFolder(const QString& folder) {
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR. Mode 0750 fails as well:
    // 0750 & 077 leaves 050.
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

QString LockFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime)) return runtime;
    // Not the shared temporary folder: another user could plant the lock or the socket
    // there and keep the program from starting.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kiroda");
}

// Makes the lock's folder when it is missing and closes one of the user's own to others.
QString PrepareFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).path());
    // A folder that exists already is no failure here; the checks below decide whether it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QCoreApplication::translate("SingleInstance", "The folder %1 cannot be made (%2).")
            .arg(folder, SystemError(errno));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QCoreApplication::translate("SingleInstance", "The folder %1 is not one of your own.").arg(folder);
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QCoreApplication::translate("SingleInstance", "The folder %1 cannot be closed to other users.")
            .arg(folder);
    return {};
}

}  // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    server.reset();  // before the lock goes, so a later holder's socket stays
    // Closing the descriptor frees the lock; the file itself stays, and the next start opens it
    // again.
    if (fd >= 0) ::close(fd);
}

QString SingleInstance::SocketPath() {
    QString path = LockFilePath();
    // sizeof counts the closing zero, so 5 - 1 = 4 characters go: "kiroda.lock" is cut to
    // "kiroda." and ends up as "kiroda.socket".
    path.chop(int(sizeof("lock") - 1));
    return path + QStringLiteral("socket");
}

bool SingleInstance::ListenForRaise(std::function<void()> raise) {
    if (fd < 0) return false;
    // Holding the lock, any socket there is left from an instance that died.
    QLocalServer::removeServer(SocketPath());
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(SocketPath())) return false;
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this, raise] {
        // One signal can stand for several waiting connections, so the loop takes them until none
        // is left.
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            if (SameUser(*peer)) raise();
            peer->disconnectFromServer();
            peer->deleteLater();
        }
    });
    return true;
}

void SingleInstance::AskRunningToRaise() {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(AskTimeoutMs)) return;
    socket.disconnectFromServer();
}

QString SingleInstance::LockFilePath() { return LockFolder() + QStringLiteral("/kiroda.lock"); }

bool SingleInstance::Fail(const QString& why) {
    problem = why;
    return false;
}

bool SingleInstance::Acquire() {
    if (fd >= 0) return true;
    problem.clear();
    const QString folder = LockFolder();
    if (!IsPrivateFolder(folder)) {
        if (const QString why = PrepareFolder(folder); !why.isEmpty()) return Fail(why);
    }
    const QString path = LockFilePath();
    // O_NOFOLLOW refuses a link in the file's place; O_CLOEXEC keeps a program started from this
    // one from inheriting the descriptor and holding the lock after this process has ended.
    const int file = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return Fail(QCoreApplication::translate("SingleInstance", "The lock file %1 cannot be opened (%2).")
                        .arg(path, SystemError(errno)));
    struct stat st {};
    // fstat checks the very file that was opened, whatever the path names by now.
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(file);
        return Fail(
            QCoreApplication::translate("SingleInstance", "The lock file %1 is not one of your own.").arg(path));
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close(), which may change errno.
        const int error = errno;
        ::close(file);
        if (error == EWOULDBLOCK) return false;  // another instance runs
        return Fail(QCoreApplication::translate("SingleInstance", "The lock file %1 cannot be locked (%2).")
                        .arg(path, SystemError(error)));
    }
    fd = file;
    return true;
}

}  // namespace kiroda
