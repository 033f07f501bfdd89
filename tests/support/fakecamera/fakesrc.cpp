// Live source bin behind the fake camera. Its "source" property picks what it
// shows:
//   pattern:NICK   videotestsrc is-live=true at the default size
//   image file     decoded once, repeated live by imagefreeze
//   video file     decoded in a pipeline of its own that runs in real time
//                  and loops; frames are handed to a live appsrc, which
//                  stamps them with the outer pipeline's running time
// Each ends in videoconvert ! videoscale ! videobalance ! capsfilter(camera
// caps), so downstream may pick any advertised mode and gets the default one
// if it does not choose. A camera of the uvc list also passes videorate, for
// the rate of the mode taken, and when downstream takes its JPEG mode (as
// its caps say when the camera starts) jpegenc.
//
// Brightness, contrast, saturation and hue are offered through
// GstColorBalance. Like a webcam's, they belong to the camera, not to one
// element: every element of the camera shows them, also one that was set up
// only to change them. While no camera is announced (KIRODA_FAKE_CAMERA
// unset or empty) the camera is unplugged and takes no new value.
#include "fakecamera.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/video/colorbalance.h>

#include <array>
#include <cstring>
#include <mutex>

// Wraps one source chain in a bin whose ghost pad stays while the chain behind it is replaced.
// Setting a property marks the chain as outdated; it is rebuilt at once in the NULL state,
// otherwise on the next start from NULL. build_chain records a failure, and the change to READY
// reports it. For a video, a second pipeline follows the element's state changes, and its appsink
// callback pushes frames into the chain's appsrc. Colour settings sit in one process-wide Camera
// under a mutex; elements register there in init and leave in dispose.
GST_DEBUG_CATEGORY_STATIC(kiroda_fake_src_debug);
#define GST_CAT_DEFAULT kiroda_fake_src_debug

namespace {

enum Prop { PROP_0, PROP_SOURCE, PROP_WIDTH, PROP_HEIGHT, PROP_UVC };

enum class Mode { Pattern, Image, Video };

constexpr const char *kPatternPrefix = "pattern:";

} // namespace

namespace kirodafake {

struct BalanceChannel {
    const char *label;
    const char *property; // of videobalance
    double neutral; // the property's value at 0
};
constexpr std::array<BalanceChannel, 4> kBalanceChannels {{
    {"BRIGHTNESS", "brightness", 0.0},
    {"CONTRAST", "contrast", 1.0},
    {"SATURATION", "saturation", 1.0},
    {"HUE", "hue", 0.0},
}};
// Every channel runs from -100 to 100 and is neutral at 0, the middle.
constexpr int kBalanceMin = -100;
constexpr int kBalanceMax = 100;

} // namespace kirodafake

struct _KirodaFakeSrc {
    GstBin parent;

    GstPad *srcpad; // ghost pad, targets the current chain
    gchar *source;
    int width;
    int height;
    bool uvc; // offers the uvc format list
    bool jpeg; // the chain encodes JPEG
    // False while the construct properties arrive, which keeps set_property from building a chain
    // for each of them.
    bool constructed;
    bool dirty; // properties changed since the chain was built

    GstElement *chain; // child bin with the source chain
    GstElement *balance; // videobalance inside chain, borrowed; under the camera's lock
    GList *channels; // GstColorBalanceChannel, one per kBalanceChannels entry
    // Owned. While it is set, the change from NULL to READY fails with this text.
    gchar *config_error; // why the configuration cannot play, or null

    // Video files only.
    Mode mode;
    // Set in Video mode, null in the others. The decoder's callback pushes into it, so the decoder
    // has to stop before the chain goes.
    GstElement *appsrc; // inside chain, borrowed
    // Exists from the change to PAUSED until the change back to READY; null at other times and for
    // patterns and images.
    GstElement *decoder; // pipeline of its own
    GstCaps *last_caps; // only touched from the decoder's streaming thread
};

static void kiroda_fake_src_color_balance_init(GstColorBalanceInterface *iface);

