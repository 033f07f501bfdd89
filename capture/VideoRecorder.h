#pragma once

#include "core/IVideoRecorder.h"
#include "media/AsfWriter.h"
#include "media/GraphEvents.h"
#include "media/RecordingEnd.h"
#include "media/SoundSourceWatch.h"
#include "video/FrameFunctions.h"
#include "video/SampleGrabber.h"
#include "video/VideoRenderer.h"

#include <memory>

class QObject;

namespace kiroda {

// The webcam graph of the Video modes: camera → tee → Right, Left and Whole views, and
// a fourth branch that makes the frames (320 × 240 of a larger picture) → frame tee →
// grabber. A recording adds the microphone and the writer on the frame tee, so the
// file always holds the whole frame.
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

    bool GetImageSize(int32_t& size) override { return frames.GetImageSize(size); }
    bool GetImage(uint8_t* buffer) override { return frames.GetImage(buffer); }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER& header) override { return frames.GetBitmapInfoHeader(header); }
    IVideoRenderer* Renderer(View view) override { return views.Of(view); }
    VideoRenderer* ViewRenderer(View view) const { return views.Of(view); }

    // A recording that ends by itself (a device failed, the disk is full), or one of which
    // nothing could be written, is closed and a RecordingFailedEvent saying why goes to
    // the target; without one the user is told.
    void SetNotifyTarget(QObject* target) { end.SetNotifyTarget(target); }

    GstElement* Graph() const { return graph.get(); }
    bool Running() const { return running; }
    // True once the file has its first sound and picture: StartRecording does not wait.
    bool RecordingStarted() const { return writer && writer->Started(); }
    // The file of the recording in progress, empty when none.
    QString RecordingFile() const { return writer ? writer->FileName() : QString(); }

private:
    class BusRelay;
    void OnGraphNotify();
    void EndFailedRecording(const GraphEvent& event);
    // Releases the graph; false when the recording's file had to go, for the disk took
    // none of it.
    bool CloseGraph();

    EncoderPreload preload;
    std::unique_ptr<BusRelay> relay;
    RecordingEnd end;
    QWidget* messageParent = nullptr;

    // In the order they are released.
    ElementRef graph;
    GraphEvents events;
    ElementRef captureFormat;
    ElementRef pictureDecoder;  // for a camera's JPEG pictures
    std::unique_ptr<SampleGrabber> grabber;
    VideoViews views;
    ElementRef audioCapture;
    ElementRef videoCapture;
    ElementRef tee;
    ElementRef frameScaler;
    ElementRef frameTee;
    ElementRef frameSink;
    ElementRef colourWhole;
    ElementRef colourRight;
    ElementRef colourLeft;
    std::unique_ptr<AsfWriter> writer;
    SoundSourceWatch watch;  // of the microphone while recording
    FrameFunctions frames;
    bool running = false;
};

}  // namespace kiroda
