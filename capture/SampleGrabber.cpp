/*
 * Keeps the newest video frame that passes through a small converter bin and hands it out as a
 * bottom-up BGR bitmap. Add builds the bin and puts a probe on its output. On the streaming thread
 * the probe stores the frame layout and a reference to the buffer; the two getters read both under
 * the same mutex, and the pixels are copied only when a caller asks for them.
 */
#include "capture/SampleGrabber.h"

#include "media/GraphUtils.h"

#include <cstring>

namespace kiroda {

HRESULT SampleGrabber::Add(GstElement* graph, const char* name, int width, int height,
                           std::unique_ptr<SampleGrabber>& grabber) {
    if (!graph || !name) return E_POINTER;
    EnsureMediaFramework();
    std::unique_ptr<SampleGrabber> made(new SampleGrabber);
    made->bin = ElementRef::RefSink(gst_bin_new(nullptr));
    GstElement* convert = AddChild(made->bin.get(), "videoconvert");
    GstElement* scale = AddChild(made->bin.get(), "videoscale");
    GstElement* format = AddChild(made->bin.get(), "capsfilter");
    if (!convert || !scale || !format) return E_NOINTERFACE;
    const CapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
    // Unless both sizes are positive the picture keeps its own size.
    if (width > 0 && height > 0)
        gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, "pixel-aspect-ratio",
                            GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(format, "caps", caps.get(), nullptr);
    if (!gst_element_link_many(convert, scale, format, nullptr) ||
        !AddGhostPad(made->bin.get(), convert, "sink", "sink") || !AddGhostPad(made->bin.get(), format, "src", "src"))
        return E_FAIL;
    made->probed = PadRef::Adopt(gst_element_get_static_pad(format, "src"));
    // The probe holds the object's bare address, which stays the same when made is moved into
    // grabber. If AddFilter fails, the destructor of made takes the probe off again.
    made->probe = gst_pad_add_probe(made->probed.get(),
                                    GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                                    &SampleGrabber::OnData, made.get(), nullptr);
    const HRESULT hr = AddFilter(graph, made->bin.get(), name);
    if (FAILED(hr)) return hr;
    grabber = std::move(made);
    return S_OK;
}

SampleGrabber::~SampleGrabber() {
    if (probe) gst_pad_remove_probe(probed.get(), probe);
}

// Streaming thread: a reference to the buffer, no copy.
GstPadProbeReturn SampleGrabber::OnData(GstPad*, GstPadProbeInfo* probeInfo, gpointer data) {
    auto* self = static_cast<SampleGrabber*>(data);
    std::lock_guard lock(self->mutex);
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(probeInfo); buffer && (probeInfo->type & GST_PAD_PROBE_TYPE_BUFFER)) {
        self->latest = RefMini(buffer);
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(probeInfo); event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        // Caps travel ahead of the buffers they describe, so the layout is known before the first
        // frame arrives. Caps that cannot be read clear hasInfo, and both getters then refuse.
        self->hasInfo = gst_video_info_from_caps(&self->info, caps);
    }
    return GST_PAD_PROBE_OK;
}

// Called twice for a frame: a null buffer only asks for the size, the second call fills the
// buffer. The lock is free in between, so the second call copies whichever frame is newest by
// then.
HRESULT SampleGrabber::GetCurrentBuffer(int32_t& size, uint8_t* buffer) {
    std::lock_guard lock(mutex);
    if (!latest || !hasInfo) return VFW_E_WRONG_STATE;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    const int32_t bytes = BitmapBytes(width, height);
    if (!buffer) {
        size = bytes;
        return S_OK;
    }
    if (size < bytes) return E_OUTOFMEMORY;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, latest.get(), GST_MAP_READ)) return E_FAIL;
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const int rowBytes = bytes / height;
    // BGRx top-down into BGR bottom-up.
    for (int y = 0; y < height; ++y) {
        // With 240 rows, y = 0 reads source row 239 and y = 239 reads row 0. Source and output
        // rows may differ in length, so each side steps by its own.
        const uint8_t* in = pixels + static_cast<ptrdiff_t>(height - 1 - y) * stride;
        uint8_t* out = buffer + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
    }
    gst_video_frame_unmap(&frame);
    size = bytes;
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(BITMAPINFOHEADER& header) {
    std::lock_guard lock(mutex);
    if (!hasInfo) return VFW_E_NOT_CONNECTED;
    // The copy loop in GetCurrentBuffer steps four bytes a pixel and relies on this format.
    if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) return VFW_E_INVALIDMEDIATYPE;
    header = BITMAPINFOHEADER{};
    header.biWidth = GST_VIDEO_INFO_WIDTH(&info);
    header.biHeight = GST_VIDEO_INFO_HEIGHT(&info);
    header.biSizeImage = static_cast<uint32_t>(BitmapBytes(header.biWidth, header.biHeight));
    return S_OK;
}

}  // namespace kiroda
