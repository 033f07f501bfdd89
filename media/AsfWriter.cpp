#include "media/AsfWriter.h"

#include "core/Events.h"
#include "core/StartupWork.h"
#include "media/GraphUtils.h"
#include "media/MediaWorker.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <mutex>

namespace kiroda {
namespace {

// How late the sound reaches the writer after its time (device latency, pieces of
// 40 ms), with room to spare: what is later than this came late.
constexpr GstClockTime ArrivalSlack = 120 * GST_MSECOND;

// Keeps a stalled stream from blocking the thread that feeds it: the file is closed
// by ending each input, which must not wait behind a muxer waiting for a dead source.
GstElement* MakeQueue(GstElement* bin) {
    GstElement* queue = AddChild(bin, "queue");
    if (queue)
        g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     guint64(3 * GST_SECOND), nullptr);
    return queue;
}

GstElement* MakeCapsFilter(GstElement* bin, const char* caps) {
    GstElement* filter = AddChild(bin, "capsfilter");
    if (!filter) return nullptr;
    const CapsRef parsed(gst_caps_from_string(caps));
    g_object_set(filter, "caps", parsed.get(), nullptr);
    return filter;
}

GstElement* MakeEncoder(GstElement* bin, const char* factory, int bitrate) {
    GstElement* encoder = AddChild(bin, factory);
    if (encoder) g_object_set(encoder, "bitrate", bitrate, nullptr);
    return encoder;
}

}  // namespace

AsfFile::Mended AsfWriter::MendFile() {
    if (const QString saved = held.SaveAgainIfGone(fileName); !saved.isEmpty()) {
        fileName = saved;
        savedAgain = true;
    }
    return AsfFile::Mend(fileName);
}

HRESULT AsfWriter::Add(GstElement* graph, const QString& fileName, Streams streams,
                       std::unique_ptr<AsfWriter>& writer) {
    if (!graph) return E_POINTER;
    EnsureMediaFramework();
    std::unique_ptr<AsfWriter> made(new AsfWriter);
    made->fileName = fileName;
    made->audioStamp.writer = made->videoStamp.writer = made.get();
    GstElement* bin = gst_bin_new(nullptr);
    made->bin = ElementRef::RefSink(bin);
    made->mux = AddChild(bin, "asfmux");
    GstElement* file = gst_element_factory_make("filesink", "Recording File");
    if (file) gst_bin_add(GST_BIN(bin), file);
    if (!made->mux || !file) return E_NOINTERFACE;
    // The writer's own elements meet by how they are chosen: none is asked what it takes.
    if (FAILED(ConnectMatching({made->mux, file}))) return VFW_E_CANNOT_CONNECT;
    // Each packet goes to the file as the muxer makes it: a crash then loses at most the
    // packet being filled (about half a second of sound), and a full disk shows itself early.
    g_object_set(file, "location", QFile::encodeName(fileName).constData(), "buffer-mode", 2 /* unbuffered */, nullptr);

    // The stream order of the file is the order the muxer's pads are asked for. The
    // sound is put on the clock where it arrives, before its queue.
    GstElement* soundFormat = MakeCapsFilter(bin, "audio/x-raw,format=F32LE,layout=interleaved,channels=2,rate=44100");
    made->audioStamp.frameBytes = 2 * sizeof(float);
    made->audioStamp.queue = MakeQueue(bin);
    HRESULT hr = made->AddStream("audio",
                                 {AddChild(bin, "audioconvert"), AddChild(bin, "audioresample"), soundFormat,
                                  made->audioStamp.queue, MakeEncoder(bin, SoundEncoder, 64000)},
                                 made->audioStamp, "audio_%u");
    if (SUCCEEDED(hr)) made->follower.Attach(PadRef::Adopt(gst_element_get_static_pad(soundFormat, "src")).get());
    if (SUCCEEDED(hr) && streams == Streams::SoundAndPicture) {
        made->videoStamp.queue = MakeQueue(bin);
        hr = made->AddStream(
            "video", {made->videoStamp.queue, AddChild(bin, "videoconvert"), MakeEncoder(bin, PictureEncoder, 700000)},
            made->videoStamp, "video_%u");
        if (SUCCEEDED(hr)) made->StartStreamsTogether();
    }
    if (FAILED(hr)) return hr;

    const PadRef fileInput = PadRef::Adopt(gst_element_get_static_pad(file, "sink"));
    gst_pad_add_probe(fileInput.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &AsfWriter::OnFileEnd, made.get(), nullptr);

    hr = AddFilter(graph, bin, "ASF Writer");
    if (FAILED(hr)) return hr;
    // Made here, so a folder that cannot take it fails the start rather than the running
    // graph; the file sink opens the same file again.
    if (!made->held.Create(fileName)) return E_FAIL;
    writer = std::move(made);
    return S_OK;
}

