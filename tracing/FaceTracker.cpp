#include "tracing/FaceTracker.h"

#include <chrono>
#include <thread>

namespace kiroda {
namespace {

// Until the tracer itself lands the workers only keep the start/stop protocol.
int IdleUntilStopped(TraceShared& shared, std::atomic<bool>& done) {
    while (shared.traceRun.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
    return 0;
}

}  // namespace

bool FaceTracker::LoadDetector(const QString& programFolder) { return detector.Load(programFolder); }

int FaceTracker::LiveWorker(TraceShared& shared) { return IdleUntilStopped(shared, shared.liveTraceDone); }

int FaceTracker::PlaybackWorker(TraceShared& shared) { return IdleUntilStopped(shared, shared.playbackTraceDone); }

}  // namespace kiroda
