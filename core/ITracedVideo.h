#pragma once

#include "core/BitmapInfo.h"
#include "core/HResult.h"

#include <cstdint>

class QWidget;

namespace kiroda {

// A rectangle in pixels, in the order the tracer keeps them.
struct VideoRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const VideoRect&) const = default;
};

enum class View { Whole, Right, Left };

// The largest rectangle of shape's proportions centred in a frame of the given size:
// what a view of that shape shows of the frame undistorted. The whole frame when
// either has no area.
inline VideoRect WholePicture(int32_t frameWidth, int32_t frameHeight, const VideoRect& shape) {
    if (frameWidth <= 0 || frameHeight <= 0 || shape.width <= 0 || shape.height <= 0)
        return {0, 0, frameWidth, frameHeight};
    int64_t width = frameWidth, height = frameHeight;
    if (width * shape.height > height * shape.width)
        width = height * shape.width / shape.height;
    else
        height = width * shape.height / shape.width;
    return {int32_t((frameWidth - width) / 2), int32_t((frameHeight - height) / 2), int32_t(width), int32_t(height)};
}

// One view's renderer. Every call is safe from the tracing worker; window moves reach
// the UI thread as queued calls.
class IVideoRenderer {
public:
    virtual ~IVideoRenderer() = default;
    // The part of the video that is shown; until set, the whole frame, which the view
    // shows in its own proportions.
    virtual HRESULT GetSourcePosition(VideoRect& rect) = 0;
    // E_INVALIDARG when the rectangle is empty or leaves the video.
    virtual HRESULT SetSourcePosition(const VideoRect& rect) = 0;
    // Where in its window the video is drawn; the whole window until set.
    virtual HRESULT GetDestinationPosition(VideoRect& rect) = 0;
    virtual HRESULT SetDestinationPosition(const VideoRect& rect) = 0;
    // Makes the window a visible child of owner at (x, y), sized to the owner's client area.
    virtual HRESULT PlaceVideoWindow(QWidget* owner, int x, int y) = 0;
};

// What the face tracer reads from a running video graph.
class ITracedVideo {
public:
    virtual ~ITracedVideo() = default;
    // Byte count of the newest frame.
    virtual bool GetImageSize(int32_t& size) = 0;
    // Copies the newest frame (bottom-up BGR24) into buffer, which holds GetImageSize bytes.
    virtual bool GetImage(uint8_t* buffer) = 0;
    virtual bool GetBitmapInfoHeader(BITMAPINFOHEADER& header) = 0;
    // The view's renderer while the graph is built, else null.
    virtual IVideoRenderer* Renderer(View view) = 0;
};

}  // namespace kiroda
