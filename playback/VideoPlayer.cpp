#include "playback/VideoPlayer.h"

#include "media/AsfFile.h"
#include "media/GraphUtils.h"
#include "platform/DebugOutput.h"
#include "platform/NativePath.h"
#include "platform/PulseClient.h"

#include <cstdio>

namespace kiroda {
namespace {

// A bin of the given elements linked in a row, with the first's input and the last's
// output as its pads.
ElementRef MakeRow(std::initializer_list<const char*> factories) {
    ElementRef bin = ElementRef::RefSink(gst_bin_new(nullptr));
    GstElement* previous = nullptr;
    GstElement* first = nullptr;
    for (const char* factory : factories) {
        GstElement* element = gst_element_factory_make(factory, nullptr);
        if (!element) return {};
        gst_bin_add(GST_BIN(bin.get()), element);
        if (previous && !gst_element_link(previous, element)) return {};
        if (!first) first = element;
        previous = element;
    }
    const PadRef in = PadRef::Adopt(gst_element_get_static_pad(first, "sink"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", in.get()));
    if (const PadRef out = PadRef::Adopt(gst_element_get_static_pad(previous, "src")))
        gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", out.get()));
    return bin;
}

HRESULT AddRow(GstElement* graph, const char* name, std::initializer_list<const char*> factories, ElementRef& out) {
    ElementRef row = MakeRow(factories);
    if (!row) return E_NOINTERFACE;
    const HRESULT hr = AddFilter(graph, row.get(), name);
    if (SUCCEEDED(hr)) out = row;
    return hr;
}

// The sound output: without a sound server pulsesink cannot open and the whole graph
// would fail, so the picture then plays alone, paced by the clock as with sound. A server
// that does not answer counts as none: pulsesink would wait for it on this thread
// without a bound.
const char* SoundOutput() {
    if (PulseClient::Shared().Answers(std::chrono::milliseconds(40))) return "pulsesink";
    OutputDebugString(QStringLiteral("No sound server: the video plays without its sound"));
    return "fakesink";
}

// The sound output plays in time, as speakers do, also when it only drops the sound.
void KeepToClock(GstElement* row) {
    const IteratorRef it(gst_bin_iterate_sinks(GST_BIN(row)));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(it.get(), &item) == GST_ITERATOR_OK)
        g_object_set(g_value_get_object(&item), "sync", TRUE, nullptr);
    g_value_unset(&item);
}

// What a stream of the file offers the decoders: the recordings' codecs by name, any
// other as a type no decoder takes, so that it fails to connect.
CapsRef StreamCaps(const AsfFile::Stream& stream) {
    constexpr uint32_t WmaVersion2 = 0x0161;
    constexpr uint32_t Wmv2 = GST_MAKE_FOURCC('W', 'M', 'V', '2');
    const char* caps = "application/x-unknown";
    if (stream.kind == AsfFile::Stream::Audio && stream.codec == WmaVersion2)
        caps = "audio/x-wma, wmaversion=(int)2";
    else if (stream.kind == AsfFile::Stream::Video && stream.codec == Wmv2)
        caps = "video/x-wmv, wmvversion=(int)2";
    return CapsRef(gst_caps_from_string(caps));
}

}  // namespace

// An accurate seek: the demuxer's key-unit seek starts at the packet that holds the key
// frame, up to a second of interleaved sound early; this one decodes from that key frame on.
VideoPlayer::VideoPlayer() : PlaybackGraph("Video", GST_SEEK_FLAG_ACCURATE) {}

VideoPlayer::~VideoPlayer() {
    ReleaseGraph();
    AwaitStopped();
}

HRESULT VideoPlayer::PlayFile(QObject* notify, const VideoWindows& windows, const QString& path) {
    AwaitStopped();
    HRESULT hr = CreateCaptureGraph(graph, "Playback Graph");
    if (FAILED(hr)) {
        std::puts("ERROR - Could not create the Filter Graph Manager.");
        return hr;
    }
    // The sound output's clock stands still while its stream stalls, which happens to a
    // sound server under load after a seek in pause; the pictures would then wait for it
    // forever and hold the demuxer, and with it the sound. The system clock runs on.
    UseSystemClock(graph.get());
    hr = AddFileSource(path);
    if (hr != S_OK) return hr;
    hr = AddPlaybackFilters();
    if (hr != S_OK) return hr;
    hr = ConnectPlaybackGraph();
    if (hr != S_OK) return hr;
    hr = views.Place(windows);
    if (FAILED(hr)) return hr;
    frames.SetGrabber(grabber.get());
    // A stream the header declares may still bring nothing: the demuxer drops what lies
    // past the header's length, such as the picture of a file whose video times start
    // 1000 hours after its sound. The views then wait for it, and the sound for them.
    hr = StartGraph(notify, OpenBound);
    frames.SetRunning(true);
    return hr;
}

// Once prerolled, every view holds a picture, unless the video stream ended without one.
bool VideoPlayer::Playable() {
    int32_t size = 0;
    if (grabber && SUCCEEDED(grabber->GetCurrentBuffer(size, nullptr))) return true;
    OutputDebugString(QStringLiteral("video file has no picture"));
    return false;
}

void VideoPlayer::ReportOpenFailure(const QString& detail) {
    OutputDebugString(QStringLiteral("video file does not play: %1").arg(detail));
}

// The reader offers one output per stream of the file, in the file's order, before the
// demuxer has found them: the graph is connected in that order, as the file's header
// says. Reading the header alone keeps the dialog from waiting for a graph to preroll.
HRESULT VideoPlayer::AddFileSource(const QString& path) {
    if (!graph) return E_POINTER;
    EnsureMediaFramework();
    // Opening a pipe waits for a writer, on this thread; only files are played.
    if (!IsRegularFile(path)) return VFW_E_INVALIDMEDIATYPE;
    const std::vector<AsfFile::Stream> streams = AsfFile::Streams(path);
    if (streams.empty()) return VFW_E_INVALIDMEDIATYPE;

    ElementRef bin = ElementRef::RefSink(gst_bin_new(nullptr));
    const ElementRef file = ElementRef::RefSink(gst_element_factory_make("filesrc", nullptr));
    const ElementRef demux = ElementRef::RefSink(gst_element_factory_make("asfdemux", nullptr));
    if (!file || !demux) return E_NOINTERFACE;
    g_object_set(file.get(), "location", NativePath(path).constData(), nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), file.get(), demux.get(), nullptr);
    if (!gst_element_link(file.get(), demux.get())) return E_FAIL;
    int index = 0;
    for (const AsfFile::Stream& stream : streams) {
        const CapsRef caps = StreamCaps(stream);
        const QByteArray name = QByteArrayLiteral("src_") + QByteArray::number(index++);
        const GstRef<GstPadTemplate> templ = GstRef<GstPadTemplate>::RefSink(
            gst_pad_template_new(name.constData(), GST_PAD_SRC, GST_PAD_ALWAYS, caps.get()));
        gst_element_add_pad(bin.get(), gst_ghost_pad_new_no_target_from_template(name.constData(), templ.get()));
    }
    g_signal_connect(demux.get(), "pad-added", G_CALLBACK(&VideoPlayer::OnDemuxPad), bin.get());
    const HRESULT hr = AddFilter(graph.get(), bin.get(), "Vask FileSoure Filter");
    if (SUCCEEDED(hr)) reader = bin;
    return hr;
}

// Streaming thread: a stream the demuxer found goes out through the first free output
// of its kind.
void VideoPlayer::OnDemuxPad(GstElement*, GstPad* pad, gpointer data) {
    auto* bin = static_cast<GstElement*>(data);
    const CapsRef caps(gst_pad_query_caps(pad, nullptr));
    const IteratorRef it(gst_element_iterate_src_pads(bin));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done && gst_iterator_next(it.get(), &item) == GST_ITERATOR_OK) {
        auto* ghost = GST_GHOST_PAD(g_value_get_object(&item));
        const bool free = !PadRef::Adopt(gst_ghost_pad_get_target(ghost));
        const CapsRef wanted(free ? gst_pad_get_pad_template_caps(GST_PAD(ghost)) : nullptr);
        if (wanted && gst_caps_can_intersect(caps.get(), wanted.get())) done = gst_ghost_pad_set_target(ghost, pad);
        g_value_reset(&item);
    }
    g_value_unset(&item);
}