void AsfWriter::ReportSavedAgain(QObject* target, QWidget* parent) const {
    if (!savedAgain) return;
    const QString text =
        QCoreApplication::translate("AsfWriter",
                                    "The folder of the recording was deleted or moved while it was recorded. "
                                    "The recording has been saved again as %1.")
            .arg(QDir::toNativeSeparators(fileName));
    if (target)
        QCoreApplication::postEvent(target, new RecordingNoticeEvent(text));
    else
        ShowMessage(parent, text);
}

HRESULT AsfWriter::AddStream(const char* pad, std::initializer_list<GstElement*> chain, Restamp& restamp,
                             const char* muxPad) {
    for (GstElement* element : chain)
        if (!element) return E_NOINTERFACE;
    if (FAILED(ConnectMatching(chain))) return VFW_E_CANNOT_CONNECT;
    GstElement* encoder = *(chain.end() - 1);
    AddGhostPad(bin.get(), *chain.begin(), "sink", pad);
    ++streamCount;

    const PadRef encoderOut = PadRef::Adopt(gst_element_get_static_pad(encoder, "src"));
    gst_pad_add_probe(encoderOut.get(), GST_PAD_PROBE_TYPE_BUFFER, &AsfWriter::OnEncoderOutput, &restamp, nullptr);
    // The muxer keeps its request pad; this reference is ours.
    const PadRef muxInput = PadRef::Adopt(gst_element_request_pad_simple(mux, muxPad));
    const bool linked = muxInput && gst_pad_link_full(encoderOut.get(), muxInput.get(), GST_PAD_LINK_CHECK_HIERARCHY) ==
                                        GST_PAD_LINK_OK;
    return linked ? S_OK : VFW_E_CANNOT_CONNECT;
}

AsfWriter::AsfWriter() : follower(SoundRate, 2) {}

AsfWriter::~AsfWriter() = default;

void AsfWriter::StartStreamsTogether() {
    for (Restamp* stream : {&audioStamp, &videoStamp}) {
        const PadRef input = PadRef::Adopt(gst_element_get_static_pad(stream->queue, "sink"));
        gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_BUFFER, &AsfWriter::OnInput, stream, nullptr);
    }
}