G_DEFINE_TYPE_WITH_CODE(KirodaFakeSrc, kiroda_fake_src, GST_TYPE_BIN,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_COLOR_BALANCE,
                                              kiroda_fake_src_color_balance_init))

// --- the camera's colour balance -------------------------------------------

namespace kirodafake {

// The settings of the one camera and the elements that show it.
struct Camera {
    std::mutex lock;
    std::array<int, kBalanceChannels.size()> balance {};
    GList *elements = nullptr; // KirodaFakeSrc, not referenced
};

Camera &camera()
{
    static Camera *instance = new Camera; // lives as long as the plugin
    return *instance;
}

static void apply_balance(GstElement *balance,
                          const std::array<int, kBalanceChannels.size()> &values)
{
    for (size_t i = 0; i < kBalanceChannels.size(); ++i)
        g_object_set(balance, kBalanceChannels[i].property,
                     kBalanceChannels[i].neutral + values[i] / 100.0, nullptr);
}

static int channel_index(KirodaFakeSrc *self, GstColorBalanceChannel *channel)
{
    // A channel object that belongs to another element is not in this list; g_list_index then
    // gives -1, which passes through as "unknown". Callers must check for it before indexing.
    const int index = g_list_index(self->channels, channel);
    return index < static_cast<int>(kBalanceChannels.size()) ? index : -1;
}

// Reads the environment on every call, so a test can unplug the camera while elements still exist.
// Reading a value does not ask this; setting one does.
static bool plugged_in()
{
    const char *source = g_getenv("KIRODA_FAKE_CAMERA");
    return source && *source;
}

} // namespace kirodafake

static const GList *kiroda_fake_src_list_channels(GstColorBalance *balance)
{
    return KIRODA_FAKE_SRC(balance)->channels;
}

static void kiroda_fake_src_set_value(GstColorBalance *balance, GstColorBalanceChannel *channel,
                                      gint value)
{
    auto *self = KIRODA_FAKE_SRC(balance);
    const int index = kirodafake::channel_index(self, channel);
    if (index < 0 || !kirodafake::plugged_in())
        return;
    // Out-of-range requests are clamped, not refused: 150 becomes 100. If the camera already
    // stands at 100, the call then ends below without a signal.
    value = CLAMP(value, kirodafake::kBalanceMin, kirodafake::kBalanceMax);
    kirodafake::Camera &camera = kirodafake::camera();
    {
        std::lock_guard<std::mutex> hold(camera.lock);
        if (camera.balance[index] == value)
            return;
        camera.balance[index] = value;
        // The new setting goes to every registered element that has a chain, not just the one that
        // was asked. Elements without a chain are skipped and pick up the settings in
        // set_shown_balance when theirs is built.
        for (GList *l = camera.elements; l; l = l->next) {
            if (GstElement *shown = KIRODA_FAKE_SRC(l->data)->balance)
                kirodafake::apply_balance(shown, camera.balance);
        }
    }
    // Emitted after the lock is released, because a handler may well call get_value, which takes
    // the same non-recursive mutex and would deadlock. The signal carries the clamped value.
    gst_color_balance_value_changed(balance, channel, value);
}

static gint kiroda_fake_src_get_value(GstColorBalance *balance, GstColorBalanceChannel *channel)
{
    const int index = kirodafake::channel_index(KIRODA_FAKE_SRC(balance), channel);
    if (index < 0)
        return 0;
    kirodafake::Camera &camera = kirodafake::camera();
    std::lock_guard<std::mutex> hold(camera.lock);
    return camera.balance[index];
}

static GstColorBalanceType kiroda_fake_src_get_balance_type(GstColorBalance *)
{
    return GST_COLOR_BALANCE_HARDWARE;
}

static void kiroda_fake_src_color_balance_init(GstColorBalanceInterface *iface)
{
    iface->list_channels = kiroda_fake_src_list_channels;
    iface->set_value = kiroda_fake_src_set_value;
    iface->get_value = kiroda_fake_src_get_value;
    iface->get_balance_type = kiroda_fake_src_get_balance_type;
}

