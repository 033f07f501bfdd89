#pragma once

#include "core/IVideoPlayer.h"
#include "media/PlaybackGraph.h"
#include "video/FrameFunctions.h"
#include "video/SampleGrabber.h"
#include "video/VideoRenderer.h"

#include <chrono>
#include <memory>

namespace kiroda {

// Plays a recorded .wmv in the picture area through a graph built by hand: reader →
// sound decoder → speakers, reader → video decoder → grabber → tee → the Whole, Right
// and Left views. The grabber hands the tracer 320 × 240 frames. PlayFile does not wait
// for the file to open: one whose streams do not connect fails there, and one that then
// shows no picture within OpenBound ends as GraphOutcome::OpenFailed of the graph's events.
class VideoPlayer : public IVideoPlayer, public PlaybackGraph {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    HRESULT PlayFile(QObject* notify, const VideoWindows& windows, const QString& path) override;
    // Takes the pictures from the views at once; the graph stops on a thread of its
    // own, and a new PlayFile waits for it.
    void ReleaseGraph() override;
    void AwaitReleased() override { AwaitStopped(); }

    bool GetImageSize(int32_t& size) override { return frames.GetImageSize(size); }
    bool GetImage(uint8_t* buffer) override { return frames.GetImage(buffer); }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER& header) override { return frames.GetBitmapInfoHeader(header); }
    IVideoRenderer* Renderer(View view) override { return views.Of(view); }
    VideoRenderer* ViewRenderer(View view) const { return views.Of(view); }

    // A sanitizer build on a busy machine takes a few seconds to show a good file's first
    // picture; a file that can not show one must not keep Play latched for much longer.
    static constexpr std::chrono::milliseconds OpenBound{8000};

private:
    bool Playable() override;
    void ReportOpenFailure(const QString& detail) override;
    HRESULT AddFileSource(const QString& path);
    HRESULT AddPlaybackFilters();
    HRESULT ConnectPlaybackGraph();
    static void OnDemuxPad(GstElement* demux, GstPad* pad, gpointer reader);

    // In the order they are released, after the graph and its events.
    std::unique_ptr<SampleGrabber> grabber;
    ElementRef reader;
    ElementRef videoDecoder;
    ElementRef audioDecoder;
    ElementRef tee;
    ElementRef colourWhole;
    ElementRef colourRight;
    ElementRef colourLeft;
    VideoViews views;
    ElementRef soundRenderer;
    FrameFunctions frames;
    // Of a released graph that is still stopping: its streaming threads may call them.
    std::unique_ptr<SampleGrabber> stoppingGrabber;
    VideoViews stoppingViews;
};

}  // namespace kiroda
