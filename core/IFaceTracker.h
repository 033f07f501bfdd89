#pragma once

#include "core/VideoWindows.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kiroda {

class IVideoRecorder;
class IVideoPlayer;

// What the tracing workers share with the UI thread. The flags are the only state
// written on both sides; the media objects are only read through their frame
// functions while a worker runs, and the controller stops the worker before it
// releases the graph the worker reads from.
struct TraceShared {
    // A worker's last act: sets its done flag and wakes the controller waiting for it.
    void MarkDone(std::atomic<bool>& done) {
        {
            const std::lock_guard lock(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
    }
    // Whether done was set within the limit.
    bool WaitDone(const std::atomic<bool>& done, std::chrono::milliseconds limit) {
        std::unique_lock lock(doneMutex);
        return doneChanged.wait_for(lock, limit, [&done] { return done.load(); });
    }

    std::atomic<bool> traceRun{false};
    std::atomic<bool> liveTraceDone{true};
    std::atomic<bool> playbackTraceDone{true};
    IVideoRecorder* videoRecorder = nullptr;
    IVideoPlayer* videoPlayer = nullptr;
    VideoWindows windows;

private:
    std::mutex doneMutex;
    std::condition_variable doneChanged;
};

class IFaceTracker {
public:
    virtual ~IFaceTracker() = default;
    // Loads the face-detection library from the program folder; false when it or one
    // of its entry points is missing.
    virtual bool LoadDetector(const QString& programFolder) = 0;
    virtual bool DetectorAvailable() const = 0;
    // Thread routines: run while traceRun is set; end with MarkDone on their own done flag.
    virtual int LiveWorker(TraceShared& shared) = 0;
    virtual int PlaybackWorker(TraceShared& shared) = 0;
};

}  // namespace kiroda
