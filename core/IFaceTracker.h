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

// What one run of a tracing worker shares with the UI thread. The flags are the only
// state written on both sides; the worker reads the media objects only through
// WithGraph, so once Stop has returned it touches the graph no more and the controller
// may release it, even while the worker is still busy elsewhere (in the detection
// library). Each run has its own, so a worker left to finish never mistakes a later
// run's flags for its own.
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
    // Whether the run's worker has ended (the flag of the other kind stays set).
    bool Ended() const { return liveTraceDone.load() && playbackTraceDone.load(); }

    // Asks the worker to stop. Waits only for a use of the graph in progress, a moment.
    void Stop() {
        const std::lock_guard lock(graphMutex);
        traceRun = false;
    }
    // Runs use on the media objects while the worker is still wanted; false after Stop.
    template <typename Use>
    bool WithGraph(Use&& use) {
        const std::lock_guard lock(graphMutex);
        if (!traceRun.load()) return false;
        use();
        return true;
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
    std::mutex graphMutex;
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
