#pragma once

#include "core/VideoWindows.h"

#include <QString>

#include <atomic>

namespace kiroda {

class IVideoRecorder;
class IVideoPlayer;

// What the tracing workers share with the UI thread. The flags are the only state
// written on both sides; the media objects are only read through their frame
// functions while a worker runs, and the controller stops the worker before it
// releases the graph the worker reads from.
struct TraceShared {
    std::atomic<bool> traceRun{false};
    std::atomic<bool> liveTraceDone{true};
    std::atomic<bool> playbackTraceDone{true};
    IVideoRecorder* videoRecorder = nullptr;
    IVideoPlayer* videoPlayer = nullptr;
    VideoWindows windows;
};

class IFaceTracker {
public:
    virtual ~IFaceTracker() = default;
    // Loads the face-detection library from the program folder; false when it or one
    // of its entry points is missing.
    virtual bool LoadDetector(const QString& programFolder) = 0;
    virtual bool DetectorAvailable() const = 0;
    // Thread routines: run while traceRun is set; set their own done flag as their last act.
    virtual int LiveWorker(TraceShared& shared) = 0;
    virtual int PlaybackWorker(TraceShared& shared) = 0;
};

}  // namespace kiroda