HRESULT VideoPlayer::AddPlaybackFilters() {
    GstElement* g = graph.get();
    // The decoders' queues give sound and picture threads of their own, so one does not
    // wait for the other while the graph prerolls.
    HRESULT hr = AddRow(g, "DMOVideoDecoder", {"avdec_wmv2", "queue"}, videoDecoder);
    if (SUCCEEDED(hr)) hr = AddRow(g, "DMOAudioDecoder", {"avdec_wmav2", "queue"}, audioDecoder);
    if (SUCCEEDED(hr)) hr = AddRow(g, "DSoundRender", {"audioconvert", "audioresample", SoundOutput()}, soundRenderer);
    if (SUCCEEDED(hr)) KeepToClock(soundRenderer.get());
    if (SUCCEEDED(hr)) hr = SampleGrabber::Add(g, "Vask SampleGrabber Filter", 320, 240, grabber);
    if (SUCCEEDED(hr)) hr = AddFilterByClsid(g, "tee", "InfTee Filter", &tee);
    const auto clocked = VideoRenderer::Timing::Clocked;
    if (SUCCEEDED(hr)) hr = AddColourConverter(g, "Color Filter1", colourWhole);
    if (SUCCEEDED(hr)) hr = views.Add(g, View::Whole, "VideoRenderer Filter1", clocked);
    if (SUCCEEDED(hr)) hr = AddColourConverter(g, "Color Filter2", colourRight);
    if (SUCCEEDED(hr)) hr = views.Add(g, View::Right, "VideoRenderer Filter2", clocked);
    // The same name as the Whole converter's: the graph makes it unique.
    if (SUCCEEDED(hr)) hr = AddColourConverter(g, "Color Filter1", colourLeft);
    if (SUCCEEDED(hr)) hr = views.Add(g, View::Left, "VideoRenderer Filter3", clocked);
    // The tee still feeds every view; a view out of sight drops the frames as they come,
    // so only the views the user sees cost a thread's wake and a conversion.
    if (SUCCEEDED(hr))
        for (const auto& [converter, view] :
             {std::pair{colourWhole.get(), View::Whole}, std::pair{colourRight.get(), View::Right},
              std::pair{colourLeft.get(), View::Left}})
            DropUnwantedFrames(converter, *views.Of(view));
    return hr;
}

