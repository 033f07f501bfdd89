#include "audio/AudioRecorder.h"

#include "audio/InputLine.h"
#include "audio/MicArraySource.h"
#include "core/Events.h"
#include "media/DeviceWatch.h"
#include "media/GraphUtils.h"
#include "media/RecordingEndTexts.h"
#include "platform/DebugOutput.h"

#include "core/StartupWork.h"

#include <QCoreApplication>
#include <QTimer>

#include <system_error>

namespace kiroda {
namespace {

QString FailureText(GraphEvent::Kind kind) {
    if (kind == GraphEvent::DeviceLost)
        return QCoreApplication::translate("AudioRecorder", "Microphone device is not detected.!");
    return RecordingEndedText(kind, QCoreApplication::translate("AudioRecorder", "the microphone"));
}

}  // namespace

AudioRecorder::AudioRecorder() {
    // The first lookup of a microphone sets up the media framework (some 10 ms of
    // reading its plugin registry), finds the device providers, starts the sound
    // server's and connects to the server, a good 30 ms: done once the window has been
    // drawn, rather than in its first paint or the first Record.
    QTimer::singleShot(DeferredStartupWork, this, [] { DeviceWatch::Shared().FirstDevice("Audio/Source"); });
}

AudioRecorder::~AudioRecorder() {
    Close();
}

HRESULT AudioRecorder::Start(const QString& recordingFile, bool useMicArray) {
    AwaitInputLine();
    useArray = useMicArray;
    HRESULT hr = CreateCaptureGraph(graph, "Audio Recorder");
    if (hr != S_OK) return hr;
    // The sound server's clock runs with the sound it has delivered, lumps and all; the
    // file must last from Record to Stop.
    UseSystemClock(graph.get());
    hr = AddSources();
    if (hr != S_OK) return hr;

    fileName = recordingFile;
    hr = AsfWriter::Add(graph.get(), fileName, AsfWriter::Streams::Sound, writer);
    if (hr != S_OK) return hr;

    hr = ConnectGraph();
    if (hr != S_OK) return hr;
    events.Attach(graph.get(), this);
    AwaitInputLine();
    if (gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    running = true;
    // The sound server gets going some hundred milliseconds later; the window does not
    // wait for it, a Stop before it does.
    writer->ExpectStart(StartBound);
    watch.Watch(source.get(), sourceName, [this] {
        OutputDebugString(
            QStringLiteral("capture source %1 went away").arg(QString::fromStdString(sourceName)));
        EndByItself(FailureText(GraphEvent::DeviceLost));
    });
    return hr;
}

HRESULT AudioRecorder::AddSources() {
    if (!graph) return E_POINTER;
    if (!useArray) {
        const HRESULT hr = SelectCaptureDevice();
        // The server is asked for the source's ports while the writer is made; the graph
        // plays only once the line is switched, so the recording starts on it.
        if (hr == S_OK) EnableInputLineMeanwhile(QStringLiteral("Microphone"));
        return hr;
    }
    sourceName = FindMicArraySource();
    if (sourceName.empty()) return E_NOINTERFACE;
    arrayFilter = MakeArrayFilter(sourceName);
    if (!arrayFilter) return E_NOINTERFACE;
    HRESULT hr = AddFilter(graph.get(), arrayFilter.get(), "DMO filter");
    if (hr != S_OK) return hr;
    source = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(arrayFilter.get()), "source"));
    hr = AddFilterByClsid(graph.get(), "tee", "InfTee Filter", &tee);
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
    return AddFilter(graph.get(), renderer.get(), "DSoundRender");
}

HRESULT AudioRecorder::SelectCaptureDevice() {
    const HRESULT hr = FindDeviceFilter(graph.get(), DeviceCategory::AudioInput, captureFilter);
    if (hr != S_OK) return hr;
    source = captureFilter;
    sourceName = SoundSourceWatch::SourceName(source.get());
    return hr;
}

HRESULT AudioRecorder::EnableInputLine(const QString& text) {
    if (!captureFilter) return E_NOINTERFACE;
    if (sourceName.empty()) return E_FAIL;
    return EnableSourcePort(sourceName, text);
}

HRESULT AudioRecorder::ConnectGraph() {
    if (!useArray) return ConnectFilters(graph.get(), captureFilter.get(), writer->Element());
    // The tee offers a new output after each link: the first feeds the file, the second
    // the speakers.
    HRESULT hr = ConnectFilters(graph.get(), arrayFilter.get(), tee.get());
    if (hr == S_OK) hr = ConnectFilters(graph.get(), tee.get(), writer->Element());
    if (hr == S_OK) hr = ConnectFilters(graph.get(), tee.get(), renderer.get());
    return hr;
}

void AudioRecorder::EnableInputLineMeanwhile(const QString& text) {
    try {
        inputLine = std::async(std::launch::async, &AudioRecorder::EnableInputLine, this, text);
    } catch (const std::system_error&) {
        EnableInputLine(text);  // no thread to be had: here and now
    }
}

void AudioRecorder::AwaitInputLine() {
    if (inputLine.valid()) inputLine.get();
}

void AudioRecorder::Stop() {
    end.Release([this] { return Close(); });
}

bool AudioRecorder::Close() {
    AwaitInputLine();
    watch.Stop();
    if (running && writer && !writer->AwaitStart())
        OutputDebugString(QStringLiteral("no sound from the capture device yet"));
    const bool kept = end.CloseFile(graph.get(), writer.get(), std::exchange(running, false), events);
    if (writer) fileName = writer->FileName();
    source.Reset();
    graph.Reset();
    captureFilter.Reset();
    arrayFilter.Reset();
    tee.Reset();
    renderer.Reset();
    writer.reset();
    sourceName.clear();
    return kept;
}

bool AudioRecorder::event(QEvent* e) {
    if (e->type() != ToQEventType(EventType::GraphNotify)) return QObject::event(e);
    HandleGraphEvents();
    return true;
}

void AudioRecorder::HandleGraphEvents() {
    GraphEvent ev;
    while (running && events.Next(ev)) {
        // End of stream only comes from Stop, which waits for it itself.
        if (ev.kind == GraphEvent::Complete) continue;
        OutputDebugString(QStringLiteral("recording failed in %1: %2").arg(ev.source, ev.detail));
        EndByItself(FailureText(ev.kind), ev.kind == GraphEvent::WriteFailed);
    }
}

void AudioRecorder::EndByItself(const QString& text, bool writeFailed) {
    end.Fail(text, writeFailed, [this] { return Close(); });
}

}  // namespace kiroda
