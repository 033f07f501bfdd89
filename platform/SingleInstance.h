#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace kiroda {

// Holds an exclusive flock on a per-user lock file while the program runs; the kernel
// drops it when the process ends, however it ends. The lock and its socket lie in a
// folder only the user can reach, so nobody else can hold the lock or answer in its place.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another instance holds the lock, or when no lock can be taken: then
    // Problem() says why (it stays empty when another instance holds the lock).
    bool Acquire();
    const QString& Problem() const { return problem; }
    // In the user's runtime folder, or without a private one, in a folder of the user's
    // own in the cache.
    static QString LockFilePath();

    // The holder of the lock hears later starts on a socket beside it: each one asking,
    // from the same user, calls raise.
    bool ListenForRaise(std::function<void()> raise);
    // A later start asks the running instance to raise its window; quietly does
    // nothing when it does not answer.
    static void AskRunningToRaise();
    static QString SocketPath();

private:
    bool Fail(const QString& why);

    int fd = -1;
    QString problem;
    std::unique_ptr<QLocalServer> server;
};

}  // namespace kiroda