// Publishes the videobalance that set_value may reach, or withdraws it with null. Storing the
// pointer and applying the current settings happen under one lock, so a change made by another
// element at the same moment cannot fall between the two and be missed.
static void set_shown_balance(KirodaFakeSrc *self, GstElement *balance)
{
    kirodafake::Camera &camera = kirodafake::camera();
    std::lock_guard<std::mutex> hold(camera.lock);
    self->balance = balance;
    if (balance)
        kirodafake::apply_balance(balance, camera.balance);
}

// --- the source chain --------------------------------------------------------

static GstStaticPadTemplate src_template
    = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// Takes ownership of the message, so callers pass a freshly allocated string. It replaces any
// earlier error.
static void set_config_error(KirodaFakeSrc *self, gchar *message)
{
    g_free(self->config_error);
    self->config_error = message;
    GST_WARNING_OBJECT(self, "%s", message);
}

// Removes the current chain, if there is one. The decoder is not touched here: build_chain runs
// while the element is in NULL, when stop_decoder has already ended it.
static void teardown_chain(KirodaFakeSrc *self)
{
    if (!self->chain)
        return;
    gst_ghost_pad_set_target(GST_GHOST_PAD(self->srcpad), nullptr);
    // Withdrawn before the chain is released; otherwise set_value on another element could write
    // to a freed videobalance.
    set_shown_balance(self, nullptr);
    // An element has to be in NULL before its last reference goes. The removal below drops the
    // bin's reference, so the borrowed pointers are cleared right after it.
    gst_element_set_state(self->chain, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(self), self->chain);
    self->chain = nullptr;
    self->appsrc = nullptr;
}

// Reads the start of the file to tell still images from videos.
static bool is_image_file(const char *path, GError **error)
{
    // A file that cannot be opened returns false with the error set. A readable file that is no
    // image also returns false but leaves the error null, so the caller must look at the error
    // first.
    GMappedFile *file = g_mapped_file_new(path, FALSE, error);
    if (!file)
        return false;
    // At most the first 65536 bytes are examined: a 3000-byte file is looked at whole, a 10 MB one
    // only at its start. An empty file skips detection and counts as a video, as does content of
    // unknown type.
    gsize size = MIN(g_mapped_file_get_length(file), static_cast<gsize>(64 * 1024));
    bool image = false;
    if (size > 0) {
        GstCaps *caps = gst_type_find_helper_for_data(
            nullptr, reinterpret_cast<const guint8 *>(g_mapped_file_get_contents(file)), size,
            nullptr);
        if (caps) {
            image = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)),
                                     "image/");
            gst_caps_unref(caps);
        }
    }
    g_mapped_file_unref(file);
    return image;
}

static bool set_pattern(KirodaFakeSrc *self, GstElement *testsrc, const char *nick)
{
    // The nick is looked up in the enum of the element's own property, so whatever patterns the
    // installed videotestsrc knows are accepted without a list here. An unknown nick records an
    // error and makes build_chain discard the chain.
    GParamSpec *pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(testsrc), "pattern");
    GEnumValue *value
        = pspec ? g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(pspec)->enum_class, nick) : nullptr;
    if (!value) {
        set_config_error(self, g_strdup_printf("unknown videotestsrc pattern \"%s\"", nick));
        return false;
    }
    g_object_set(testsrc, "pattern", value->value, nullptr);
    return true;
}

// Runs for each pad decodebin adds. The first pad that links wins and later ones are ignored. When
// decodebin restarts, its old pad is gone and the sink is free again, so the new pad is linked the
// same way.
static void link_decoded_image(GstElement *, GstPad *pad, gpointer user_data)
{
    GstPad *sink = gst_element_get_static_pad(GST_ELEMENT(user_data), "sink");
    if (!gst_pad_is_linked(sink)) {
        GstPadLinkReturn ret = gst_pad_link(pad, sink);
        if (ret != GST_PAD_LINK_OK)
            GST_WARNING_OBJECT(pad, "cannot link the decoded image: %s",
                               gst_pad_link_get_name(ret));
    }
    gst_object_unref(sink);
}

