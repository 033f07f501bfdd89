#include "playback/VideoPlayer.h"

#include "media/GraphUtils.h"
#include "platform/DebugOutput.h"
#include "platform/NativePath.h"

#include <gst/pbutils/pbutils.h>

#include <cstdio>

namespace kiroda {
namespace {

// A file that cannot be read fails here, before anything plays.
constexpr GstClockTime kDiscoverBound = 5 * GST_SECOND;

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
    GstPad* in = gst_element_get_static_pad(first, "sink");
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", in));
    gst_object_unref(in);
    if (GstPad* out = gst_element_get_static_pad(previous, "src")) {
        gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", out));
        gst_object_unref(out);
    }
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
// would fail, so the picture then plays alone, paced by the clock as with sound.
const char* SoundOutput() {
    ElementRef probe = ElementRef::RefSink(gst_element_factory_make("pulsesink", nullptr));
    const bool opens =
        probe && gst_element_set_state(probe.get(), GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    if (probe) gst_element_set_state(probe.get(), GST_STATE_NULL);
    if (opens) return "pulsesink";
    OutputDebugString(QStringLiteral("No sound server: the video plays without its sound"));
    return "fakesink";
}

// The sound output plays in time, as speakers do, also when it only drops the sound.
void KeepToClock(GstElement* row) {
    GstIterator* it = gst_bin_iterate_sinks(GST_BIN(row));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
        g_object_set(g_value_get_object(&item), "sync", TRUE, nullptr);
    g_value_unset(&item);
    gst_iterator_free(it);
}

}  // namespace

VideoPlayer::~VideoPlayer() { ReleaseGraph(); }

HRESULT VideoPlayer::PlayFile(QObject* notify, const VideoWindows& windows, const QString& path) {
    HRESULT hr = CreateCaptureGraph(graph, "Playback Graph");
    if (FAILED(hr)) {
        std::puts("ERROR - Could not create the Filter Graph Manager.");
        return hr;
    }
    hr = AddFileSource(path);
    if (hr != S_OK) return hr;
    hr = AddPlaybackFilters();
    if (hr != S_OK) return hr;
    hr = ConnectPlaybackGraph();
    if (hr != S_OK) return hr;
    hr = views.Place(windows);
    if (FAILED(hr)) return hr;
    events.Attach(graph.get(), notify);
    frames.SetGrabber(grabber.get());
    hr = gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
    if (SUCCEEDED(hr)) paused = false;
    frames.SetRunning(true);
    return hr;
}

// The reader offers one output per stream of the file, in the file's order, before the
// demuxer has found them: the graph is connected in that order, as the file says.
HRESULT VideoPlayer::AddFileSource(const QString& path) {
    if (!graph) return E_POINTER;
    EnsureMediaFramework();
    GstDiscoverer* discoverer = gst_discoverer_new(kDiscoverBound, nullptr);
    if (!discoverer) return E_FAIL;
    gchar* uri = gst_filename_to_uri(NativePath(path).constData(), nullptr);
    GstDiscovererInfo* info = uri ? gst_discoverer_discover_uri(discoverer, uri, nullptr) : nullptr;
    g_free(uri);
    g_object_unref(discoverer);
    const bool readable = info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
    GList* streams = readable ? gst_discoverer_info_get_stream_list(info) : nullptr;
    if (info) g_object_unref(info);
    if (!streams) return VFW_E_INVALIDMEDIATYPE;

    ElementRef bin = ElementRef::RefSink(gst_bin_new(nullptr));
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    GstElement* demux = gst_element_factory_make("asfdemux", nullptr);
    HRESULT hr = file && demux ? S_OK : E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        g_object_set(file, "location", NativePath(path).constData(), nullptr);
        gst_bin_add_many(GST_BIN(bin.get()), file, demux, nullptr);
        if (!gst_element_link(file, demux)) hr = E_FAIL;
    } else {
        if (file) gst_object_unref(gst_object_ref_sink(file));
        if (demux) gst_object_unref(gst_object_ref_sink(demux));
    }
    int index = 0;
    for (GList* l = streams; l && SUCCEEDED(hr); l = l->next) {
        GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(l->data));
        if (!caps) continue;
        gchar* name = g_strdup_printf("src_%d", index++);
        GstPadTemplate* templ = gst_pad_template_new(name, GST_PAD_SRC, GST_PAD_ALWAYS, caps);
        gst_element_add_pad(bin.get(), gst_ghost_pad_new_no_target_from_template(name, templ));
        gst_object_unref(templ);
        gst_caps_unref(caps);
        g_free(name);
    }
    gst_discoverer_stream_info_list_free(streams);
    if (FAILED(hr)) return hr;
    g_signal_connect(demux, "pad-added", G_CALLBACK(&VideoPlayer::OnDemuxPad), bin.get());
    hr = AddFilter(graph.get(), bin.get(), "Vask FileSoure Filter");
    if (SUCCEEDED(hr)) reader = bin;
    return hr;
}

