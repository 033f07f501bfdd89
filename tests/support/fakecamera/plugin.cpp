/*
 * Builds the capabilities a fake camera offers and registers a GStreamer plugin with the camera's
 * source element, its device provider and a stalling decoder. A format set, chosen by name,
 * decides whether cameraCaps returns a fixed list of modes or one scaled to a maximum size. Either
 * way each mode becomes one caps structure, in order of preference.
 */
#include "fakecamera.h"

#include <array>
#include <cstring>
#include <utility>

#define PACKAGE "kiroda"

namespace kirodafake {

// Null and empty names give Raw silently; any other unknown name, "UVC" included since case
// counts, gives Raw with a warning.
Formats formatsNamed(const char *name)
{
    if (name && std::strcmp(name, "uvc") == 0)
        return Formats::Uvc;
    if (name && *name)
        g_warning(
            "kirodafake: KIRODA_FAKE_CAMERA_FORMATS=\"%s\" is not \"uvc\", offering raw formats",
            name);
    return Formats::Raw;
}

// A null format leaves the field out, as JPEG has no raw pixel layout. The caps that the structure
// is appended to take ownership of it.
static GstStructure *mode(const char *name, const char *format, int width, int height, int fps)
{
    GstStructure *s = gst_structure_new(name, "width", G_TYPE_INT, width, "height", G_TYPE_INT,
                                        height, "framerate", GST_TYPE_FRACTION, fps, 1,
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (format)
        gst_structure_set(s, "format", G_TYPE_STRING, format, nullptr);
    return s;
}

// The caller owns the returned caps. Uvc ignores width and height.
GstCaps *cameraCaps(int width, int height, Formats formats)
{
    if (formats == Formats::Uvc) {
        GstCaps *caps = gst_caps_new_empty();
        gst_caps_append_structure(caps, mode("video/x-raw", "YUY2", 640, 480, kFps));
        gst_caps_append_structure(caps, mode("video/x-raw", "YUY2", kUvcWidth, kUvcHeight, 10));
        gst_caps_append_structure(caps, mode("image/jpeg", nullptr, kUvcWidth, kUvcHeight, kFps));
        return caps;
    }
    static constexpr std::array<std::pair<int, int>, 8> kStandardSizes {{
        {1920, 1080},
        {1280, 720},
        {800, 600},
        {640, 480},
        {352, 288},
        {320, 240},
        {176, 144},
        {160, 120},
    }};
    // I420 first: the format most encoders take without converting.
    static constexpr std::array<const char *, 2> kFormats {"I420", "YUY2"};

    GstCaps *caps = gst_caps_new_empty();
    auto addSize = [caps](int w, int h) {
        for (const char *format : kFormats)
            gst_caps_append_structure(caps, mode("video/x-raw", format, w, h, kFps));
    };
    addSize(width, height);
    for (auto [w, h] : kStandardSizes) {
        // Both sides must fit, and the size added above is not repeated: 1280x720 skips 1920x1080
        // and itself, leaving seven sizes and 14 structures.
        if (w <= width && h <= height && !(w == width && h == height))
            addSize(w, h);
    }
    return caps;
}

} // namespace kirodafake

// The first registration to fail ends the chain, and the FALSE makes the plugin fail to load.
static gboolean plugin_init(GstPlugin *plugin)
{
    // The element has no rank so that autovideosrc and autoplugging never
    // pick it up; it is reached only through the device.
    return gst_element_register(plugin, "kirodafakesrc", GST_RANK_NONE, KIRODA_TYPE_FAKE_SRC)
           && gst_device_provider_register(plugin, "kirodafakeprovider", GST_RANK_PRIMARY,
                                           KIRODA_TYPE_FAKE_PROVIDER)
           && kirodafake::registerStallDecoder(plugin);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kirodafake,
                  "Fake camera for Kiroda's tests", plugin_init, "1.0", GST_LICENSE_UNKNOWN,
                  "Kiroda", "https://kiroda.invalid/")
