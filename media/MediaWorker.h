#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

namespace kiroda {

// The thread the recorders' graphs start and stop on, and their devices are looked up
// on: each of those may wait for a device, the sound server or the disk, which must
// never hold up the window. Tasks run one after another in the order they were posted,
// so a graph is stopped before the next one that takes its devices starts. One for the
// process.
class MediaWorker {
public:
    static MediaWorker& Shared();
    ~MediaWorker();
    MediaWorker(const MediaWorker&) = delete;
    MediaWorker& operator=(const MediaWorker&) = delete;

    // Runs task on the worker; then done on context's thread, unless context has gone by then.
    void Post(std::function<void()> task);
    void Post(std::function<void()> task, QObject* context, std::function<void()> done);
    // Waits until everything posted so far has run: for an object that goes away with
    // work of its own still queued.
    void Drain();
    // True on the worker's thread.
    bool OnWorker() const;

private:
    MediaWorker();
    void Run();

    std::mutex mutex;
    std::mutex handOff;  // between a task and what runs after it on its context's thread
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool busy = false;
    bool stopping = false;
    std::thread thread;  // not running when none could be had: tasks then run where posted
};

}  // namespace kiroda
