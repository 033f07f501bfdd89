#pragma once

#include "capture/FrameFunctions.h"
#include "capture/SampleGrabber.h"
#include "capture/VideoRenderer.h"
#include "core/IVideoPlayer.h"
#include "media/PlaybackGraph.h"

#include <memory>

namespace kiroda {

// Plays a recorded .wmv in the picture area through a graph built by hand: reader →
// sound decoder → speakers, reader → video decoder → grabber → tee → the Whole, Right
// and Left views. The grabber hands the tracer 320 × 240 frames.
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

private:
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
