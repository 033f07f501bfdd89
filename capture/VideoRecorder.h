#pragma once

#include "core/IVideoRecorder.h"
#include "media/AsfWriter.h"
#include "media/GraphEvents.h"
#include "media/RecordingSession.h"
#include "video/FrameFunctions.h"
#include "video/SampleGrabber.h"
#include "video/VideoRenderer.h"

#include <QPointer>

#include <memory>
#include <vector>

class QObject;

namespace kiroda {

// The webcam graph of the Video modes: camera → tee → Right, Left and Whole views, and
// a fourth branch that makes the frames (320 × 240 of a larger picture) → frame tee →
// grabber. A recording adds the microphone and the writer on the frame tee, so the
// file always holds the whole frame. The graph is built on the UI thread; it starts and
// stops on the media worker, in the order asked, so a live view asked for after a
// recording starts once the recording's file is closed. The recording itself is a
// RecordingSession, which tells the notify target how it went.
class VideoRecorder : public IVideoRecorder {
public:
    VideoRecorder();
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The preview graph with its windows placed, not running.
    HRESULT BuildGraph(const VideoWindows& windows, bool useMicArray);
    HRESULT StartPreview(const VideoWindows& windows, bool useMicArray, bool* graphStarted = nullptr) override;
    HRESULT StartRecording(const QString& fileName, const VideoWindows& windows, bool* graphStarted = nullptr) override;
    void ReleaseGraph() override;
    bool Closing() const override;

    bool GetImageSize(int32_t& size) override { return frames.GetImageSize(size); }
    bool GetImage(uint8_t* buffer) override { return frames.GetImage(buffer); }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER& header) override { return frames.GetBitmapInfoHeader(header); }
    IVideoRenderer* Renderer(View view) override { return views.Of(view); }
    VideoRenderer* ViewRenderer(View view) const { return views.Of(view); }

    // Where the recordings' reports go (RecordingSession); without one the user is told.
    void SetNotifyTarget(QObject* target) { notifyTarget = target; }

    GstElement* Graph() const { return graph.get(); }
    // A recording that ended by itself leaves the graph built but stopped.
    bool Running() const { return running && (!session || session->Recording()); }
    // True once the file has its first sound and picture: StartRecording does not wait.
    bool RecordingStarted() const { return session && session->Started(); }
    // The file of the recording in progress, empty when none.
    QString RecordingFile() const { return session && session->Recording() ? session->FileName() : QString(); }

private:
    class BusRelay;
    class Microphone;
    void OnGraphNotify();
    // Drops the recordings whose files are closed.
    void Prune();

    EncoderPreload preload;
    std::unique_ptr<BusRelay> relay;
    QPointer<QObject> notifyTarget;
    QWidget* messageParent = nullptr;

    // In the order they are released.
    ElementRef graph;
    GraphEvents events;  // of the live view; a recording's session takes them itself
    ElementRef captureFormat;
    ElementRef pictureDecoder;  // for a camera's JPEG pictures
    std::unique_ptr<SampleGrabber> grabber;
    VideoViews views;
    ElementRef videoCapture;
    ElementRef tee;
    ElementRef frameScaler;
    ElementRef frameTee;
    ElementRef frameSink;
    ElementRef colourWhole;
    ElementRef colourRight;
    ElementRef colourLeft;
    FrameFunctions frames;
    bool running = false;
    RecordingSession* session = nullptr;  // of the graph, while it records
    // The last one is the current or the last recording; those before it still close.
    std::vector<std::unique_ptr<RecordingSession>> sessions;
};

}  // namespace kiroda