static GstCaps *offered_caps(KirodaFakeSrc *self)
{
    return kirodafake::cameraCaps(self->width, self->height,
                                  self->uvc ? kirodafake::Formats::Uvc : kirodafake::Formats::Raw);
}

// The raw pictures the JPEG modes of caps are encoded from: full range, as a
// webcam's JPEG pictures are.
static GstCaps *raw_pictures_of_jpeg(const GstCaps *caps)
{
    GstCaps *raw = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure *s = gst_caps_get_structure(caps, i);
        if (!gst_structure_has_name(s, "image/jpeg"))
            continue;
        GstStructure *picture = gst_structure_copy(s);
        gst_structure_set_name(picture, "video/x-raw");
        gst_structure_set(picture, "colorimetry", G_TYPE_STRING, "1:4:0:0", nullptr);
        gst_caps_append_structure(raw, picture);
    }
    return raw;
}

// The chain built holds either the raw modes or the JPEG ones, but the camera
// offers all of them, whichever it holds, as a webcam does.
static GstPadProbeReturn answer_caps(GstPad *, GstPadProbeInfo *info, gpointer user_data)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    auto *self = KIRODA_FAKE_SRC(user_data);
    if (!self->uvc)
        return GST_PAD_PROBE_OK;
    GstCaps *filter = nullptr;
    gst_query_parse_caps(query, &filter);
    GstCaps *offered = offered_caps(self);
    if (filter) {
        GstCaps *both = gst_caps_intersect_full(filter, offered, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(offered);
        offered = both;
    }
    gst_query_set_caps_result(query, offered);
    gst_caps_unref(offered);
    return GST_PAD_PROBE_HANDLED;
}

// Whether what the camera is linked to takes its JPEG pictures first.
static bool downstream_takes_jpeg(KirodaFakeSrc *self)
{
    if (!self->uvc)
        return false;
    GstCaps *offered = offered_caps(self);
    GstCaps *taken = gst_pad_peer_query_caps(self->srcpad, offered);
    gst_caps_unref(offered);
    const bool jpeg = taken && !gst_caps_is_empty(taken) && !gst_caps_is_any(taken)
                      && gst_structure_has_name(gst_caps_get_structure(taken, 0), "image/jpeg");
    if (taken)
        gst_caps_unref(taken);
    return jpeg;
}

