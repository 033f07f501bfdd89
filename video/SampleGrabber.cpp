#include "video/SampleGrabber.h"

#include "media/GraphUtils.h"
#include "platform/HandOver.h"

#include <algorithm>

namespace kiroda {
namespace {

// A raw picture in system memory: what the converter can read.
bool Convertible(const GstCaps* caps, const GstVideoInfo& info) {
    const GstCapsFeatures* features = gst_caps_get_features(caps, 0);
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    return format != GST_VIDEO_FORMAT_UNKNOWN && format != GST_VIDEO_FORMAT_ENCODED &&
           (!features || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY));
}

// Converts the frame into the bitmap top-down, in GStreamer's BGR layout, whose rows are
// padded to four bytes as a bitmap's are.
bool ConvertTopDown(const GstVideoInfo& in, GstBuffer* frame, uint8_t* bitmap, int32_t bytes) {
    GstVideoInfo out;
    if (!gst_video_info_set_interlaced_format(&out, GST_VIDEO_FORMAT_BGR, GST_VIDEO_INFO_INTERLACE_MODE(&in),
                                              GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in)) ||
        GST_VIDEO_INFO_SIZE(&out) != gsize(bytes))
        return false;
    // The converter takes pictures at their own rate only.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    const VideoConverterRef converter(gst_video_converter_new(&in, &out, nullptr));
    const BufferRef target(
        gst_buffer_new_wrapped_full(GstMemoryFlags(0), bitmap, gsize(bytes), 0, gsize(bytes), nullptr, nullptr));
    GstVideoFrame from;
    GstVideoFrame to;
    if (!converter || !gst_video_frame_map(&from, &in, frame, GST_MAP_READ)) return false;
    const bool mapped = gst_video_frame_map(&to, &out, target.get(), GST_MAP_WRITE);
    if (mapped) {
        gst_video_converter_frame(converter.get(), &from, &to);
        gst_video_frame_unmap(&to);
    }
    gst_video_frame_unmap(&from);
    return mapped;
}

// The frame as a bottom-up BGR24 bitmap of bytes.
bool ToBitmap(const GstVideoInfo& in, GstBuffer* frame, uint8_t* bitmap, int32_t bytes) {
    if (!ConvertTopDown(in, frame, bitmap, bytes)) return false;
    const int height = GST_VIDEO_INFO_HEIGHT(&in);
    const ptrdiff_t row = bytes / height;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bitmap + top * row, bitmap + (top + 1) * row, bitmap + bottom * row);
    return true;
}

}  // namespace

HRESULT SampleGrabber::Add(GstElement* graph, const char* name, int width, int height,
                           std::unique_ptr<SampleGrabber>& grabber) {
    if (!graph || !name) return E_POINTER;
    EnsureMediaFramework();
    std::unique_ptr<SampleGrabber> made(new SampleGrabber);
    made->bin = ElementRef::RefSink(gst_bin_new(nullptr));
    // Without a size the filter holds no caps and passes every buffer on untouched.
    GstElement* size = AddChild(made->bin.get(), "capsfilter");
    if (!size) return E_NOINTERFACE;
    GstElement* first = size;
    if (width > 0 && height > 0) {
        first = AddChild(made->bin.get(), "videoscale");
        if (!first) return E_NOINTERFACE;
        const CapsRef caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                               "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
        g_object_set(size, "caps", caps.get(), nullptr);
        if (!gst_element_link(first, size)) return E_FAIL;
    }
    if (!AddGhostPad(made->bin.get(), first, "sink", "sink") || !AddGhostPad(made->bin.get(), size, "src", "src"))
        return E_FAIL;
    made->probed = PadRef::Adopt(gst_element_get_static_pad(size, "src"));
    auto* share = new std::shared_ptr<Kept>(made->kept);
    HandingOver(share);
    made->probe = gst_pad_add_probe(
        made->probed.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        &SampleGrabber::OnData, share, [](gpointer share) { delete static_cast<std::shared_ptr<Kept>*>(share); });
    const HRESULT hr = AddFilter(graph, made->bin.get(), name);
    if (FAILED(hr)) return hr;
    grabber = std::move(made);
    return S_OK;
}

// A probe call under way goes on with its own share of what is kept.
SampleGrabber::~SampleGrabber() {
    if (probe) gst_pad_remove_probe(probed.get(), probe);
}

// Streaming thread: a copy of the buffer, which costs a fraction of converting it. A
// reference would hold one of the camera's buffers back from its pool, which the
// recording's queues draw on too, and stall the camera while the writer waits for sound.
// A new format drops the frame of the old one, so the frame kept is always of the format
// known.
GstPadProbeReturn SampleGrabber::OnData(GstPad*, GstPadProbeInfo* probeInfo, gpointer share) {
    TakingOver(share);
    Kept* kept = static_cast<std::shared_ptr<Kept>*>(share)->get();
    std::lock_guard lock(kept->mutex);
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(probeInfo);
        buffer && (probeInfo->type & GST_PAD_PROBE_TYPE_BUFFER)) {
        kept->latest.reset(gst_buffer_copy_deep(buffer));
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(probeInfo);
               event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        kept->hasInfo = gst_video_info_from_caps(&kept->info, caps);
        kept->convertible = kept->hasInfo && Convertible(caps, kept->info);
        kept->latest.reset();
    }
    return GST_PAD_PROBE_OK;
}

// The frame is converted outside the lock, so the streaming thread never waits for it.
HRESULT SampleGrabber::GetCurrentBuffer(int32_t& size, uint8_t* buffer) {
    BufferRef frame;
    GstVideoInfo format;
    {
        std::lock_guard lock(kept->mutex);
        if (!kept->latest || !kept->hasInfo) return VFW_E_WRONG_STATE;
        if (!kept->convertible) return VFW_E_INVALIDMEDIATYPE;
        format = kept->info;
        if (buffer) frame = RefMini(kept->latest.get());
    }
    const int32_t bytes = BitmapBytes(GST_VIDEO_INFO_WIDTH(&format), GST_VIDEO_INFO_HEIGHT(&format));
    if (!buffer) {
        size = bytes;
        return S_OK;
    }
    if (size < bytes) return E_OUTOFMEMORY;
    if (!ToBitmap(format, frame.get(), buffer, bytes)) return E_FAIL;
    size = bytes;
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(BITMAPINFOHEADER& header) {
    std::lock_guard lock(kept->mutex);
    if (!kept->hasInfo) return VFW_E_NOT_CONNECTED;
    if (!kept->convertible) return VFW_E_INVALIDMEDIATYPE;
    header = BITMAPINFOHEADER{};
    header.biWidth = GST_VIDEO_INFO_WIDTH(&kept->info);
    header.biHeight = GST_VIDEO_INFO_HEIGHT(&kept->info);
    header.biSizeImage = static_cast<uint32_t>(BitmapBytes(header.biWidth, header.biHeight));
    return S_OK;
}

}  // namespace kiroda
