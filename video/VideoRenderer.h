#pragma once

#include "core/ITracedVideo.h"
#include "core/VideoWindows.h"
#include "media/GstRef.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

namespace kiroda {

class VideoWindow;

// A view's video renderer: an appsink whose newest frame a child widget of the owner
// control paints, scaled from the source rectangle into the destination rectangle
// (filtered where it magnifies) at the screen's device pixels. A source rectangle of
// another shape than the destination, such as the whole frame at rest, keeps its own
// proportions, centred, with black around it: what the user sees is what is recorded.
// Made, placed and destroyed on the UI thread; the rectangle calls and the placement
// are also safe from the tracing worker.
class VideoRenderer : public IVideoRenderer {
public:
    // Adds the renderer's sink to graph under name. A live view shows each frame as it
    // comes (live); playback shows it at its time.
    enum class Timing { Live, Clocked };
    static HRESULT Add(GstElement* graph, const char* name, Timing timing, std::unique_ptr<VideoRenderer>& renderer);
    ~VideoRenderer() override;
    VideoRenderer(const VideoRenderer&) = delete;
    VideoRenderer& operator=(const VideoRenderer&) = delete;

    GstElement* Element() const { return sink.get(); }

    HRESULT GetSourcePosition(VideoRect& rect) override;
    HRESULT SetSourcePosition(const VideoRect& rect) override;
    HRESULT GetDestinationPosition(VideoRect& rect) override;
    HRESULT SetDestinationPosition(const VideoRect& rect) override;
    HRESULT PlaceVideoWindow(QWidget* owner, int x, int y) override;
    // Source rectangles are given in a frame of this size, which stands for the largest
    // part of its shape centred in the video: the tracer's small frames of a larger
    // picture. Until set, the video's own size.
    void UseSourceFrame(int width, int height);
    // Hides the window and takes it from its owner (UI thread).
    void DetachVideoWindow();

    QWidget* Window() const;
    // Whether any of the window shows inside its owner; any thread.
    bool InSight() const { return inSight.load(); }
    // Whether a frame is of use to the view: it is in sight, or its sink waits for the
    // frame that settles a start, a pause or a seek, which a live view never does; any
    // thread.
    bool WantsFrames() const;
    int FramesReceived() const { return framesReceived.load(); }
    int FramesPainted() const { return framesPainted.load(); }

private:
    friend class VideoWindow;
    VideoRenderer();
    static GstFlowReturn OnNewSample(GstElement* sink, gpointer self);
    static GstFlowReturn OnNewPreroll(GstElement* sink, gpointer self);
    GstFlowReturn Keep(SampleRef sample);
    void Resized(int width, int height);
    // With the mutex held.
    VideoRect SourceFrame(int videoWidth, int videoHeight) const;
    VideoRect Destination() const;

    ElementRef sink;
    std::unique_ptr<VideoWindow> window;

    // Shared between the streaming thread, the tracing worker and the UI thread.
    mutable std::mutex mutex;
    SampleRef latest;
    VideoRect source;
    bool sourceSet = false;  // else the whole video
    VideoRect destination;
    bool destinationSet = false;  // else the whole window
    int windowWidth = 0;
    int windowHeight = 0;
    int frameWidth = 0;  // of the source frame, 0 for the video's own
    int frameHeight = 0;
    std::atomic<bool> repaintQueued{false};
    std::atomic<bool> inSight{false};
    std::atomic<int> framesReceived{0};
    std::atomic<int> framesPainted{0};
};

// The three views of a video graph, placed and released together.
class VideoViews {
public:
    HRESULT Add(GstElement* graph, View view, const char* name, VideoRenderer::Timing timing);
    VideoRenderer* Of(View view) const { return views[Index(view)].get(); }
    void UseSourceFrame(int width, int height);
    // The whole view fills its owner; the split views wait out of sight inside their
    // smaller owners until the tracer places them (UI thread).
    HRESULT Place(const VideoWindows& windows);
    // Takes the windows from their owners, then drops the renderers (UI thread; the
    // graph no longer runs).
    void Release();
    // Only takes the windows from their owners, for a graph that is still stopping: its
    // renderers go with the views once it has (UI thread).
    void Detach();

private:
    static int Index(View view) { return static_cast<int>(view); }
    std::unique_ptr<VideoRenderer> views[3];
};

// The colour converter in front of a renderer. Its queue gives each view its own
// thread, so no view waits for another's clock and a paused graph can preroll every
// branch. Given the live view it feeds (only for live graphs, which need no preroll),
// it has no queue: a live view neither waits nor blocks, and the camera's thread
// passes a frame on for less than a thread of its own costs to wake. It then drops
// the frames while that view is out of sight, so a hidden view costs nothing.
HRESULT AddColourConverter(GstElement* graph, const char* name, ElementRef& converter,
                           const VideoRenderer* liveView = nullptr);
// Has a converter drop the frames its view does not want as they reach it, before its
// queue and its conversion: a view out of sight costs nothing, and one that comes into
// sight takes the next frame.
void DropUnwantedFrames(GstElement* converter, const VideoRenderer& view);

// The frames a renderer's window has painted, -1 for any other widget: for tools that
// see only the widget tree.
int FramesPaintedBy(const QWidget* widget);

}  // namespace kiroda