// Streaming thread: a stream the demuxer found goes out through the first free output
// of its kind.
void VideoPlayer::OnDemuxPad(GstElement*, GstPad* pad, gpointer data) {
    auto* bin = static_cast<GstElement*>(data);
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    GstIterator* it = gst_element_iterate_src_pads(bin);
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* ghost = GST_GHOST_PAD(g_value_get_object(&item));
        GstPad* target = gst_ghost_pad_get_target(ghost);
        if (target) {
            gst_object_unref(target);
        } else if (GstCaps* wanted = gst_pad_get_pad_template_caps(GST_PAD(ghost))) {
            if (gst_caps_can_intersect(caps, wanted)) done = gst_ghost_pad_set_target(ghost, pad);
            gst_caps_unref(wanted);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    if (caps) gst_caps_unref(caps);
}

HRESULT VideoPlayer::AddPlaybackFilters() {
    GstElement* g = graph.get();
    // The decoders' queues give sound and picture threads of their own, so one does not
    // wait for the other while the graph prerolls.
    HRESULT hr = AddRow(g, "DMOVideoDecoder", {"avdec_wmv2", "queue"}, videoDecoder);
    if (SUCCEEDED(hr)) hr = AddRow(g, "DMOAudioDecoder", {"avdec_wmav2", "queue"}, audioDecoder);
    if (SUCCEEDED(hr))
        hr = AddRow(g, "DSoundRender", {"audioconvert", "audioresample", SoundOutput()}, soundRenderer);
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
    if (graph) gst_element_set_state(graph.get(), GST_STATE_NULL);
    views.Release();
    events.Detach();
    frames.SetGrabber(nullptr);
    graph.Reset();
    grabber.reset();
    reader.Reset();
    videoDecoder.Reset();
    audioDecoder.Reset();
    tee.Reset();
    colourWhole.Reset();
    colourRight.Reset();
    colourLeft.Reset();
    soundRenderer.Reset();
}

HRESULT VideoPlayer::Pause() {
    if (!graph) return E_POINTER;
    if (gst_element_set_state(graph.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        OutputDebugString(QStringLiteral("Pause fail"));
        return E_FAIL;
    }
    paused = true;
    return S_OK;
}

HRESULT VideoPlayer::Run() {
    if (!graph) return E_POINTER;
    if (gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        OutputDebugString(QStringLiteral("Run fail"));
        return E_FAIL;
    }
    paused = false;
    return S_OK;
}

bool VideoPlayer::GetPositionSeconds(double& position) {
    gint64 now = 0;
    if (!graph || !gst_element_query_position(graph.get(), GST_FORMAT_TIME, &now)) return false;
    position = double(now) / GST_SECOND;
    return true;
}

bool VideoPlayer::GetDurationSeconds(double& duration) {
    gint64 length = 0;
    if (!graph || !gst_element_query_duration(graph.get(), GST_FORMAT_TIME, &length)) return false;
    duration = double(length) / GST_SECOND;
    return true;
}

bool VideoPlayer::SeekToSeconds(double seconds) {
    if (!graph) return false;
    // In the graph's 100 ns units first, truncated toward zero. The demuxer's
    // key-unit seek starts at the packet that holds the key frame, up to a second of
    // interleaved sound early; an accurate seek decodes from that key frame on.
    const gint64 units = static_cast<gint64>(seconds * 10000000.0);
    return gst_element_seek_simple(graph.get(), GST_FORMAT_TIME,
                                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), units * 100);
}

bool VideoPlayer::HandleGraphEvents() {
    if (!graph) return false;
    GraphEvent event;
    while (events.Next(event)) {
        if (event.kind == GraphEvent::Complete) return true;
        // A file that breaks off mid-way ends its playback like one that is complete.
        OutputDebugString(QStringLiteral("Video playback error from %1: %2").arg(event.source, event.detail));
        return true;
    }
    return false;
}

}  // namespace kiroda
