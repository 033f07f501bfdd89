/*
 * Picks the format a live camera delivers and builds the elements that bring its pictures to
 * FrameWidth x FrameHeight. The capture format is settled first, because it fills the LiveFormat
 * that the decoder and scaler steps then read to decide whether to decode JPEG and what to crop.
 * The raw-picture check reads the caps back from the capture filter, so it too comes after that
 * step. Connecting the camera is separate and may replace the camera element the caller holds.
 */
#include "capture/CameraGraph.h"

#include "core/ITracedVideo.h"
#include "media/GraphUtils.h"
#include "platform/DebugOutput.h"

#include <chrono>
#include <thread>
#include <utility>

namespace kiroda {
namespace {

// Upper bounds for a view format, both inclusive: 1280 x 720 is accepted, while 1920 x 1080 is
// passed over even if it is the camera's only large format.
constexpr int LargestWidth = 1280;
constexpr int LargestHeight = 720;
constexpr int LeastRate = 25;

constexpr const char* Raw = "video/x-raw";
constexpr const char* Jpeg = "image/jpeg";

// The format as a structure of its own, its rate the one nearest 30 of those from 25
// up; null when it is not raw or JPEG video in system memory of a fixed size within
// bounds.
StructureRef ViewFormat(const GstCaps* caps, guint index) {
    const GstStructure* s = gst_caps_get_structure(caps, index);
    const GstCapsFeatures* features = gst_caps_get_features(caps, index);
    int width = 0;
    int height = 0;
    // A width or height given as a range or list fails gst_structure_get_int, so such a format is
    // rejected rather than fixed to a size.
    if (!(gst_structure_has_name(s, Raw) || gst_structure_has_name(s, Jpeg)) ||
        (features && !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY)) ||
        !gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) ||
        width < FrameWidth || height < FrameHeight || width > LargestWidth || height > LargestHeight)
        return nullptr;
    const StructureRef fast(gst_structure_new(gst_structure_get_name(s), "framerate", GST_TYPE_FRACTION_RANGE,
                                              LeastRate, 1, G_MAXINT, 1, nullptr));
    // The intersection is null when no offered rate reaches 25. A list of 15 and 30 leaves 30, a
    // fixed 60 stays 60, and a fixed 10 yields null.
    StructureRef format(gst_structure_intersect(s, fast.get()));
    if (format) gst_structure_fixate_field_nearest_fraction(format.get(), "framerate", 30, 1);
    return format;
}

// The largest of the camera's view formats at video rate, the first of equal sizes (a
// camera lists the one it prefers first), raw before JPEG of the same size: a webcam's
// larger raw modes often come at a few frames a second only, its JPEG ones at full
// rate. Null when it has none.
CapsRef LargestViewFormat(const GstCaps* all) {
    CapsRef best;
    int bestArea = 0;
    bool bestRaw = false;
    for (guint i = 0; i < gst_caps_get_size(all); ++i) {
        StructureRef format = ViewFormat(all, i);
        int width = 0;
        int height = 0;
        if (!format || !gst_structure_get_int(format.get(), "width", &width) ||
            !gst_structure_get_int(format.get(), "height", &height))
            continue;
        const bool raw = gst_structure_has_name(format.get(), Raw);
        // JPEG at 1280 x 720 (921600) beats raw at 640 x 480 (307200). At equal area only a raw
        // format displaces a JPEG one, so the earlier of two raw formats stays.
        if (width * height > bestArea || (width * height == bestArea && raw && !bestRaw)) {
            bestArea = width * height;
            bestRaw = raw;
            // The new caps take ownership of the structure, hence the release.
            best.reset(gst_caps_new_full(format.release(), nullptr));
        }
    }
    return best;
}

}  // namespace

// Needs caps with at least one structure. The first one decides: if its width is fixed and above
// FrameWidth, the largest view format is taken instead; otherwise the first is kept as it is.
CapsRef LiveCaptureCaps(const GstCaps* all, LiveFormat& live) {
    CapsRef chosen(gst_caps_copy_nth(all, 0));
    GstStructure* s = gst_caps_get_structure(chosen.get(), 0);
    int width = 0;
    live.downscaled = gst_structure_get_int(s, "width", &width) && width > FrameWidth;
    if (live.downscaled) {
        if (CapsRef largest = LargestViewFormat(all))
            chosen = std::move(largest);
        else
            gst_structure_set(s, "width", G_TYPE_INT, FrameWidth, "height", G_TYPE_INT, FrameHeight, nullptr);
    }
    // Fetched again because the move above may have freed the caps the old pointer belonged to.
    s = gst_caps_get_structure(chosen.get(), 0);
    if (!gst_structure_get_int(s, "width", &live.width) || !gst_structure_get_int(s, "height", &live.height))
        live = LiveFormat{};
    live.jpeg = live.downscaled && gst_structure_has_name(s, Jpeg);
    return chosen;
}

