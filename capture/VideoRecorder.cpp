#include "capture/VideoRecorder.h"

#include "capture/CameraGraph.h"
#include "core/Events.h"
#include "media/GraphUtils.h"
#include "media/RecordingEndTexts.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QWidget>

namespace kiroda {
namespace {

// A sound server may take a second to deliver a new stream's first sound.
constexpr std::chrono::milliseconds StartBound{2000};

HRESULT Run(GstElement* graph) {
    return gst_element_set_state(graph, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

}  // namespace

// Receives the bus's notifications on the UI thread.
class VideoRecorder::BusRelay : public QObject {
public:
    explicit BusRelay(VideoRecorder& recorder) : recorder(recorder) {}
    bool event(QEvent* e) override {
        if (e->type() != ToQEventType(EventType::GraphNotify)) return QObject::event(e);
        recorder.OnGraphNotify();
        return true;
    }

private:
    VideoRecorder& recorder;
};

VideoRecorder::VideoRecorder() : relay(std::make_unique<BusRelay>(*this)) {}

// Closes what is open; nobody is left to tell.
VideoRecorder::~VideoRecorder() {
    CloseGraph();
}

HRESULT VideoRecorder::BuildGraph(const VideoWindows& windows, bool) {
    // A pipeline cannot take the same elements twice: a graph left built is built anew.
    if (graph) ReleaseGraph();
    messageParent = windows.whole ? windows.whole->window() : nullptr;
    end.SetMessageParent(messageParent);
    HRESULT hr = CreateCaptureGraph(graph, "Video Graph");
    if (FAILED(hr)) return hr;
    // The sound server's clock drifts from the camera's and would starve the muxer of
    // one stream.
    UseSystemClock(graph.get());
    hr = FindDeviceFilter(graph.get(), DeviceCategory::VideoInput, videoCapture, messageParent);
    if (hr != S_OK) return hr;
    events.Attach(graph.get(), relay.get());

    SampleGrabber::Add(graph.get(), "SampleGrabber Filter", 0, 0, grabber);
    LiveFormat live;
    hr = AddCaptureFormat(graph.get(), true, captureFormat, &live);
    if (FAILED(hr)) return hr;

    // The views draw from the camera's picture; the tracer and the recording take the
    // frames made from it. Views out of sight take nothing.
    const struct {
        View view;
        const char* colour;
        const char* renderer;
        ElementRef& converter;
    } branches[] = {{View::Right, "Right Color Filter", "Right VideoRenderer Filter", colourRight},
                    {View::Left, "Left Color Filter", "Left VideoRenderer Filter", colourLeft},
                    {View::Whole, "Whole Color Filter", "Whole VideoRenderer Filter", colourWhole}};
    hr = AddFilterByClsid(graph.get(), "tee", "InfTee Filter", &tee);
    for (const auto& branch : branches) {
        if (SUCCEEDED(hr)) hr = views.Add(graph.get(), branch.view, branch.renderer, VideoRenderer::Timing::Live);
        if (SUCCEEDED(hr)) hr = AddColourConverter(graph.get(), branch.colour, branch.converter, views.Of(branch.view));
    }
    if (SUCCEEDED(hr)) hr = AddPictureDecoder(graph.get(), live, pictureDecoder);
    if (SUCCEEDED(hr)) hr = AddFrameScaler(graph.get(), "Frame Scaler", live, frameScaler);
    if (SUCCEEDED(hr)) hr = AddFilterByClsid(graph.get(), "tee", "Frame InfTee Filter", &frameTee);
    if (SUCCEEDED(hr)) hr = AddFilterByClsid(graph.get(), "fakesink", "Frame Sink", &frameSink);
    if (FAILED(hr)) return hr;
    if (!grabber) return E_NOINTERFACE;
    g_object_set(frameSink.get(), "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    if (live.downscaled) views.UseSourceFrame(FrameWidth, FrameHeight);

    hr = ConnectCamera(graph.get(), videoCapture, captureFormat.get(), true, messageParent);
    if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
    // Past the capture format every element takes what the one before gives.
    if (pictureDecoder)
        hr = ConnectMatching({captureFormat.get(), pictureDecoder.get(), tee.get()});
    else if (SUCCEEDED(hr = CheckPictureIsRaw(captureFormat.get())))
        hr = ConnectMatching({captureFormat.get(), tee.get()});
    if (SUCCEEDED(hr)) hr = ConnectMatching({tee.get(), colourRight.get(), views.Of(View::Right)->Element()});
    if (SUCCEEDED(hr)) hr = ConnectMatching({tee.get(), colourLeft.get(), views.Of(View::Left)->Element()});
    if (SUCCEEDED(hr)) hr = ConnectMatching({tee.get(), colourWhole.get(), views.Of(View::Whole)->Element()});
    if (SUCCEEDED(hr))
        hr = ConnectMatching(
            {tee.get(), frameScaler.get(), frameTee.get(), grabber->Element(), frameSink.get()});
    if (SUCCEEDED(hr)) hr = views.Place(windows);
    if (FAILED(hr)) return hr;
    frames.SetGrabber(grabber.get());
    return S_OK;
}

HRESULT VideoRecorder::StartPreview(const VideoWindows& windows, bool useMicArray, bool* graphStarted) {
    if (graphStarted) *graphStarted = false;
    HRESULT hr = BuildGraph(windows, useMicArray);
    if (hr != S_OK) return hr;
    hr = Run(graph.get());
    running = true;
    frames.SetRunning(true);
    if (graphStarted) *graphStarted = true;
    return hr;
}

HRESULT VideoRecorder::StartRecording(const QString& fileName, const VideoWindows& windows, bool* graphStarted) {
    if (graphStarted) *graphStarted = false;
    HRESULT hr = BuildGraph(windows, false);
    if (hr != S_OK) return hr;
    hr = FindDeviceFilter(graph.get(), DeviceCategory::AudioInput, audioCapture, messageParent);
    if (hr != S_OK) return hr;
    hr = AsfWriter::Add(graph.get(), fileName, AsfWriter::Streams::SoundAndPicture, writer);
    OutputDebugString(QStringLiteral("QueryInterface: %1").arg(static_cast<uint32_t>(hr), 0, 16));
    if (FAILED(hr)) {
        OutputDebugString(QStringLiteral("fail to queryinterface"));
        return hr;
    }
    // Sound first: the player relies on the file's first stream being the sound.
    hr = ConnectFilters(graph.get(), audioCapture.get(), writer->Element());
    if (SUCCEEDED(hr)) hr = ConnectFilters(graph.get(), frameTee.get(), writer->Element());
    if (FAILED(hr)) {
        OutputDebugString(QStringLiteral("Couldn't render Audio capture stream"));
        return hr;
    }
    hr = Run(graph.get());
    if (FAILED(hr)) {
        // The dialog tells the user of a recording that did not start; alone, the recorder tells.
        if (!end.NotifyTarget())
            ShowMessage(messageParent, QCoreApplication::translate("VideoRecorder", "Record fail"));
    } else {
        // The devices get going some hundred milliseconds later; the window does not
        // wait for them, a release before they do: it still finds both streams.
        writer->ExpectStart(StartBound);
    }
    const QString microphone = QString::fromUtf8(GST_OBJECT_NAME(audioCapture.get()));
    watch.Watch(audioCapture.get(), SoundSourceWatch::SourceName(audioCapture.get()), [this, microphone] {
        EndFailedRecording({GraphEvent::DeviceLost, QStringLiteral("its sound source went away"), microphone});
    });
    running = true;
    frames.SetRunning(true);
    if (graphStarted) *graphStarted = true;
    return hr;
}

void VideoRecorder::ReleaseGraph() {
    end.Release([this] { return CloseGraph(); });
}

bool VideoRecorder::CloseGraph() {
    watch.Stop();
    if (running && writer && !writer->AwaitStart())
        OutputDebugString(QStringLiteral("no sound or picture from the capture devices yet"));
    const bool kept = end.CloseFile(graph.get(), writer.get(), running, events);
    frames.SetGrabber(nullptr);
    captureFormat.Reset();
    pictureDecoder.Reset();
    grabber.reset();
    views.Release();
    audioCapture.Reset();
    videoCapture.Reset();
    tee.Reset();
    frameScaler.Reset();
    frameTee.Reset();
    frameSink.Reset();
    colourWhole.Reset();
    colourRight.Reset();
    colourLeft.Reset();
    writer.reset();
    graph.Reset();
    running = false;
    frames.SetRunning(false);
    return kept;
}

void VideoRecorder::OnGraphNotify() {
    GraphEvent event;
    while (events.Next(event)) {
        if (event.kind == GraphEvent::Complete) continue;
        OutputDebugString(QStringLiteral("Video graph error from %1: %2").arg(event.source, event.detail));
        if (writer) return EndFailedRecording(event);
    }
}

// Closes the file with what was captured; a release never leaves it without its header.
void VideoRecorder::EndFailedRecording(const GraphEvent& event) {
    OutputDebugString(QStringLiteral("Video recording ends: %1 from %2").arg(event.detail, event.source));
    const bool microphoneLost = event.kind == GraphEvent::DeviceLost && audioCapture &&
                                event.source == QString::fromUtf8(GST_OBJECT_NAME(audioCapture.get()));
    const QString text =
        microphoneLost ? QCoreApplication::translate("VideoRecorder", "Microphone device is not detected.!")
                       : RecordingEndedText(event.kind, QCoreApplication::translate(
                                                            "VideoRecorder", "the webcam or the microphone"));
    end.Fail(text, event.kind == GraphEvent::WriteFailed, [this] { return CloseGraph(); });
}

}  // namespace kiroda