static void build_chain(KirodaFakeSrc *self)
{
    teardown_chain(self);
    g_clear_pointer(&self->config_error, g_free);
    self->dirty = false;

    const char *source = self->source ? self->source : "";
    const char *description = nullptr;
    if (g_str_has_prefix(source, kPatternPrefix)) {
        self->mode = Mode::Pattern;
        description = "videotestsrc name=input is-live=true ! capsfilter name=native"
                      " ! videoconvert ! videoscale ! videobalance name=balance";
    } else if (!*source) {
        set_config_error(self, g_strdup("no source set"));
        return;
    } else {
        GError *error = nullptr;
        bool image = is_image_file(source, &error);
        if (error) {
            set_config_error(self,
                             g_strdup_printf("cannot read \"%s\": %s", source, error->message));
            g_error_free(error);
            return;
        }
        if (image) {
            self->mode = Mode::Image;
            // decodebin is linked by hand: it makes new pads each time it
            // starts, and gst_parse's delayed link only serves the first.
            description = "filesrc name=input ! decodebin name=decode"
                          " imagefreeze name=freeze is-live=true"
                          " ! videoconvert ! videoscale ! videobalance name=balance";
        } else {
            self->mode = Mode::Video;
            description = "appsrc name=input is-live=true format=time do-timestamp=true"
                          " max-buffers=2 leaky-type=downstream"
                          " ! videoconvert ! videoscale ! videobalance name=balance";
        }
    }

    const char *tail = !self->uvc ? " ! capsfilter name=out"
                       : self->jpeg
                           ? " ! videorate ! capsfilter name=raw ! jpegenc ! capsfilter name=out"
                           : " ! videorate ! capsfilter name=out";
    gchar *whole = g_strconcat(description, tail, nullptr);
    GError *error = nullptr;
    // No automatic ghosting: it would also ghost imagefreeze's sink pad,
    // which waits for decodebin's pad.
    GstElement *chain = gst_parse_bin_from_description_full(whole, FALSE, nullptr,
                                                            GST_PARSE_FLAG_FATAL_ERRORS, &error);
    g_free(whole);
    if (!chain) {
        set_config_error(self, g_strdup_printf("cannot build the source chain: %s",
                                               error ? error->message : "unknown error"));
        g_clear_error(&error);
        return;
    }

    GstElement *input = gst_bin_get_by_name(GST_BIN(chain), "input");
    GstElement *out = gst_bin_get_by_name(GST_BIN(chain), "out");
    GstCaps *caps = offered_caps(self);
    g_object_set(out, "caps", caps, nullptr);
    if (self->jpeg) {
        GstElement *raw = gst_bin_get_by_name(GST_BIN(chain), "raw");
        GstCaps *pictures = raw_pictures_of_jpeg(caps);
        g_object_set(raw, "caps", pictures, nullptr);
        gst_caps_unref(pictures);
        gst_object_unref(raw);
    }
    gst_caps_unref(caps);
    bool ok = true;
    switch (self->mode) {
    case Mode::Pattern: {
        ok = set_pattern(self, input, source + std::strlen(kPatternPrefix));
        // The pattern is drawn at the default size and scaled for the
        // smaller modes, like a sensor read out at its native size.
        GstElement *native = gst_bin_get_by_name(GST_BIN(chain), "native");
        GstCaps *native_caps = gst_caps_new_simple(
            "video/x-raw", "width", G_TYPE_INT, self->width, "height", G_TYPE_INT, self->height,
            "framerate", GST_TYPE_FRACTION, kirodafake::kFps, 1, "pixel-aspect-ratio",
            GST_TYPE_FRACTION, 1, 1, nullptr);
        // The test source labels its pictures with whatever range it is asked
        // for but draws them in the limited one: JPEG pictures need converting.
        if (self->uvc)
            gst_caps_set_simple(native_caps, "colorimetry", G_TYPE_STRING, "bt601", nullptr);
        g_object_set(native, "caps", native_caps, nullptr);
        gst_caps_unref(native_caps);
        gst_object_unref(native);
        break;
    }
    case Mode::Image: {
        g_object_set(input, "location", source, nullptr);
        GstElement *decode = gst_bin_get_by_name(GST_BIN(chain), "decode");
        GstElement *freeze = gst_bin_get_by_name(GST_BIN(chain), "freeze");
        // The chain holds both elements for as long as the handler can run.
        g_signal_connect(decode, "pad-added", G_CALLBACK(link_decoded_image), freeze);
        gst_object_unref(decode);
        gst_object_unref(freeze);
        break;
    }
    case Mode::Video:
        self->appsrc = input; // owned by the chain, which lives as long as we use it
        break;
    }
    GstPad *out_src = gst_element_get_static_pad(out, "src");
    gst_element_add_pad(chain, gst_ghost_pad_new("src", out_src));
    gst_object_unref(out_src);
    gst_object_unref(input);
    gst_object_unref(out);
    if (!ok) {
        gst_object_unref(gst_object_ref_sink(chain));
        self->appsrc = nullptr;
        return;
    }

    gst_bin_add(GST_BIN(self), chain);
    self->chain = chain;
    GstElement *balance = gst_bin_get_by_name(GST_BIN(chain), "balance");
    set_shown_balance(self, balance); // the chain keeps it alive
    gst_object_unref(balance);
    GstPad *chain_src = gst_element_get_static_pad(chain, "src");
    gst_ghost_pad_set_target(GST_GHOST_PAD(self->srcpad), chain_src);
    gst_object_unref(chain_src);
}

// --- video files --------------------------------------------------------

