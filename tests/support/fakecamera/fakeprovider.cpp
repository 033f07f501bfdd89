// The provider reads the environment on every probe, so a test can change
// KIRODA_FAKE_CAMERA between probes of the same (cached) provider:
//   KIRODA_FAKE_CAMERA       unset/empty: no camera; "pattern:NICK": a
//                            videotestsrc pattern; otherwise an image or
//                            video file path.
//   KIRODA_FAKE_CAMERA_SIZE  "WxH", the camera's default size (640x480).
//   KIRODA_FAKE_CAMERA_FORMATS  "uvc": a common USB webcam's format list,
//                            JPEG among them (see cameraCaps); the size is
//                            then the list's own.
#include "fakecamera.h"

#include <cstdio>

GST_DEBUG_CATEGORY_STATIC(kiroda_fake_provider_debug);
#define GST_CAT_DEFAULT kiroda_fake_provider_debug

// Holds the settings as they were when the probe ran, so an environment change made later affects
// the next probe's device and not this one.
struct _KirodaFakeDevice {
    GstDevice parent;
    // Owned copy, freed in finalize.
    gchar *source;
    int width;
    int height;
    gboolean uvc;
};

G_DEFINE_TYPE(KirodaFakeDevice, kiroda_fake_device, GST_TYPE_DEVICE)

static GstElement *kiroda_fake_device_create_element(GstDevice *device, const gchar *name)
{
    auto *self = KIRODA_FAKE_DEVICE(device);
    // These are construct properties of the source: they are set before its constructed handler
    // runs, so the chain is built once, with all four values in place.
    return GST_ELEMENT(g_object_new(KIRODA_TYPE_FAKE_SRC, "name", name, "source", self->source,
                                    "width", self->width, "height", self->height, "uvc", self->uvc,
                                    nullptr));
}

static void kiroda_fake_device_finalize(GObject *object)
{
    g_free(KIRODA_FAKE_DEVICE(object)->source);
    // Chain up last, since the parent's finalize ends the life of the instance.
    G_OBJECT_CLASS(kiroda_fake_device_parent_class)->finalize(object);
}

static void kiroda_fake_device_class_init(KirodaFakeDeviceClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = kiroda_fake_device_finalize;
    GST_DEVICE_CLASS(klass)->create_element = kiroda_fake_device_create_element;
}

static void kiroda_fake_device_init(KirodaFakeDevice *) { }

struct _KirodaFakeProvider {
    GstDeviceProvider parent;
};

G_DEFINE_TYPE(KirodaFakeProvider, kiroda_fake_provider, GST_TYPE_DEVICE_PROVIDER)

static bool parse_size(const char *text, int *width, int *height)
{
    int w = 0;
    int h = 0;
    char rest = 0;
    // The trailing %c catches leftover text: "640x480" converts two fields and passes, "640x480p"
    // converts three and is refused. The limits match the ranges of the source's width and height
    // properties. The outputs are written only on success, so the caller's defaults survive a bad
    // string.
    if (std::sscanf(text, "%dx%d%c", &w, &h, &rest) != 2 || w < 16 || h < 16 || w > 7680
        || h > 4320)
        return false;
    *width = w;
    *height = h;
    return true;
}

static GList *kiroda_fake_provider_probe(GstDeviceProvider *)
{
    const char *source = g_getenv("KIRODA_FAKE_CAMERA");
    // A null list means no devices, which is how an unplugged camera looks to the caller.
    if (!source || !*source)
        return nullptr;

    int width = kirodafake::kDefaultWidth;
    int height = kirodafake::kDefaultHeight;
    const char *size = g_getenv("KIRODA_FAKE_CAMERA_SIZE");
    // After a failed parse width and height still hold the defaults, so the warning prints the
    // size really used.
    if (size && *size && !parse_size(size, &width, &height))
        g_warning("kirodafake: KIRODA_FAKE_CAMERA_SIZE=\"%s\" is not WIDTHxHEIGHT, using %dx%d",
                  size, width, height);

    const kirodafake::Formats formats
        = kirodafake::formatsNamed(g_getenv("KIRODA_FAKE_CAMERA_FORMATS"));
    // Replaces even a valid KIRODA_FAKE_CAMERA_SIZE, and has to come before the caps are built
    // from the size.
    if (formats == kirodafake::Formats::Uvc) {
        width = kirodafake::kUvcWidth;
        height = kirodafake::kUvcHeight;
    }
    GstCaps *caps = kirodafake::cameraCaps(width, height, formats);
    GstStructure *props = gst_structure_new(
        "kirodafake-proplist", "device.api", G_TYPE_STRING, "kirodafake", "device.path",
        G_TYPE_STRING, "kirodafake:0", "kirodafake.source", G_TYPE_STRING, source, nullptr);
    auto *device = KIRODA_FAKE_DEVICE(
        g_object_new(KIRODA_TYPE_FAKE_DEVICE, "display-name", "Kiroda Test Camera", "device-class",
                     "Video/Source", "caps", caps, "properties", props, nullptr));
    // The device holds its own reference to the caps and its own copy of the structure, so the
    // local ones are released.
    gst_caps_unref(caps);
    gst_structure_free(props);
    // Copied because the string from g_getenv may not outlive a later change of the environment.
    device->source = g_strdup(source);
    device->width = width;
    device->height = height;
    device->uvc = formats == kirodafake::Formats::Uvc;
    GST_INFO("announcing camera \"%s\" at %dx%d", source, width, height);
    // The provider takes the floating reference.
    return g_list_append(nullptr, device);
}

static void kiroda_fake_provider_class_init(KirodaFakeProviderClass *klass)
{
    GST_DEBUG_CATEGORY_INIT(kiroda_fake_provider_debug, "kirodafakeprovider", 0,
                            "Kiroda fake camera provider");
    auto *provider_class = GST_DEVICE_PROVIDER_CLASS(klass);
    // With no start method there is no monitoring: a changed environment shows up only when
    // someone probes again.
    provider_class->probe = kiroda_fake_provider_probe;
    gst_device_provider_class_set_static_metadata(
        provider_class, "Kiroda test camera", "Source/Video",
        "Announces the fake camera of Kiroda's tests", "Kiroda developers");
}

static void kiroda_fake_provider_init(KirodaFakeProvider *) { }
