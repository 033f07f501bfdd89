#include "audio/AudioPlayer.h"

#include "core/MediaTime.h"
#include "media/GraphUtils.h"
#include "platform/DebugOutput.h"
#include "platform/NativePath.h"
#include "platform/PulseClient.h"

#include <QFileInfo>

namespace kiroda {
namespace {

constexpr guint PlayAudioOnly = 0x2;  // playbin's GST_PLAY_FLAG_AUDIO

}  // namespace

// Seeks land on the key unit at or before the position asked for.
AudioPlayer::AudioPlayer() : PlaybackGraph("Audio", GST_SEEK_FLAG_KEY_UNIT) {}

AudioPlayer::~AudioPlayer() { ReleaseGraph(); }

HRESULT AudioPlayer::PlayFile(const QString& path, QObject* notify) {
    ReleaseGraph();
    EnsureMediaFramework();
    // Opening a pipe waits for a writer, on this thread; only files are played.
    if (!IsRegularFile(path)) {
        ReportOpenFailure(QStringLiteral("it is not a file"));
        return E_FAIL;
    }
    // The sound output waits for the server without a bound when the graph starts, on
    // this thread; a server that does not answer in time fails here.
    if (!PulseClient::Shared().Answers(ServerBound)) {
        ReportOpenFailure(QStringLiteral("the sound server does not answer"));
        return E_FAIL;
    }
    graph = ElementRef::RefSink(gst_element_factory_make("playbin", "Audio Player"));
    ElementRef sink = ElementRef::RefSink(gst_element_factory_make("pulsesink", "DSoundRender"));
    if (!graph || !sink) {
        graph.Reset();
        return E_FAIL;
    }
    const CharsRef uri(gst_filename_to_uri(NativePath(QFileInfo(path).absoluteFilePath()).constData(), nullptr));
    // A picture in the file is never shown; a video sink of its own keeps playbin from
    // looking for one of the system's (some crash without a display).
    ElementRef noVideo = ElementRef::RefSink(gst_element_factory_make("fakesink", nullptr));
    g_object_set(graph.get(), "uri", uri.get(), "flags", PlayAudioOnly, "audio-sink", sink.get(), "video-sink",
                 noVideo.get(), nullptr);

    const HRESULT started = StartGraph(notify, PrerollBound);
    if (FAILED(started)) {
        ReportOpenFailure(QStringLiteral("it can not be opened"));
        ReleaseGraph();
    }
    return started;
}

// A file that is not audio, is damaged or cut short fails rather than being reported
// as playing.
bool AudioPlayer::Playable() {
    gint audioStreams = 0;
    g_object_get(graph.get(), "n-audio", &audioStreams, nullptr);
    if (audioStreams == 0) OutputDebugString(QStringLiteral("audio file has no sound stream"));
    return audioStreams > 0;
}

void AudioPlayer::ReportOpenFailure(const QString& detail) {
    OutputDebugString(QStringLiteral("audio file does not play: %1").arg(detail));
}

// The sound output's stop waits for the sound server without a bound.
void AudioPlayer::ReleaseGraph() { StopGraphLeftToFinish(); }

}  // namespace kiroda
