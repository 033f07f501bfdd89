#pragma once

#include "video/SampleGrabber.h"

#include <atomic>

namespace kiroda {

// The frame functions the tracer reads a video graph with, alike for the live and
// the playback graph. Called from the tracing worker; the owner sets the grabber and
// the running flag on the UI thread, and stops the worker before its grabber goes.
class FrameFunctions {
public:
    void SetGrabber(SampleGrabber* g) { grabber = g; }
    void SetRunning(bool r) { running = r; }
    bool Running() const { return running; }

    bool GetImageSize(int32_t& size);
    bool GetImage(uint8_t* buffer);
    bool GetBitmapInfoHeader(BITMAPINFOHEADER& header);

private:
    std::atomic<SampleGrabber*> grabber{nullptr};
    std::atomic<bool> running{false};
    // The worker's own.
    int32_t frameSize = 0;
    bool sizeKnown = false;
};

}  // namespace kiroda
