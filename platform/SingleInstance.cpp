/*
 * A lock on a file decides which process came first, and a socket beside that file lets later ones
 * reach it. Acquire has to succeed before ListenForRaise, which refuses without the lock. A later
 * start calls AskRunningToRaise, and its connection alone is the request: no bytes are exchanged.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kiroda {
namespace {

constexpr int AskTimeoutMs = 1000;

bool SameUser(const QLocalSocket& peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    server.reset();  // before the lock goes, so a later holder's socket stays
    if (fd >= 0) ::close(fd);
}

QString SingleInstance::SocketPath() {
    QString path = LockFilePath();
    // sizeof counts the closing zero, hence 5 - 1 = 4 characters cut: "kiroda.lock" becomes
    // "kiroda." and then "kiroda.socket".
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
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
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

QString SingleInstance::LockFilePath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + QStringLiteral("/kiroda.lock");
    // No runtime folder: a per-user file in the temporary folder.
    return QDir::tempPath() + QStringLiteral("/kiroda-%1.lock").arg(::getuid());
}

bool SingleInstance::Acquire() {
    // A flock belongs to one opening of the file, so opening it again here would be refused by our
    // own lock.
    if (fd >= 0) return true;
    const QByteArray path = LockFilePath().toLocal8Bit();
    // Close-on-exec keeps a program started from here from inheriting the descriptor and holding
    // the lock after we end.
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
