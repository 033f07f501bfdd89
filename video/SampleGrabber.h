#pragma once

#include "core/BitmapInfo.h"
#include "core/HResult.h"
#include "media/GstRef.h"

#include <gst/video/video.h>

#include <memory>
#include <mutex>

namespace kiroda {

// The grabber of a video graph: passes the picture on in the format it comes in (scaled
// to a fixed size when asked) and keeps a copy of the newest frame. Nobody reads
// most frames, so a frame is turned into a bottom-up BGR24 bitmap only when somebody
// copies it, a few times a second.
class SampleGrabber {
public:
    // Adds the grabber under name; width and height 0 keep the incoming size.
    static HRESULT Add(GstElement* graph, const char* name, int width, int height,
                       std::unique_ptr<SampleGrabber>& grabber);
    ~SampleGrabber();
    SampleGrabber(const SampleGrabber&) = delete;
    SampleGrabber& operator=(const SampleGrabber&) = delete;

    GstElement* Element() const { return bin.get(); }

    // Without a buffer: the bitmap's byte count into size. With one: copies the newest
    // frame into it; size is its capacity and receives the bytes written.
    // VFW_E_WRONG_STATE before the first frame, E_OUTOFMEMORY when the buffer is short,
    // VFW_E_INVALIDMEDIATYPE for frames that are no raw picture in memory.
    HRESULT GetCurrentBuffer(int32_t& size, uint8_t* buffer);
    // The frames' bitmap header; VFW_E_NOT_CONNECTED before the format is agreed.
    HRESULT GetConnectedMediaType(BITMAPINFOHEADER& header);

private:
    // The newest frame and its format, shared between the streaming thread and the
    // readers. The probe holds a share of its own: a call already under way when the
    // grabber removes the probe still finishes on it, and GStreamer drops that share
    // only after the probe's last call.
    struct Kept {
        std::mutex mutex;
        BufferRef latest;
        GstVideoInfo info{};
        bool hasInfo = false;
        bool convertible = false;  // a raw picture in system memory
    };

    SampleGrabber() = default;
    static GstPadProbeReturn OnData(GstPad* pad, GstPadProbeInfo* info, gpointer kept);

    ElementRef bin;
    PadRef probed;
    gulong probe = 0;
    const std::shared_ptr<Kept> kept = std::make_shared<Kept>();
};

}  // namespace kiroda
