/*
 * Builds the list of raw video formats a fake camera offers and registers the test plugin with
 * GStreamer. Loading the plugin runs plugin_init, which registers a source element, a device
 * provider and the stalling decoder. The caps builder stands apart from that and keeps no state
 * between calls.
 */
#include "fakecamera.h"

#include <array>
#include <utility>

// GST_PLUGIN_DEFINE below expands PACKAGE as the source package name, so it must be defined before
// that point.
#define PACKAGE "kiroda"

namespace kirodafake {

// The caller owns the returned caps and must unref them. Order matters, since earlier structures
// are preferred: 640x480 yields ten, its own size first, then 352x288 down to 160x120, each in
// both formats.
GstCaps *cameraCaps(int width, int height)
{
    static constexpr std::array<std::pair<int, int>, 8> kStandardSizes{{
        {1920, 1080}, {1280, 720}, {800, 600}, {640, 480},
        {352, 288}, {320, 240}, {176, 144}, {160, 120},
    }};
    // I420 first: the format most encoders take without converting.
    static constexpr std::array<const char *, 2> kFormats{"I420", "YUY2"};

    GstCaps *caps = gst_caps_new_empty();
    auto addSize = [caps](int w, int h) {
        for (const char *format : kFormats) {
            // The caps take ownership of the structure, so it is not freed here.
            gst_caps_append_structure(
                caps, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format, "width",
                                        G_TYPE_INT, w, "height", G_TYPE_INT, h, "framerate",
                                        GST_TYPE_FRACTION, kFps, 1, "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr));
        }
    };
    addSize(width, height);
    for (auto [w, h] : kStandardSizes) {
        // Both dimensions must fit, and the requested size, already added, is not repeated.
        if (w <= width && h <= height && !(w == width && h == height))
            addSize(w, h);
    }
    return caps;
}

} // namespace kirodafake

// The first registration to fail skips the rest and returns FALSE, which makes the plugin fail to
// load.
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