// Without device caps the filter stays unrestricted, live is left untouched and the result is
// still S_OK. A null live means the camera's first format is used unexamined.
HRESULT AddCaptureFormat(GstElement* graph, bool reportFailure, ElementRef& format, LiveFormat* live) {
    const HRESULT hr = AddFilterByClsid(graph, "capsfilter", "Capture Format", &format);
    if (FAILED(hr)) return hr;
    const CapsRef all = DeviceCaps(DeviceCategory::VideoInput);
    if (!all) {
        if (reportFailure) OutputDebugString(QStringLiteral("Get Format failed!"));
        return S_OK;
    }
    const CapsRef caps = live ? LiveCaptureCaps(all.get(), *live) : CapsRef(gst_caps_copy_nth(all.get(), 0));
    g_object_set(format.get(), "caps", caps.get(), nullptr);
    return S_OK;
}

// For a picture that is not JPEG this succeeds without touching decoder, so success alone does not
// mean there is an element to link.
HRESULT AddPictureDecoder(GstElement* graph, const LiveFormat& live, ElementRef& decoder) {
    if (!live.jpeg) return S_OK;
    return AddFilterByClsid(graph, "jpegdec", "Picture Decoder", &decoder);
}

// The three elements are always present; unless the picture is downscaled, the crop and size
// filter keep their defaults and impose nothing. The caller's scaler is set only once the bin has
// joined the graph.
HRESULT AddFrameScaler(GstElement* graph, const char* name, const LiveFormat& live, ElementRef& scaler) {
    if (!graph || !name) return E_POINTER;
    ElementRef bin = ElementRef::RefSink(gst_bin_new(nullptr));
    GstElement* crop = AddChild(bin.get(), "videocrop");
    GstElement* scale = AddChild(bin.get(), "videoscale");
    GstElement* size = AddChild(bin.get(), "capsfilter");
    if (!crop || !scale || !size) return E_NOINTERFACE;
    if (live.downscaled && live.width > 0 && live.height > 0) {
        const VideoRect part = WholePicture(live.width, live.height, {0, 0, FrameWidth, FrameHeight});
        // The crop takes margins, not a rectangle: a part 960 wide starting at 160 in a 1280 wide
        // picture gives left 160 and right 1280 - 160 - 960 = 160.
        g_object_set(crop, "left", part.left, "top", part.top, "right", live.width - part.left - part.width, "bottom",
                     live.height - part.top - part.height, nullptr);
        // Square pixels are fixed along with the size, so the scaler cannot meet the size by
        // negotiating a different pixel shape.
        const CapsRef caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, FrameWidth, "height", G_TYPE_INT,
                                               FrameHeight, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
        g_object_set(size, "caps", caps.get(), nullptr);
    }
    g_object_set(scale, "add-borders", FALSE, nullptr);
    if (FAILED(ConnectMatching({crop, scale, size}))) return E_FAIL;
    AddGhostPad(bin.get(), crop, "sink", "sink");
    AddGhostPad(bin.get(), size, "src", "src");
    const HRESULT hr = AddFilter(graph, bin.get(), name);
    if (SUCCEEDED(hr)) scaler = bin;
    return hr;
}

// Tests the chosen caps against what videoconvert accepts on its sink, without linking anything.
// Unset or ANY caps pass, since they rule nothing out; JPEG caps end in VFW_E_CANNOT_CONNECT.
HRESULT CheckPictureIsRaw(GstElement* captureFormat) {
    if (!captureFormat) return E_POINTER;
    GstCaps* held = nullptr;
    g_object_get(captureFormat, "caps", &held, nullptr);
    const CapsRef format(held);
    if (!format || gst_caps_is_any(format.get())) return S_OK;
    using FactoryRef = GstRef<GstElementFactory>;
    const FactoryRef converter = FactoryRef::Adopt(gst_element_factory_find("videoconvert"));
    if (!converter) return E_NOINTERFACE;
    for (const GList* l = gst_element_factory_get_static_pad_templates(converter.get()); l; l = l->next) {
        auto* templ = static_cast<GstStaticPadTemplate*>(l->data);
        if (templ->direction != GST_PAD_SINK) continue;
        const CapsRef taken(gst_static_pad_template_get_caps(templ));
        if (gst_caps_can_intersect(format.get(), taken.get())) return S_OK;
    }
    return VFW_E_CANNOT_CONNECT;
}

// Blocks the calling thread while it retries: up to 20 times, 50 ms apart, so about a second of
// waiting besides the attempts themselves. After the last failure the latest camera remains in the
// graph.
HRESULT ConnectCamera(GstElement* graph, ElementRef& camera, GstElement* dest, bool reportRetries, QWidget* parent) {
    HRESULT hr = ConnectFilters(graph, camera.get(), dest);
    for (int retry = 0; FAILED(hr) && retry < 20; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (reportRetries) OutputDebugString(QStringLiteral("connect fail"));
        // A live source left unlinked in a pipeline stops it with an error, so the
        // camera that would not connect goes.
        if (camera) gst_bin_remove(GST_BIN(graph), camera.get());
        camera.Reset();
        const HRESULT found = FindDeviceFilter(graph, DeviceCategory::VideoInput, camera, parent);
        // Anything but S_OK ends the retries, including other success codes, so callers should
        // compare with S_OK rather than test for failure alone.
        if (found != S_OK) return found;
        hr = ConnectFilters(graph, camera.get(), dest);
    }
    return hr;
}

}  // namespace kiroda