static GstFlowReturn on_decoded_sample(GstAppSink *sink, gpointer user_data)
{
    // Called on the decoder's streaming thread for each frame that is due. appsink runs with
    // sync=true, so the calls come at the pace of the video.
    auto *self = KIRODA_FAKE_SRC(user_data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstCaps *caps = gst_sample_get_caps(sample);
    // Caps are compared by content and passed on only when they differ, normally with the first
    // frame and after a change of format, not with every frame.
    if (caps && (!self->last_caps || !gst_caps_is_equal(caps, self->last_caps))) {
        gst_caps_replace(&self->last_caps, caps);
        gst_app_src_set_caps(GST_APP_SRC(self->appsrc), caps);
    }
    // The file's own timestamps mean nothing to the outer pipeline: drop
    // them so appsrc stamps the frame with the running time it arrives at.
    GstBuffer *buffer = gst_buffer_copy(gst_sample_get_buffer(sample));
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    gst_sample_unref(sample);
    // Takes over the buffer, so it is not released here.
    GstFlowReturn ret = gst_app_src_push_buffer(GST_APP_SRC(self->appsrc), buffer);
    // appsrc says FLUSHING while the outer pipeline is paused; keep decoding.
    return ret == GST_FLOW_FLUSHING ? GST_FLOW_OK : ret;
}

static void rewind_decoder(GstElement *decoder, gpointer)
{
    if (!gst_element_seek_simple(
            decoder, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0))
        GST_WARNING_OBJECT(decoder, "cannot seek back to the start of the video");
}

// Called on whichever thread posts the message, often a streaming thread, so it must not block or
// change the decoder's state directly.
static GstBusSyncReply on_decoder_message(GstBus *, GstMessage *message, gpointer user_data)
{
    auto *self = KIRODA_FAKE_SRC(user_data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // Loop. Seeking from a streaming thread would deadlock.
        gst_element_call_async(GST_ELEMENT(GST_MESSAGE_SRC(message)), rewind_decoder, nullptr,
                               nullptr);
        break;
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        // Reposted in this element's name, so an application watching the outer pipeline sees the
        // camera fail. Nobody else reads the decoder's bus.
        gst_element_post_message(GST_ELEMENT(self),
                                 gst_message_new_error(GST_OBJECT(self), error, debug));
        g_error_free(error);
        g_free(debug);
        break;
    }
    default:
        break;
    }
    // Dropped since nothing pops this bus; the messages would pile up for as long as the video
    // loops.
    return GST_BUS_DROP;
}

