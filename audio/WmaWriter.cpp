#include "audio/WmaWriter.h"

#include "media/GraphUtils.h"

namespace kiroda {
namespace {

// The queue keeps a tee's other branch (the speakers) from holding up the file.
// A small file buffer (about a second of sound) keeps what a crash can lose small and
// lets a full disk show itself early.
constexpr const char* WriterDescription =
    "queue ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=2 "
    "! avenc_wmav2 name=encoder bitrate=64000 ! asfmux name=mux ! filesink name=file buffer-size=8192";

GstPad* StaticPad(GstElement* bin, const char* element, const char* pad) {
    ElementRef child = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(bin), element));
    return child ? gst_element_get_static_pad(child.get(), pad) : nullptr;
}

}  // namespace

std::unique_ptr<WmaWriter> WmaWriter::Create(const QString& fileName) {
    EnsureMediaFramework();
    GError* error = nullptr;
    ElementRef bin = ElementRef::RefSink(gst_parse_bin_from_description(WriterDescription, TRUE, &error));
    if (error) g_error_free(error);
    if (!bin) return nullptr;
    std::unique_ptr<WmaWriter> writer(new WmaWriter);
    writer->bin = bin;
    ElementRef file = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(bin.get()), "file"));
    g_object_set(file.get(), "location", fileName.toLocal8Bit().constData(), nullptr);

    PadRef encoded = PadRef::Adopt(StaticPad(bin.get(), "encoder", "src"));
    gst_pad_add_probe(encoded.get(), GST_PAD_PROBE_TYPE_BUFFER, &WmaWriter::OnEncoded, writer.get(), nullptr);
    PadRef fileInput = PadRef::Adopt(StaticPad(bin.get(), "file", "sink"));
    gst_pad_add_probe(fileInput.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &WmaWriter::OnFileEvent, writer.get(),
                      nullptr);
    return writer;
}

WmaWriter::~WmaWriter() = default;

void WmaWriter::SendEos() {
    PadRef input = PadRef::Adopt(gst_element_get_static_pad(bin.get(), "sink"));
    if (input) gst_pad_send_event(input.get(), gst_event_new_eos());
}

bool WmaWriter::WaitStarted(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, bound, [this] { return started; });
}

bool WmaWriter::WaitClosed(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, bound, [this] { return closed; });
}

// A live source stamps its buffers with the pipeline's running time, which is well past
// zero by the time the first one arrives; the file starts at 0 instead, so players read
// its length right.
GstPadProbeReturn WmaWriter::OnEncoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<WmaWriter*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    if (!GST_CLOCK_TIME_IS_VALID(self->firstTime)) {
        self->firstTime = GST_BUFFER_PTS(buffer);
        {
            std::lock_guard lock(self->mutex);
            self->started = true;
        }
        self->changed.notify_all();
    }
    buffer = gst_buffer_make_writable(buffer);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    GST_BUFFER_PTS(buffer) = pts > self->firstTime ? pts - self->firstTime : 0;
    if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

// The muxer has rewritten the header before it lets end of stream go to the file.
GstPadProbeReturn WmaWriter::OnFileEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
    auto* self = static_cast<WmaWriter*>(data);
    {
        std::lock_guard lock(self->mutex);
        self->closed = true;
    }
    self->changed.notify_all();
    return GST_PAD_PROBE_OK;
}

}  // namespace kiroda
