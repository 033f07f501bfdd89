#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace kiroda {

// Owns one file descriptor and closes it on destruction or Reset(). logind's inhibitor
// locks are such descriptors: a lock lasts as long as its last copy is open.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    // A copy of a descriptor someone else closes (a D-Bus reply's); invalid if fd is.
    static UniqueFd CopyOf(int fd) noexcept { return UniqueFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    bool IsValid() const { return fd_ >= 0; }
    void Reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

}  // namespace kiroda
