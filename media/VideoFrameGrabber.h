#pragma once

#include "media/GstRef.h"

#include <QImage>
#include <QString>

#include <atomic>

namespace kiroda {

// Takes one frame from about a second into a video file. The pipeline is built once
// and kept for every later file, since building it (and loading the plugins the first
// time) costs far more than decoding a frame. One grabber per thread.
class VideoFrameGrabber {
public:
    VideoFrameGrabber();
    ~VideoFrameGrabber();
    VideoFrameGrabber(const VideoFrameGrabber&) = delete;
    VideoFrameGrabber& operator=(const VideoFrameGrabber&) = delete;

    // A null image when the file has no picture that can be decoded.
    QImage Grab(const QString& path);
    // False when the pipeline could not be built: a null image then says nothing of the file.
    bool Usable() const { return bool(pipeline); }

private:
    static void OnPadAdded(GstElement* decoder, GstPad* pad, VideoFrameGrabber* self);
    static void OnNoMorePads(GstElement* decoder, VideoFrameGrabber* self);
    QImage Decode(const QString& path);
    bool Preroll();
    QImage TakeFrame();

    ElementRef pipeline;
    GstElement* source = nullptr;   // owned by the pipeline
    GstElement* convert = nullptr;  // owned by the pipeline
    GstElement* sink = nullptr;     // owned by the pipeline
    std::atomic<bool> videoLinked{false};
};

}  // namespace kiroda
