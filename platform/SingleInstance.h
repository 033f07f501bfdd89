#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace kiroda {

// Holds an exclusive flock on a per-user lock file while the program runs; the kernel
// drops it when the process ends, however it ends.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another instance holds the lock or the file cannot be opened.
    bool Acquire();
    static QString LockFilePath();

    // The holder of the lock hears later starts on a socket beside it: each one asking,
    // from the same user, calls raise.
    bool ListenForRaise(std::function<void()> raise);
    // A later start asks the running instance to raise its window; quietly does
    // nothing when it does not answer.
    static void AskRunningToRaise();
    static QString SocketPath();

private:
    int fd = -1;
    std::unique_ptr<QLocalServer> server;
};

}  // namespace kiroda
