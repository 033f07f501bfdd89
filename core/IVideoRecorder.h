#pragma once

#include "core/HResult.h"
#include "core/ITracedVideo.h"
#include "core/VideoWindows.h"

#include <QString>

namespace kiroda {

class IVideoRecorder : public ITracedVideo {
public:
    // graphStarted, when given, tells whether the camera graph was set running.
    virtual HRESULT StartPreview(const VideoWindows& windows, bool useMicArray, bool* graphStarted = nullptr) = 0;
    virtual HRESULT StartRecording(const QString& fileName, const VideoWindows& windows,
                                   bool* graphStarted = nullptr) = 0;
    // Closes a recording's file; harmless when empty.
    virtual void ReleaseGraph() = 0;
    // As IAudioRecorder::Closing.
    virtual bool Closing() const { return false; }
};

}  // namespace kiroda
