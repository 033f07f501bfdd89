#include "tracing/FaceTracker.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/BitmapInfo.h"
#include "core/IVideoPlayer.h"
#include "core/IVideoRecorder.h"
#include "platform/DebugOutput.h"
#include "tracing/TraceState.h"

namespace kiroda {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds DetectionTurn{250};
constexpr milliseconds AnimationStep{20};
constexpr milliseconds FrameSizeWait{50};
constexpr int FrameSizeRetries = 50;
// Waits are cut into slices this long so that a stop is seen at once.
constexpr milliseconds StopSlice{10};

}  // namespace

// One run of a worker on one video graph: the tracer's state, the frame buffer, and
// the turns of detection and animation until the controller clears traceRun.
class FaceTracker::Worker {
public:
    Worker(FaceTracker& tracker, ITracedVideo& video, TraceShared& shared)
        : tracker(tracker), video(video), shared(shared) {}
    void Run();

private:
    bool Running() const { return shared.traceRun.load(); }
    // The graph is read and its views set only while the worker is wanted.
    template <typename Use>
    bool Graph(Use&& use) {
        return shared.WithGraph(std::forward<Use>(use));
    }
    bool Wait(milliseconds time) const;
    bool WaitForFrameSize(int32_t& size);
    TraceStart ReadViews(int frameWidth, int frameHeight);
    void Detect();
    void Apply(const std::vector<ViewUpdate>& updates);
    void SetTraceLayout(TraceLayout layout);
    QWidget* Owner(View view) const;

    FaceTracker& tracker;
    ITracedVideo& video;
    TraceShared& shared;
    TraceState state;
    std::vector<uint8_t> frame;
    // The frame format, filled at the worker's start.
    BITMAPINFOHEADER FrameInfo{};
    int width = 0, height = 0;  // the frame size the library was initialised with
};

void FaceTracker::Worker::Run() {
    // The format is agreed with the first frame, which may come after the worker has
    // started on a new graph: read it again once a frame is there.
    bool formatKnown = false;
    if (!Graph([&] { formatKnown = video.GetBitmapInfoHeader(FrameInfo); })) return;
    int32_t size = 0;
    if (!WaitForFrameSize(size)) return;
    if (!formatKnown && !Graph([&] { video.GetBitmapInfoHeader(FrameInfo); })) return;
    if (FrameInfo.biWidth > 0 && FrameInfo.biHeight > 0) {
        width = FrameInfo.biWidth;
        height = FrameInfo.biHeight;
        std::lock_guard lock(tracker.detectorMutex);
        if (!tracker.faceDetectReady || tracker.detectorWidth != width || tracker.detectorHeight != height) {
            tracker.detector.init(width, height);
            tracker.faceDetectReady = true;
            tracker.detectorWidth = width;
            tracker.detectorHeight = height;
        }
    }
    TraceStart start;
    if (!Graph([&] { start = ReadViews(width, height); })) return;
    state.InitTraceState(start);
    // The library reads a whole frame of its size, whatever the graph hands over.
    frame.assign(std::max(size_t(size), size_t(BitmapBytes(width, height))), 0);

    while (Running()) {
        if (state.Animating()) {
            if (!Wait(AnimationStep)) break;
            Apply(state.StepTraceViews());
        } else {
            if (!Wait(DetectionTurn)) break;
            Detect();
        }
    }
}

// False when the stop came first.
bool FaceTracker::Worker::Wait(milliseconds time) const {
    const auto until = Clock::now() + time;
    while (Running()) {
        const auto now = Clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(StopSlice, until - now));
    }
    return false;
}

bool FaceTracker::Worker::WaitForFrameSize(int32_t& size) {
    for (int tries = 0;; ++tries) {
        bool known = false;
        if (!Graph([&] { known = video.GetImageSize(size) && size > 0; })) return false;
        if (known) return true;
        if (tries == FrameSizeRetries) return false;
        OutputDebugString(QStringLiteral("GetImageSize faill"));
        if (!Wait(FrameSizeWait)) return false;
    }
}

TraceStart FaceTracker::Worker::ReadViews(int frameWidth, int frameHeight) {
    TraceStart start;
    const auto read = [this](View view, VideoRect& source) {
        if (IVideoRenderer* renderer = video.Renderer(view)) renderer->GetSourcePosition(source);
    };
    read(View::Right, start.rightSource);
    read(View::Left, start.leftSource);
    read(View::Whole, start.wholeSource);
    if (IVideoRenderer* right = video.Renderer(View::Right)) right->GetDestinationPosition(start.rightDestination);
    if (IVideoRenderer* whole = video.Renderer(View::Whole)) whole->GetDestinationPosition(start.wholeDestination);
    start.frameWidth = frameWidth;
    start.frameHeight = frameHeight;
    return start;
}

void FaceTracker::Worker::Detect() {
    if (!Graph([this] { video.GetImage(frame.data()); })) return;  // a failed copy leaves the previous frame
    std::optional<TraceLayout> layout;
    {
        std::lock_guard lock(tracker.detectorMutex);
        // Never hand the library a frame of another size than it was told.
        if (width == 0 || !tracker.faceDetectReady || tracker.detectorWidth != width ||
            tracker.detectorHeight != height)
            return;
        const CFaceDetect& detector = tracker.detector;
        layout = state.Detected(detector.detect(frame.data()), [&detector](int index) {
            VideoRect face;
            detector.getObject(index, &face.left, &face.top, &face.width, &face.height);
            return face;
        });
    }
    // The detection may have taken long: the graph may be gone by now.
    if (layout) Graph([&] { SetTraceLayout(*layout); });
}

// Refused rectangles are ignored: the next step brings the next one.
void FaceTracker::Worker::Apply(const std::vector<ViewUpdate>& updates) {
    Graph([&] {
        for (const ViewUpdate& update : updates)
            if (IVideoRenderer* renderer = video.Renderer(update.view)) renderer->SetSourcePosition(update.rect);
    });
}

void FaceTracker::Worker::SetTraceLayout(TraceLayout layout) {
    for (const ViewPlacement& placement : TraceLayoutPlacements(layout))
        if (IVideoRenderer* renderer = video.Renderer(placement.view))
            renderer->PlaceVideoWindow(Owner(placement.view), placement.x, placement.y);
}

QWidget* FaceTracker::Worker::Owner(View view) const {
    switch (view) {
    case View::Whole: return shared.windows.whole;
    case View::Right: return shared.windows.right;
    case View::Left: return shared.windows.left;
    }
    return nullptr;
}

bool FaceTracker::LoadDetector(const QString& programFolder) {
    std::lock_guard lock(detectorMutex);
    faceDetectReady = false;  // a library loaded afresh knows no frame size
    return detector.Load(programFolder);
}

int FaceTracker::LiveWorker(TraceShared& shared) {
    return RunWorker(shared.videoRecorder, shared, shared.liveTraceDone);
}

int FaceTracker::PlaybackWorker(TraceShared& shared) {
    return RunWorker(shared.videoPlayer, shared, shared.playbackTraceDone);
}

int FaceTracker::RunWorker(ITracedVideo* video, TraceShared& shared, std::atomic<bool>& done) {
    done = false;
    if (video && DetectorAvailable()) Worker(*this, *video, shared).Run();
    shared.MarkDone(done);  // the last act: from here on the controller may release the graph
    return 0;
}

}  // namespace kiroda
