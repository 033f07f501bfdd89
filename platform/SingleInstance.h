#pragma once

#include <QString>

namespace kiroda {

// Holds an exclusive flock on a per-user lock file while the program runs; the kernel
// drops it when the process ends, however it ends.
class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another instance holds the lock or the file cannot be opened.
    bool Acquire();
    static QString LockFilePath();

private:
    int fd = -1;
};

}  // namespace kiroda
