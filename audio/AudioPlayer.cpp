#include "audio/AudioPlayer.h"

#include "core/MediaTime.h"
#include "media/GraphUtils.h"
#include "platform/DebugOutput.h"
#include "platform/NativePath.h"

#include <QFileInfo>

namespace kiroda {
namespace {

constexpr guint PlayAudioOnly = 0x2;  // playbin's GST_PLAY_FLAG_AUDIO

// The first error the graph posted, for the debug trace.
QString BusError(GstElement* graph) {
    BusRef bus = BusRef::Adopt(gst_element_get_bus(graph));
    GstMessage* message = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
    if (!message) return QStringLiteral("no error posted");
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    if (error) g_error_free(error);
    gst_message_unref(message);
    return text;
}

}  // namespace

AudioPlayer::AudioPlayer() { EnsureMediaFramework(); }

AudioPlayer::~AudioPlayer() { ReleaseGraph(); }

HRESULT AudioPlayer::PlayFile(const QString& path, QObject* notify) {
    ReleaseGraph();
    graph = ElementRef::RefSink(gst_element_factory_make("playbin", "Audio Player"));
    ElementRef sink = ElementRef::RefSink(gst_element_factory_make("pulsesink", "DSoundRender"));
    if (!graph || !sink) {
        graph.Reset();
        return E_FAIL;
    }
    gchar* uri = gst_filename_to_uri(NativePath(QFileInfo(path).absoluteFilePath()).constData(), nullptr);
    // A picture in the file is never shown; a video sink of its own keeps playbin from
    // looking for one of the system's (some crash without a display).
    ElementRef noVideo = ElementRef::RefSink(gst_element_factory_make("fakesink", nullptr));
    g_object_set(graph.get(), "uri", uri, "flags", PlayAudioOnly, "audio-sink", sink.get(), "video-sink",
                 noVideo.get(), nullptr);
    g_free(uri);

    const HRESULT hr = Preroll();
    if (FAILED(hr)) {
        ReleaseGraph();
        return hr;
    }
    events.Attach(graph.get(), notify);
    if (gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ReleaseGraph();
        return E_FAIL;
    }
    paused = false;
    return S_OK;
}

// A file that is not audio, is damaged or cut short fails here rather than being
// reported as playing.
HRESULT AudioPlayer::Preroll() {
    gst_element_set_state(graph.get(), GST_STATE_PAUSED);
    const GstStateChangeReturn ret =
        gst_element_get_state(graph.get(), nullptr, nullptr, PrerollBound.count() * GST_MSECOND);
    if (ret != GST_STATE_CHANGE_SUCCESS) {
        OutputDebugString(QStringLiteral("audio file does not play: %1").arg(BusError(graph.get())));
        return E_FAIL;
    }
    gint audioStreams = 0;
    g_object_get(graph.get(), "n-audio", &audioStreams, nullptr);
    if (audioStreams == 0) {
        OutputDebugString(QStringLiteral("audio file has no sound stream"));
        return VFW_E_INVALIDMEDIATYPE;
    }
    return S_OK;
}

void AudioPlayer::ReleaseGraph() {
    if (graph) gst_element_set_state(graph.get(), GST_STATE_NULL);
    // Forgets what is queued, so a notification still on its way finds nothing.
    events.Detach();
    graph.Reset();
}

HRESULT AudioPlayer::Pause() {
    if (!graph) return E_POINTER;
    return gst_element_set_state(graph.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

HRESULT AudioPlayer::Run() {
    if (!graph) return E_POINTER;
    return gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

bool AudioPlayer::GetPositionSeconds(double& position) {
    gint64 ns = 0;
    if (!graph || !gst_element_query_position(graph.get(), GST_FORMAT_TIME, &ns)) return false;
    position = MediaTimeToSeconds(NanosecondsToMediaTime(ns));
    return true;
}

bool AudioPlayer::GetDurationSeconds(double& duration) {
    gint64 ns = 0;
    if (!graph || !gst_element_query_duration(graph.get(), GST_FORMAT_TIME, &ns)) return false;
    duration = MediaTimeToSeconds(NanosecondsToMediaTime(ns));
    return true;
}

bool AudioPlayer::SeekToSeconds(double seconds) {
    if (!graph) return false;
    const gint64 ns = MediaTimeToNanoseconds(SecondsToMediaTime(seconds));
    return gst_element_seek_simple(graph.get(), GST_FORMAT_TIME,
                                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), ns);
}

bool AudioPlayer::HandleGraphEvents() {
    if (!graph) return false;
    GraphEvent event;
    while (events.Next(event))
        if (event.kind == GraphEvent::Complete) return true;
    return false;
}

}  // namespace kiroda
