// A decoder that never decodes, for testing what a player does with a file whose
// sound never comes: files that begin with kStallMagic are typed as its format, and
// the decoder holds the streaming thread in its first buffer, pushing nothing, until
// it is flushed or shut down, as a decoder waiting on data or hardware that does not
// answer. The graph it is in never prerolls, and tearing it down works as it would
// with a well-behaved element.
#include "fakecamera.h"

#include <cstring>

struct _KirodaStallDecoder {
    GstElement parent;
    GstPad *sinkpad;
    GstPad *srcpad;
    GMutex lock;
    GCond wake;
    gboolean released; // flushing or shutting down: the held buffer goes
};

G_DEFINE_TYPE(KirodaStallDecoder, kiroda_stall_decoder, GST_TYPE_ELEMENT)

namespace {

constexpr char kStallMagic[] = "KIRODA-STALL";
constexpr const char *kStallCaps = "application/x-kiroda-stall";

GstStaticPadTemplate sinkTemplate
    = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(kStallCaps));
GstStaticPadTemplate srcTemplate
    = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

void setReleased(KirodaStallDecoder *self, gboolean released)
{
    g_mutex_lock(&self->lock);
    // Atomic as well: GLib's lock is a futex of its own, which ThreadSanitizer cannot see.
    __atomic_store_n(&self->released, released, __ATOMIC_RELEASE);
    g_cond_broadcast(&self->wake);
    g_mutex_unlock(&self->lock);
}

GstFlowReturn chain(GstPad *, GstObject *parent, GstBuffer *buffer)
{
    auto *self = KIRODA_STALL_DECODER(parent);
    gst_buffer_unref(buffer);
    g_mutex_lock(&self->lock);
    while (!__atomic_load_n(&self->released, __ATOMIC_ACQUIRE))
        g_cond_wait(&self->wake, &self->lock);
    g_mutex_unlock(&self->lock);
    return GST_FLOW_FLUSHING;
}

// Nothing goes downstream, not even caps, so the output is never exposed.
gboolean sinkEvent(GstPad *, GstObject *parent, GstEvent *event)
{
    auto *self = KIRODA_STALL_DECODER(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START)
        setReleased(self, TRUE);
    else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
        setReleased(self, FALSE);
    gst_event_unref(event);
    return TRUE;
}

void typeFind(GstTypeFind *find, gpointer)
{
    const guint8 *data = gst_type_find_peek(find, 0, sizeof kStallMagic - 1);
    if (data && std::memcmp(data, kStallMagic, sizeof kStallMagic - 1) == 0) {
        GstCaps *caps = gst_caps_from_string(kStallCaps);
        gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, caps);
        gst_caps_unref(caps);
    }
}

} // namespace

static GstStateChangeReturn kiroda_stall_decoder_change_state(GstElement *element,
                                                              GstStateChange transition)
{
    auto *self = KIRODA_STALL_DECODER(element);
    // Before the pads are deactivated, which waits for the streaming thread.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        setReleased(self, TRUE);
    else if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        setReleased(self, FALSE);
    return GST_ELEMENT_CLASS(kiroda_stall_decoder_parent_class)->change_state(element, transition);
}

static void kiroda_stall_decoder_finalize(GObject *object)
{
    auto *self = KIRODA_STALL_DECODER(object);
    g_mutex_clear(&self->lock);
    g_cond_clear(&self->wake);
    G_OBJECT_CLASS(kiroda_stall_decoder_parent_class)->finalize(object);
}

static void kiroda_stall_decoder_init(KirodaStallDecoder *self)
{
    g_mutex_init(&self->lock);
    g_cond_init(&self->wake);
    self->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkpad, chain);
    gst_pad_set_event_function(self->sinkpad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
    self->srcpad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}

static void kiroda_stall_decoder_class_init(KirodaStallDecoderClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = kiroda_stall_decoder_finalize;
    auto *element = GST_ELEMENT_CLASS(klass);
    element->change_state = kiroda_stall_decoder_change_state;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Kiroda stalling decoder", "Codec/Decoder/Audio",
                                          "Takes a file's data and never decodes it", "Kiroda");
}

namespace kirodafake {

gboolean registerStallDecoder(GstPlugin *plugin)
{
    // Autoplugging must find the decoder: it is the only one for its format.
    return gst_type_find_register(plugin, "kiroda-stall", GST_RANK_MARGINAL, typeFind, nullptr,
                                  nullptr, nullptr, nullptr)
           && gst_element_register(plugin, "kirodastalldecoder", GST_RANK_MARGINAL,
                                   KIRODA_TYPE_STALL_DECODER);
}

} // namespace kirodafake