// Streaming threads, with both streams: each starts with the first buffer of the one
// that comes later, and what the other captured before it is left out, so sound and
// picture start together however late one device gets going.
GstPadProbeReturn AsfWriter::OnInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* stream = static_cast<Restamp*>(data);
    AsfWriter& self = *stream->writer;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    std::lock_guard lock(self.mutex);
    if (!GST_CLOCK_TIME_IS_VALID(self.start)) {
        stream->arrived = true;
        if (!self.audioStamp.arrived || !self.videoStamp.arrived) return GST_PAD_PROBE_DROP;
        self.start = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : 0;
        // A stream's first pieces can reach the writer long after their time (a busy
        // machine's first negotiation of a branch); the recording then starts when
        // both are here, or the file would hold time from before Record returned.
        const GstClockTime now = GraphRunningTime(stream->queue);
        if (GST_CLOCK_TIME_IS_VALID(now) && now > self.start + ArrivalSlack) self.start = now - ArrivalSlack;
    }
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstClockTime end = pts + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
    if (stream->frameBytes) self.soundEnd = end;
    // The sound ends where it had come to when the recording stopped, the picture with it.
    if (GST_CLOCK_TIME_IS_VALID(self.end) && pts >= self.end) return GST_PAD_PROBE_DROP;
    if (pts >= self.start) return GST_PAD_PROBE_OK;
    // A picture from before the start goes; of sound, only the part before it.
    const gsize skip = stream->frameBytes * gst_util_uint64_scale_round(self.start - pts, SoundRate, GST_SECOND);
    if (!stream->frameBytes || end <= self.start || skip >= gst_buffer_get_size(buffer)) return GST_PAD_PROBE_DROP;
    GstBuffer* rest = gst_buffer_make_writable(buffer);
    gst_buffer_resize(rest, gssize(skip), -1);
    GST_BUFFER_PTS(rest) = self.start;
    GST_BUFFER_DURATION(rest) = end - self.start;
    GST_PAD_PROBE_INFO_DATA(info) = rest;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn AsfWriter::OnEncoderOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* restamp = static_cast<Restamp*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!restamp->haveOffset && GST_BUFFER_PTS_IS_VALID(buffer)) {
        restamp->offset = GstClockTimeDiff(GST_BUFFER_PTS(buffer));
        restamp->haveOffset = true;
        std::lock_guard lock(restamp->writer->mutex);
        ++restamp->writer->streamsStarted;
        restamp->writer->changed.notify_all();
    }
    if (!restamp->haveOffset || restamp->offset == 0) return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    auto shift = [offset = restamp->offset](GstClockTime t) {
        if (!GST_CLOCK_TIME_IS_VALID(t)) return t;
        const GstClockTimeDiff moved = GstClockTimeDiff(t) - offset;
        return moved > 0 ? GstClockTime(moved) : GstClockTime(0);
    };
    GST_BUFFER_PTS(buffer) = shift(GST_BUFFER_PTS(buffer));
    GST_BUFFER_DTS(buffer) = shift(GST_BUFFER_DTS(buffer));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn AsfWriter::OnFileEnd(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<AsfWriter*>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
        std::lock_guard lock(self->mutex);
        self->fileEnded = true;
        self->changed.notify_all();
    }
    return GST_PAD_PROBE_OK;
}

bool AsfWriter::Finish(std::chrono::milliseconds bound) {
    if (!finishing) {
        finishing = true;
        GstState state = GST_STATE_NULL;
        gst_element_get_state(bin.get(), &state, nullptr, 0);
        if (state < GST_STATE_PAUSED) return true;  // never ran: nothing to close
        follower.Stop();
        // The sound first: what it has not delivered yet (the device's latency, a lump
        // on its way) is not in the file, and the picture ends where the sound does.
        for (const char* name : {"audio", "video"}) {
            const PadRef input = PadRef::Adopt(gst_element_get_static_pad(bin.get(), name));
            if (!input) continue;
            gst_pad_send_event(input.get(), gst_event_new_eos());
            std::lock_guard lock(mutex);
            if (GST_CLOCK_TIME_IS_VALID(start) && GST_CLOCK_TIME_IS_VALID(soundEnd) && soundEnd > start) end = soundEnd;
        }
    }
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, bound, [this] { return fileEnded; });
}

void AsfWriter::ExpectStart(std::chrono::milliseconds bound) {
    std::lock_guard lock(mutex);
    startDeadline = std::chrono::steady_clock::now() + bound;
}

bool AsfWriter::Started() {
    std::lock_guard lock(mutex);
    return streamsStarted == streamCount;
}

bool AsfWriter::AwaitStart() {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, startDeadline, [this] { return streamsStarted == streamCount; });
}

EncoderPreload::EncoderPreload() {
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [] { Begin(); });
    later.start(DeferredStartupWork);
}

void EncoderPreload::Begin() {
    static std::once_flag once;
    std::call_once(once, [] {
        // One element of each made and dropped: besides its plugin, that sets up the
        // element's class, which for the encoders asks the codec library what it takes.
        MediaWorker::Shared().Post([] {
            EnsureMediaFramework();
            for (const char* name : {AsfWriter::SoundEncoder, AsfWriter::PictureEncoder, "asfmux"})
                ElementRef::RefSink(gst_element_factory_make(name, nullptr));
        });
    });
}

EncoderPreload::~EncoderPreload() { later.stop(); }

}  // namespace kiroda
