#pragma once

#include <atomic>
#include <mutex>

#include "core/IFaceTracker.h"
#include "tracing/CFaceDetect.h"

namespace kiroda {

class ITracedVideo;

// The two tracing workers. They run the same tracer, one on the camera graph and one
// on the player's, and share the detection library: at most one of them runs at a
// time, and the library is told the frame size again only when a worker's frames
// differ from the size it was last initialised with.
class FaceTracker : public IFaceTracker {
public:
    bool LoadDetector(const QString& programFolder) override;
    bool DetectorAvailable() const override { return detector.IsAvailable(); }
    int LiveWorker(TraceShared& shared) override;
    int PlaybackWorker(TraceShared& shared) override;

private:
    class Worker;
    int RunWorker(ITracedVideo* video, TraceShared& shared, std::atomic<bool>& done);

    CFaceDetect detector;
    // Held while the library is initialised or detecting, and over faceDetectReady and
    // the size the library was set up for.
    std::mutex detectorMutex;
    // Set once RCobj_InitFaceDetect has been called. The library is set up again when a
    // worker's frames come in another size, not once per run: told one size, it would
    // read frames of another wrongly.
    bool faceDetectReady = false;
    int detectorWidth = 0, detectorHeight = 0;
};

}  // namespace kiroda