// Sound is the recordings' first stream and video their second: a file without sound,
// or with its streams the other way round, fails at the first connection.
HRESULT VideoPlayer::ConnectPlaybackGraph() {
    GstElement* g = graph.get();
    const std::pair<GstElement*, GstElement*> connections[] = {
        {reader.get(), audioDecoder.get()},
        {reader.get(), videoDecoder.get()},
        {videoDecoder.get(), grabber->Element()},
        {audioDecoder.get(), soundRenderer.get()},
        {grabber->Element(), tee.get()},
        {tee.get(), colourWhole.get()},
        {tee.get(), colourRight.get()},
        {tee.get(), colourLeft.get()},
        {colourWhole.get(), views.Of(View::Whole)->Element()},
        {colourRight.get(), views.Of(View::Right)->Element()},
        {colourLeft.get(), views.Of(View::Left)->Element()},
    };
    for (const auto& [from, to] : connections) {
        const HRESULT hr = ConnectFilters(g, from, to);
        if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

void VideoPlayer::ReleaseGraph() {
    // Released already: a graph still stopping keeps its parts until it has.
    if (!graph) return;
    frames.SetGrabber(nullptr);
    for (const View view : {View::Whole, View::Right, View::Left})
        if (VideoRenderer* renderer = views.Of(view)) renderer->DetachVideoWindow();
    stoppingGrabber = std::move(grabber);
    stoppingViews = std::move(views);
    reader.Reset();
    videoDecoder.Reset();
    audioDecoder.Reset();
    tee.Reset();
    colourWhole.Reset();
    colourRight.Reset();
    colourLeft.Reset();
    soundRenderer.Reset();
    StopGraphAside([this] {
        stoppingViews.Release();
        stoppingGrabber.reset();
    });
}

}  // namespace kiroda
