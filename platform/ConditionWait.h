#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kiroda {

// Waits on the condition until done() holds. std::condition_variable::wait is compiled
// into the C++ library, which ThreadSanitizer does not instrument, so the lock it takes
// back there is hidden from it and whatever the waker wrote looks unordered; the timed
// wait is inline and takes the lock back through the checker's interceptors.
template <typename Done>
void WaitOn(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) condition.wait_for(lock, std::chrono::hours(1));
}

}  // namespace kiroda
