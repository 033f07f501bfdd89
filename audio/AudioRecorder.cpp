#include "audio/AudioRecorder.h"

#include "audio/InputLine.h"
#include "audio/MicArraySource.h"
#include "core/StartupWork.h"
#include "media/DeviceWatch.h"
#include "media/GraphUtils.h"
#include "media/MediaWorker.h"
#include "media/RecordingEndTexts.h"
#include "platform/DebugOutput.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <string>

namespace kiroda {

namespace {

QString FailureText(const GraphEvent& event, bool) {
    if (event.kind == GraphEvent::DeviceLost)
        return QCoreApplication::translate("AudioRecorder", "Microphone device is not detected.!");
    return RecordingEndedText(event.kind, QCoreApplication::translate("AudioRecorder", "the microphone"));
}

// A missing microphone is told; the dialog tells of any other failure itself.
QString StartText(HRESULT result) {
    return result == S_FALSE ? DeviceMissingText(DeviceCategory::AudioInput) : QString();
}

}  // namespace

AudioRecorder::AudioRecorder() {
    // The first lookup of a microphone sets up the media framework (some 10 ms of
    // reading its plugin registry), finds the device providers, starts the sound
    // server's and connects to the server, a good 30 ms: done once the window has been
    // drawn, on the media worker, rather than in its first paint or the first Record.
    QTimer::singleShot(DeferredStartupWork, this,
                       [] { MediaWorker::Shared().Post([] { DeviceWatch::Shared().FirstDevice("Audio/Source"); }); });
}

AudioRecorder::~AudioRecorder() {
    Stop();
    sessions.clear();
}

HRESULT AudioRecorder::Start(const QString& recordingFile, bool useMicArray) {
    Stop();
    Prune();
    ElementRef graph;
    HRESULT hr = CreateCaptureGraph(graph, "Audio Recorder");
    if (hr != S_OK) return hr;
    // The sound server's clock runs with the sound it has delivered, lumps and all; the
    // file must last from Record to Stop.
    UseSystemClock(graph.get());
    RecordingSession::Setup setup;
    setup.notifyTarget = notifyTarget.data();
    setup.fileName = recordingFile;
    setup.streams = AsfWriter::Streams::Sound;
    // The sound server gets going some hundred milliseconds later.
    setup.startBound = StartBound;
    setup.failureText = &FailureText;
    setup.startText = &StartText;
    sessions.push_back(std::make_unique<RecordingSession>(std::move(setup)));
    sessions.back()->Start(std::move(graph), std::make_unique<Sources>(useMicArray));
    return S_OK;
}

HRESULT AudioRecorder::Sources::AddSources(GstElement* graph) {
    if (!graph) return E_POINTER;
    if (!useArray) {
        const HRESULT hr = SelectCaptureDevice(graph);
        // The graph plays only once the line is switched, so the recording starts on it.
        if (hr == S_OK) EnableInputLine(QStringLiteral("Microphone"));
        return hr;
    }
    sourceName = FindMicArraySource();
    if (sourceName.empty()) return E_NOINTERFACE;
    arrayFilter = MakeArrayFilter(sourceName);
    if (!arrayFilter) return E_NOINTERFACE;
    HRESULT hr = AddFilter(graph, arrayFilter.get(), "DMO filter");
    if (hr != S_OK) return hr;
    source = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(arrayFilter.get()), "source"));
    hr = AddFilterByClsid(graph, "tee", "InfTee Filter", &tee);
    if (hr != S_OK) return hr;
    // The speakers only listen in, and must never hold up the source that also feeds the
    // file: a sound server may start playing a new stream only a second or two after it
    // connects (a null or suspended output wakes on its own schedule), and a queue that
    // blocks when full would stall the tee, and with it the recording, that long. So the
    // speakers get a short queue that drops its oldest sound instead, unsynchronised.
    renderer = ElementRef::RefSink(gst_parse_bin_from_description(
        "queue leaky=downstream max-size-buffers=0 max-size-bytes=0 max-size-time=200000000 ! pulsesink sync=false",
        TRUE, nullptr));
    if (!renderer) return E_NOINTERFACE;
    return AddFilter(graph, renderer.get(), "DSoundRender");
}

HRESULT AudioRecorder::Sources::SelectCaptureDevice(GstElement* graph) {
    const HRESULT hr = FindDevice(graph, DeviceCategory::AudioInput, captureFilter);
    if (hr != S_OK) return hr;
    source = captureFilter;
    sourceName = SoundSourceWatch::SourceName(source.get());
    return hr;
}

HRESULT AudioRecorder::Sources::EnableInputLine(const QString& text) {
    if (!captureFilter) return E_NOINTERFACE;
    if (sourceName.empty()) return E_FAIL;
    return EnableSourcePort(sourceName, text);
}

HRESULT AudioRecorder::Sources::ConnectGraph(GstElement* graph, GstElement* writer) {
    if (!useArray) return ConnectFilters(graph, captureFilter.get(), writer);
    // The tee offers a new output after each link: the first feeds the file, the second
    // the speakers.
    HRESULT hr = ConnectFilters(graph, arrayFilter.get(), tee.get());
    if (hr == S_OK) hr = ConnectFilters(graph, tee.get(), writer);
    if (hr == S_OK) hr = ConnectFilters(graph, tee.get(), renderer.get());
    return hr;
}

void AudioRecorder::Stop() {
    if (!sessions.empty()) sessions.back()->Close();
}

bool AudioRecorder::Closing() const {
    return std::any_of(sessions.begin(), sessions.end(), [](const auto& s) { return !s->Recording() && !s->Closed(); });
}

bool AudioRecorder::IsRecording() const { return !sessions.empty() && sessions.back()->Recording(); }

bool AudioRecorder::Started() const { return !sessions.empty() && sessions.back()->Started(); }

QString AudioRecorder::FileName() const { return sessions.empty() ? QString() : sessions.back()->FileName(); }

void AudioRecorder::Prune() {
    std::erase_if(sessions, [](const auto& s) { return s->Closed(); });
}

}  // namespace kiroda
