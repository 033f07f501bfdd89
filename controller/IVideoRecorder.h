#pragma once

#include "controller/ITracedVideo.h"
#include "controller/VideoWindows.h"
#include "media/HResult.h"

#include <QString>

#include <atomic>

namespace kiroda {

class IVideoRecorder : public ITracedVideo {
public:
    virtual HRESULT StartPreview(const VideoWindows& windows, bool useMicArray) = 0;
    virtual HRESULT StartRecording(const QString& folder, const VideoWindows& windows) = 0;
    // Closes a recording's file; harmless when empty.
    virtual void ReleaseGraph() = 0;
};

// Set when the camera graph has just been started; read and cleared by the controller.
extern std::atomic<bool> videoGraphStarted;

}  // namespace kiroda
