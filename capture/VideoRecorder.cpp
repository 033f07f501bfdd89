#include "capture/VideoRecorder.h"

#include "capture/CameraGraph.h"
#include "core/Events.h"
#include "media/GraphUtils.h"
#include "media/MediaWorker.h"
#include "media/RecordingEndTexts.h"
#include "platform/DebugOutput.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

namespace kiroda {
namespace {

// A sound server may take a second to deliver a new stream's first sound.
constexpr std::chrono::milliseconds StartBound{2000};

QString FailureText(const GraphEvent& event, bool microphone) {
    if (event.kind == GraphEvent::DeviceLost && microphone)
        return QCoreApplication::translate("VideoRecorder", "Microphone device is not detected.!");
    return RecordingEndedText(event.kind, QCoreApplication::translate("VideoRecorder", "the webcam or the microphone"));
}

QString StartText(HRESULT result) {
    if (result == S_FALSE) return DeviceMissingText(DeviceCategory::AudioInput);
    return QCoreApplication::translate("VideoRecorder", "Record fail");
}

// What the streaming threads of a graph being stopped still call into: it goes on the
// UI thread once the graph has stopped.
struct StoppingParts {
    VideoViews views;
    std::unique_ptr<SampleGrabber> grabber;
};

}  // namespace

// The recording's branch: the microphone, and the frames the frame tee gives.
class VideoRecorder::Microphone : public RecordingBranches {
public:
    explicit Microphone(ElementRef frameTee) : frameTee(std::move(frameTee)) {}

    HRESULT AddSources(GstElement* graph) override {
        return FindDevice(graph, DeviceCategory::AudioInput, audioCapture);
    }
    HRESULT ConnectGraph(GstElement* graph, GstElement* writer) override {
        // Sound first: the player relies on the file's first stream being the sound.
        HRESULT hr = ConnectFilters(graph, audioCapture.get(), writer);
        if (SUCCEEDED(hr)) hr = ConnectFilters(graph, frameTee.get(), writer);
        if (FAILED(hr)) OutputDebugString(QStringLiteral("Couldn't render Audio capture stream"));
        return hr;
    }
    GstElement* SoundSource() const override { return audioCapture.get(); }

private:
    ElementRef frameTee;
    ElementRef audioCapture;
};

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

// Closes what is open and waits for it.
VideoRecorder::~VideoRecorder() {
    ReleaseGraph();
    sessions.clear();
    MediaWorker::Shared().Drain();
}

HRESULT VideoRecorder::BuildGraph(const VideoWindows& windows, bool) {
    // A pipeline cannot take the same elements twice: a graph left built is built anew.
    if (graph) ReleaseGraph();
    messageParent = windows.whole ? windows.whole->window() : nullptr;
    HRESULT hr = CreateCaptureGraph(graph, "Video Graph");
    if (FAILED(hr)) return hr;
    // The sound server's clock drifts from the camera's and would starve the muxer of
    // one stream.
    UseSystemClock(graph.get());
    hr = FindDeviceFilter(graph.get(), DeviceCategory::VideoInput, videoCapture, messageParent);
    if (hr != S_OK) return hr;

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
        hr = ConnectMatching({tee.get(), frameScaler.get(), frameTee.get(), grabber->Element(), frameSink.get()});
    if (SUCCEEDED(hr)) hr = views.Place(windows);
    if (FAILED(hr)) return hr;
    frames.SetGrabber(grabber.get());
    return S_OK;
}

HRESULT VideoRecorder::StartPreview(const VideoWindows& windows, bool useMicArray, bool* graphStarted) {
    if (graphStarted) *graphStarted = false;
    HRESULT hr = BuildGraph(windows, useMicArray);
    if (hr != S_OK) return hr;
    events.Attach(graph.get(), relay.get());
    MediaWorker::Shared().Post([held = graph] {
        if (gst_element_set_state(held.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            OutputDebugString(QStringLiteral("the live view did not start"));
    });
    running = true;
    frames.SetRunning(true);
    if (graphStarted) *graphStarted = true;
    return hr;
}

HRESULT VideoRecorder::StartRecording(const QString& fileName, const VideoWindows& windows, bool* graphStarted) {
    if (graphStarted) *graphStarted = false;
    HRESULT hr = BuildGraph(windows, false);
    if (hr != S_OK) return hr;
    Prune();
    RecordingSession::Setup setup;
    setup.notifyTarget = notifyTarget.data();
    setup.messageParent = messageParent;
    setup.fileName = fileName;
    setup.streams = AsfWriter::Streams::SoundAndPicture;
    setup.startBound = StartBound;
    setup.failureText = &FailureText;
    setup.startText = &StartText;
    sessions.push_back(std::make_unique<RecordingSession>(std::move(setup)));
    session = sessions.back().get();
    session->Start(graph, std::make_unique<Microphone>(frameTee));
    running = true;
    frames.SetRunning(true);
    if (graphStarted) *graphStarted = true;
    return S_OK;
}

// A recording's session closes its file and stops the graph; a live view's graph
// stops all the same on the worker, after what was asked of it before.
void VideoRecorder::ReleaseGraph() {
    if (session) {
        std::exchange(session, nullptr)->Close();
    } else if (graph) {
        events.Detach();
        MediaWorker::Shared().Post([held = graph] { gst_element_set_state(held.get(), GST_STATE_NULL); });
    }
    frames.SetGrabber(nullptr);
    views.Detach();
    if (graph) {
        auto parts = std::make_shared<StoppingParts>(StoppingParts{std::move(views), std::move(grabber)});
        MediaWorker::Shared().Post([] {}, relay.get(), [parts] {});
    }
    views = VideoViews();
    grabber.reset();
    captureFormat.Reset();
    pictureDecoder.Reset();
    videoCapture.Reset();
    tee.Reset();
    frameScaler.Reset();
    frameTee.Reset();
    frameSink.Reset();
    colourWhole.Reset();
    colourRight.Reset();
    colourLeft.Reset();
    graph.Reset();
    running = false;
    frames.SetRunning(false);
}

bool VideoRecorder::Closing() const {
    return std::any_of(sessions.begin(), sessions.end(), [](const auto& s) { return !s->Recording() && !s->Closed(); });
}

void VideoRecorder::Prune() {
    std::erase_if(sessions, [this](const auto& s) { return s.get() != session && s->Closed(); });
}

// The live view's errors; a recording's go to its session.
void VideoRecorder::OnGraphNotify() {
    GraphEvent event;
    while (events.Next(event))
        if (event.kind != GraphEvent::Complete)
            OutputDebugString(QStringLiteral("Video graph error from %1: %2").arg(event.source, event.detail));
}

}  // namespace kiroda
