#include "media/VideoFrameGrabber.h"

#include "media/GraphUtils.h"
#include "platform/NativePath.h"

#include <QFile>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <memory>
#include <mutex>

namespace kiroda {
namespace {

// A broken file must not hold up the rest of the list for long.
constexpr GstClockTime StepTimeout = 5 * GST_SECOND;
constexpr GstClockTime FrameTime = GST_SECOND;

bool IsAudio(GstCaps* caps) {
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    return s && g_str_has_prefix(gst_structure_get_name(s), "audio/");
}

// Sound is never decoded: its pad is exposed still encoded and left unlinked.
gboolean ContinueUnlessAudio(GstElement*, GstPad*, GstCaps* caps, gpointer) { return !IsAudio(caps); }

}  // namespace

VideoFrameGrabber::VideoFrameGrabber() {
    // One at a time: grabbers built at once on several threads, the first in the process
    // (which initialises GStreamer and loads its plugins), sometimes came out unable to
    // decode anything.
    static std::mutex building;
    std::lock_guard lock(building);
    EnsureMediaFramework();
    pipeline = ElementRef::RefSink(gst_pipeline_new("thumbnailer"));
    source = AddChild(pipeline.get(), "filesrc");
    GstElement* decoder = AddChild(pipeline.get(), "decodebin");
    convert = AddChild(pipeline.get(), "videoconvert");
    sink = AddChild(pipeline.get(), "appsink");
    if (!source || !decoder || !convert || !sink) {
        pipeline.Reset();
        return;
    }
    const CapsRef caps(gst_caps_from_string("video/x-raw,format=BGRx"));
    g_object_set(sink, "caps", caps.get(), "sync", FALSE, "max-buffers", 1, nullptr);
    gst_element_link(source, decoder);
    gst_element_link(convert, sink);
    g_signal_connect(decoder, "autoplug-continue", G_CALLBACK(ContinueUnlessAudio), nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(OnPadAdded), this);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(OnNoMorePads), this);
}

VideoFrameGrabber::~VideoFrameGrabber() {
    if (pipeline) gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

void VideoFrameGrabber::OnPadAdded(GstElement*, GstPad* pad, VideoFrameGrabber* self) {
    if (IsAudio(CapsRef(gst_pad_query_caps(pad, nullptr)).get()) || self->videoLinked) return;
    PadRef input = PadRef::Adopt(gst_element_get_static_pad(self->convert, "sink"));
    if (gst_pad_link(pad, input.get()) == GST_PAD_LINK_OK) self->videoLinked = true;
}

// A file with sound only would otherwise wait for a picture until the timeout.
void VideoFrameGrabber::OnNoMorePads(GstElement* decoder, VideoFrameGrabber* self) {
    if (!self->videoLinked) GST_ELEMENT_ERROR(decoder, STREAM, WRONG_TYPE, ("no picture"), (nullptr));
}

QImage VideoFrameGrabber::Grab(const QString& path) {
    if (!pipeline) return {};
    QImage frame = Decode(path);
    // Let go of the file, also of one that gave no frame (a recording still being
    // written): the grabber waits for the next file, which may come much later.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return frame;
}

QImage VideoFrameGrabber::Decode(const QString& path) {
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    BusRef bus = BusRef::Adopt(gst_element_get_bus(pipeline.get()));
    gst_bus_set_flushing(bus.get(), TRUE);  // forget the previous file's messages
    gst_bus_set_flushing(bus.get(), FALSE);
    videoLinked = false;
    g_object_set(source, "location", NativePath(path).constData(), nullptr);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !Preroll()) return {};

    // The second is counted from the first frame, for files whose times do not start at 0;
    // a clip shorter than two seconds gives its middle frame.
    gint64 start = 0, duration = -1;
    if (!gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &start) || start < 0) start = 0;
    gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration);
    gint64 offset = FrameTime;
    if (duration > 0 && duration < 2 * gint64(FrameTime)) offset = duration / 2;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, flags, start + offset) && !Preroll()) return {};
    return TakeFrame();
}

// Waits until the sink holds a frame, or the file turns out to have none.
bool VideoFrameGrabber::Preroll() {
    BusRef bus = BusRef::Adopt(gst_element_get_bus(pipeline.get()));
    const MessageRef message(
        gst_bus_timed_pop_filtered(bus.get(), StepTimeout, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
    return message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ASYNC_DONE;
}

QImage VideoFrameGrabber::TakeFrame() {
    const SampleRef sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0));
    if (!sample) return {};
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get()))) return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ)) return {};
    // BGRx in memory is Qt's RGB32 on a little-endian machine; copied before unmapping.
    const QImage image =
        QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
               GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32)
            .copy();
    gst_video_frame_unmap(&frame);
    return image;
}

}  // namespace kiroda