static bool start_decoder(KirodaFakeSrc *self)
{
    GError *error = nullptr;
    GstElement *decoder = gst_parse_launch_full(
        "filesrc name=file ! decodebin caps=video/x-raw expose-all-streams=false"
        " ! videoconvert ! videorate ! capsfilter name=rate ! appsink name=sink sync=true"
        " max-buffers=2",
        nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!decoder) {
        GST_ELEMENT_ERROR(self, CORE, MISSING_PLUGIN, ("Cannot decode video files"),
                          ("%s", error ? error->message : "unknown error"));
        g_clear_error(&error);
        return false;
    }
    GstElement *file = gst_bin_get_by_name(GST_BIN(decoder), "file");
    g_object_set(file, "location", self->source, nullptr);
    gst_object_unref(file);
    GstElement *rate = gst_bin_get_by_name(GST_BIN(decoder), "rate");
    GstCaps *rate_caps = gst_caps_new_simple("video/x-raw", "framerate", GST_TYPE_FRACTION,
                                             kirodafake::kFps, 1, nullptr);
    g_object_set(rate, "caps", rate_caps, nullptr);
    gst_caps_unref(rate_caps);
    gst_object_unref(rate);

    GstElement *sink = gst_bin_get_by_name(GST_BIN(decoder), "sink");
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = on_decoded_sample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, self, nullptr);
    gst_object_unref(sink);

    GstBus *bus = gst_element_get_bus(decoder);
    gst_bus_set_sync_handler(bus, on_decoder_message, self, nullptr);
    gst_object_unref(bus);

    self->decoder = decoder;
    return gst_element_set_state(decoder, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

static void stop_decoder(KirodaFakeSrc *self)
{
    if (!self->decoder)
        return;
    // Going to NULL ends the streaming threads, so on_decoded_sample can no longer run. That is
    // what allows last_caps, otherwise private to that thread, to be cleared below.
    gst_element_set_state(self->decoder, GST_STATE_NULL);
    // A pending rewind may still hold the pipeline; it must not reach us.
    GstBus *bus = gst_element_get_bus(self->decoder);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_clear_object(&self->decoder);
    // Forgetting the caps makes the next start announce them to appsrc again, even for the same
    // file.
    gst_clear_caps(&self->last_caps);
}

// --- GstElement / GObject -------------------------------------------------

static GstStateChangeReturn kiroda_fake_src_change_state(GstElement *element,
                                                         GstStateChange transition)
{
    auto *self = KIRODA_FAKE_SRC(element);
    const bool video = self->mode == Mode::Video;

    switch (transition) {
    case GST_STATE_CHANGE_NULL_TO_READY: {
        const bool jpeg = downstream_takes_jpeg(self);
        if (self->dirty || jpeg != self->jpeg) {
            self->jpeg = jpeg;
            build_chain(self);
        }
        if (self->config_error || !self->chain) {
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Fake camera cannot start"),
                              ("%s", self->config_error ? self->config_error : "no chain"));
            return GST_STATE_CHANGE_FAILURE;
        }
        break;
    }
    case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
        if (video && self->decoder)
            gst_element_set_state(self->decoder, GST_STATE_PAUSED);
        break;
    case GST_STATE_CHANGE_PAUSED_TO_READY:
        stop_decoder(self);
        break;
    default:
        break;
    }

    GstStateChangeReturn ret
        = GST_ELEMENT_CLASS(kiroda_fake_src_parent_class)->change_state(element, transition);
    if (ret == GST_STATE_CHANGE_FAILURE)
        return ret;

    switch (transition) {
    case GST_STATE_CHANGE_READY_TO_PAUSED:
        if (video && !start_decoder(self)) {
            stop_decoder(self);
            return GST_STATE_CHANGE_FAILURE;
        }
        break;
    case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
        if (video && self->decoder
            && gst_element_set_state(self->decoder, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return GST_STATE_CHANGE_FAILURE;
        break;
    default:
        break;
    }
    return ret;
}

static void kiroda_fake_src_set_property(GObject *object, guint prop_id, const GValue *value,
                                         GParamSpec *pspec)
{
    auto *self = KIRODA_FAKE_SRC(object);
    switch (prop_id) {
    case PROP_SOURCE:
        g_free(self->source);
        self->source = g_value_dup_string(value);
        break;
    case PROP_WIDTH:
        self->width = g_value_get_int(value);
        break;
    case PROP_HEIGHT:
        self->height = g_value_get_int(value);
        break;
    case PROP_UVC:
        self->uvc = g_value_get_boolean(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        return;
    }
    self->dirty = true;
    // Rebuild at once while stopped so caps queries see the new setup;
    // otherwise it takes effect the next time the element starts.
    if (self->constructed && GST_STATE(self) == GST_STATE_NULL
        && GST_STATE_PENDING(self) == GST_STATE_VOID_PENDING)
        build_chain(self);
}

static void kiroda_fake_src_get_property(GObject *object, guint prop_id, GValue *value,
                                         GParamSpec *pspec)
{
    auto *self = KIRODA_FAKE_SRC(object);
    switch (prop_id) {
    case PROP_SOURCE:
        g_value_set_string(value, self->source);
        break;
    case PROP_WIDTH:
        g_value_set_int(value, self->width);
        break;
    case PROP_HEIGHT:
        g_value_set_int(value, self->height);
        break;
    case PROP_UVC:
        g_value_set_boolean(value, self->uvc);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
}

static void kiroda_fake_src_constructed(GObject *object)
{
    G_OBJECT_CLASS(kiroda_fake_src_parent_class)->constructed(object);
    auto *self = KIRODA_FAKE_SRC(object);
    // All construct properties have arrived by now, so one build covers source, width and height
    // together. A build error does not stop construction; it appears when the element is started.
    self->constructed = true;
    build_chain(self);
}

// GObject may run dispose more than once, and these steps allow it: stop_decoder returns when
// there is no decoder, and removing an element that is not in the list changes nothing.
static void kiroda_fake_src_dispose(GObject *object)
{
    auto *self = KIRODA_FAKE_SRC(object);
    stop_decoder(self);
    {
        kirodafake::Camera &camera = kirodafake::camera();
        std::lock_guard<std::mutex> hold(camera.lock);
        // Leaving the list and clearing the pointer under one lock means a set_value running on
        // another element either finishes with this element first or no longer finds it.
        camera.elements = g_list_remove(camera.elements, self);
        self->balance = nullptr;
    }
    self->chain = nullptr; // the bin drops its children
    self->appsrc = nullptr;
    G_OBJECT_CLASS(kiroda_fake_src_parent_class)->dispose(object);
}

static void kiroda_fake_src_finalize(GObject *object)
{
    auto *self = KIRODA_FAKE_SRC(object);
    g_free(self->source);
    g_free(self->config_error);
    g_list_free_full(self->channels, g_object_unref);
    G_OBJECT_CLASS(kiroda_fake_src_parent_class)->finalize(object);
}

static void kiroda_fake_src_class_init(KirodaFakeSrcClass *klass)
{
    GST_DEBUG_CATEGORY_INIT(kiroda_fake_src_debug, "kirodafakesrc", 0, "Kiroda fake camera");

    auto *object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = kiroda_fake_src_set_property;
    object_class->get_property = kiroda_fake_src_get_property;
    object_class->constructed = kiroda_fake_src_constructed;
    object_class->dispose = kiroda_fake_src_dispose;
    object_class->finalize = kiroda_fake_src_finalize;

    const auto flags
        = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object_class, PROP_SOURCE,
        g_param_spec_string("source", "Source",
                            "\"pattern:NICK\" for a videotestsrc pattern, or the path of an "
                            "image or video file",
                            kirodafake::kDefaultSource, flags));
    g_object_class_install_property(object_class, PROP_WIDTH,
                                    g_param_spec_int("width", "Width",
                                                     "Default width of the camera", 16, 7680,
                                                     kirodafake::kDefaultWidth, flags));
    g_object_class_install_property(object_class, PROP_HEIGHT,
                                    g_param_spec_int("height", "Height",
                                                     "Default height of the camera", 16, 4320,
                                                     kirodafake::kDefaultHeight, flags));
    g_object_class_install_property(
        object_class, PROP_UVC,
        g_param_spec_boolean("uvc", "UVC formats",
                             "Offer a common USB webcam's formats, JPEG among them", FALSE, flags));

    auto *element_class = GST_ELEMENT_CLASS(klass);
    element_class->change_state = kiroda_fake_src_change_state;
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "Kiroda fake camera source", "Source/Video",
        "Live test picture, still image or looping video", "Kiroda developers");
}

static void kiroda_fake_src_init(KirodaFakeSrc *self)
{
    self->mode = Mode::Pattern;
    self->srcpad = gst_ghost_pad_new_no_target_from_template(
        "src", gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "src"));
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
    // Only the queries of what the camera is linked to: the chain's own pass out
    // through the same pad.
    gst_pad_add_probe(
        self->srcpad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PUSH),
        answer_caps, self, nullptr);
    for (const kirodafake::BalanceChannel &entry : kirodafake::kBalanceChannels) {
        auto *channel
            = GST_COLOR_BALANCE_CHANNEL(g_object_new(GST_TYPE_COLOR_BALANCE_CHANNEL, nullptr));
        channel->label = g_strdup(entry.label);
        channel->min_value = kirodafake::kBalanceMin;
        channel->max_value = kirodafake::kBalanceMax;
        self->channels = g_list_append(self->channels, channel);
    }
    kirodafake::Camera &camera = kirodafake::camera();
    std::lock_guard<std::mutex> hold(camera.lock);
    camera.elements = g_list_prepend(camera.elements, self);
}
