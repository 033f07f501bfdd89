/*
 * Builds GStreamer pipelines step by step and reports each step as an HRESULT. An element made
 * from a factory or a device goes through AddFilter, which gives it a free name and puts it in the
 * graph. Linking first finds a free pad on each side; ConnectToFilter may then place a converter
 * between them, while ConnectMatching links without comparing formats. Device lookups share the
 * process's one DeviceWatch, so FindDevice and DeviceCaps ask the same source. Out-parameters are
 * written only on success.
 */
#include "media/GraphUtils.h"

#include "media/DeviceWatch.h"

#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <string>

namespace kiroda {
namespace {

// A name not yet used in the graph: "name", "name 0001", "name 0002", …
std::string UniqueName(GstElement* graph, const char* name) {
    std::string candidate = name;
    // The lookup also searches bins inside the graph and returns a counted reference, which Adopt
    // drops after each test. With "Converter" and "Converter 0001" taken, the loop ends at
    // "Converter 0002".
    for (int n = 1; ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph), candidate.c_str())); ++n) {
        char suffix[16];
        g_snprintf(suffix, sizeof suffix, " %04d", n);
        candidate = std::string(name) + suffix;
    }
    return candidate;
}

// The first pad of a direction that is not linked.
struct PadSearch {
    GstPadDirection direction;
    PadRef found;

    // Returning FALSE stops the walk at the first match. The pad is only lent for the call, so a
    // reference is taken to keep it.
    static gboolean Visit(GstElement*, GstPad* pad, gpointer data) {
        auto* self = static_cast<PadSearch*>(data);
        if (GST_PAD_DIRECTION(pad) != self->direction || gst_pad_is_linked(pad)) return TRUE;
        self->found = PadRef::Ref(pad);
        return FALSE;
    }
};

// Tries the request templates in the order the element class lists them; one that yields no pad
// just passes the turn to the next.
PadRef RequestPad(GstElement* filter, GstPadDirection direction) {
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(filter);
    for (GList* l = gst_element_class_get_pad_template_list(klass); l; l = l->next) {
        auto* templ = static_cast<GstPadTemplate*>(l->data);
        if (GST_PAD_TEMPLATE_DIRECTION(templ) != direction || GST_PAD_TEMPLATE_PRESENCE(templ) != GST_PAD_REQUEST)
            continue;
        if (GstPad* pad = gst_element_request_pad(filter, templ, nullptr, nullptr)) return PadRef::Adopt(pad);
    }
    return {};
}

const char* DeviceClass(DeviceCategory category) {
    return category == DeviceCategory::VideoInput ? "Video/Source" : "Audio/Source";
}

const char* ConverterFor(GstPad* pad) {
    const CapsRef caps(gst_pad_query_caps(pad, nullptr));
    // Caps that are ANY or empty hold no structure to read a name from, so they fall to the video
    // converter. Otherwise the first structure alone decides: "audio/x-raw" gives audioconvert.
    if (!caps || gst_caps_get_size(caps.get()) == 0) return "videoconvert";
    const gchar* media = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    return g_str_has_prefix(media, "audio/") ? "audioconvert" : "videoconvert";
}

}  // namespace

void EnsureMediaFramework() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

GstClockTime GraphRunningTime(GstElement* element) {
    ElementRef top = ElementRef::Ref(element);
    while (ElementRef up = ElementRef::Adopt(GST_ELEMENT(gst_object_get_parent(GST_OBJECT(top.get()))))) top = up;
    const GstClockTime base = gst_element_get_base_time(top.get());
    const GstClockTime now = gst_element_get_current_clock_time(top.get());
    // Clock time less base time: a clock at 5 s over a base of 2 s gives 3 s. A base of 0 counts
    // as not yet started, and the now >= base test keeps the unsigned subtraction from wrapping.
    return base > 0 && GST_CLOCK_TIME_IS_VALID(now) && now >= base ? now - base : GST_CLOCK_TIME_NONE;
}

HRESULT CreateCaptureGraph(ElementRef& graph, const char* name) {
    EnsureMediaFramework();
    graph = ElementRef::RefSink(gst_pipeline_new(name));
    return graph ? S_OK : E_FAIL;
}

HRESULT AddFilter(GstElement* graph, GstElement* element, const char* name) {
    if (!graph || !element || !name) return E_POINTER;
    const std::string unique = UniqueName(graph, name);
    // The name must be set before the add: a bin refuses a second child of the same name, and an
    // element that has a parent can't be renamed.
    gst_object_set_name(GST_OBJECT(element), unique.c_str());
    return gst_bin_add(GST_BIN(graph), element) ? S_OK : E_FAIL;
}

HRESULT AddFilterByClsid(GstElement* graph, const char* factory, const char* name, ElementRef* filter) {
    if (!graph || !factory || !name) return E_POINTER;
    EnsureMediaFramework();
    // A new element's reference is floating; sinking it here means the element is freed if the add
    // fails and stays valid for the caller if it works.
    ElementRef element = ElementRef::RefSink(gst_element_factory_make(factory, nullptr));
    if (!element) return E_NOINTERFACE;
    const HRESULT hr = AddFilter(graph, element.get(), name);
    if (FAILED(hr)) return hr;
    if (filter) *filter = element;
    return S_OK;
}

// The returned pointer is borrowed: the bin takes the floating reference and owns the element.
GstElement* AddChild(GstElement* bin, const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element) gst_bin_add(GST_BIN(bin), element);
    return element;
}

bool AddGhostPad(GstElement* bin, GstElement* child, const char* childPad, const char* name) {
    const PadRef target = PadRef::Adopt(gst_element_get_static_pad(child, childPad));
    return target && gst_element_add_pad(bin, gst_ghost_pad_new(name, target.get()));
}

HRESULT FindUnconnectedPin(GstElement* filter, GstPadDirection direction, PadRef& pin) {
    if (!filter) return E_POINTER;
    PadSearch search{direction, {}};
    gst_element_foreach_pad(filter, &PadSearch::Visit, &search);
    // Existing pads come first, so a new one is requested only when none of them is free.
    PadRef found = std::move(search.found);
    if (!found) found = RequestPad(filter, direction);
    if (!found) return E_FAIL;
    pin = found;
    return S_OK;
}

HRESULT ConnectToFilter(GstElement* graph, GstPad* output, GstElement* dest) {
    if (!graph || !output || !dest) return E_POINTER;
    PadRef input;
    HRESULT hr = FindUnconnectedPin(dest, GST_PAD_SINK, input);
    if (FAILED(hr)) return hr;
    if (gst_pad_link(output, input.get()) == GST_PAD_LINK_OK) return S_OK;

    // The formats differ: put a converter between them.
    ElementRef converter;
    hr = AddFilterByClsid(graph, ConverterFor(output), "Converter", &converter);
    if (FAILED(hr)) return hr;
    const PadRef convIn = PadRef::Adopt(gst_element_get_static_pad(converter.get(), "sink"));
    const PadRef convOut = PadRef::Adopt(gst_element_get_static_pad(converter.get(), "src"));
    // The second link is tried only if the first held. On failure, removing the converter also
    // undoes a first link that was made.
    const bool linked = gst_pad_link(output, convIn.get()) == GST_PAD_LINK_OK &&
                        gst_pad_link(convOut.get(), input.get()) == GST_PAD_LINK_OK;
    if (!linked) {
        gst_bin_remove(GST_BIN(graph), converter.get());
        return VFW_E_CANNOT_CONNECT;
    }
    // A new element starts in the NULL state; without this, one added to a running graph would
    // pass no data.
    gst_element_sync_state_with_parent(converter.get());
    return S_OK;
}

HRESULT ConnectFilters(GstElement* graph, GstElement* source, GstElement* dest) {
    if (!graph || !source || !dest) return E_POINTER;
    PadRef output;
    const HRESULT hr = FindUnconnectedPin(source, GST_PAD_SRC, output);
    if (FAILED(hr)) return hr;
    return ConnectToFilter(graph, output.get(), dest);
}

HRESULT ConnectMatching(std::initializer_list<GstElement*> chain) {
    GstElement* const* elements = chain.begin();
    // For a, b, c this links a to b, then b to c. An empty or one-element chain succeeds with
    // nothing done, and links made before a failure stay.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        GstElement* from = elements[i - 1];
        GstElement* to = elements[i];
        if (!from || !to) return E_POINTER;
        PadRef output;
        PadRef input;
        HRESULT hr = FindUnconnectedPin(from, GST_PAD_SRC, output);
        if (SUCCEEDED(hr)) hr = FindUnconnectedPin(to, GST_PAD_SINK, input);
        if (FAILED(hr)) return hr;
        // Checks only that both elements share a bin, which skips the caps queries.
        if (gst_pad_link_full(output.get(), input.get(), GST_PAD_LINK_CHECK_HIERARCHY) != GST_PAD_LINK_OK)
            return VFW_E_CANNOT_CONNECT;
    }
    return S_OK;
}

void UseForRecording(GstElement* source) {
    if (!source) return;
    GObjectClass* klass = G_OBJECT_GET_CLASS(source);
    // The property is in microseconds, so 40000 is 40 ms. It is a 64-bit value read from variable
    // arguments, hence the gint64. Sources without the property are left as they are.
    if (g_object_class_find_property(klass, "latency-time"))
        g_object_set(source, "latency-time", gint64(40000), nullptr);
    if (g_object_class_find_property(klass, "slave-method"))
        gst_util_set_object_arg(G_OBJECT(source), "slave-method", "none");
}

void UseSystemClock(GstElement* graph) {
    const ClockRef clock = ClockRef::Adopt(gst_system_clock_obtain());
    gst_pipeline_use_clock(GST_PIPELINE(graph), clock.get());
}

QString DeviceMissingText(DeviceCategory category) {
    return category == DeviceCategory::VideoInput
               ? QCoreApplication::translate("GraphUtils", "Webcam device is not detected.!")
               : QCoreApplication::translate("GraphUtils", "Microphone device is not detected.!");
}

HRESULT FindDevice(GstElement* graph, DeviceCategory category, ElementRef& filter) {
    if (!graph) return E_POINTER;
    const DeviceRef device = DeviceWatch::Shared().FirstDevice(DeviceClass(category));
    // S_FALSE passes a FAILED test as success, so callers must compare for it before they use
    // filter.
    if (!device) return S_FALSE;
    ElementRef element = ElementRef::RefSink(gst_device_create_element(device.get(), nullptr));
    if (!element) return E_FAIL;
    if (category == DeviceCategory::AudioInput) UseForRecording(element.get());
    const HRESULT hr = AddFilter(graph, element.get(),
                                 category == DeviceCategory::VideoInput ? "Capture Filter" : "Audio Capture Filter");
    if (FAILED(hr)) return hr;
    filter = element;
    return S_OK;
}

HRESULT FindDeviceFilter(GstElement* graph, DeviceCategory category, ElementRef& filter, QWidget* parent) {
    const HRESULT hr = FindDevice(graph, category, filter);
    // Only a missing device brings up the message; other failures are just returned.
    if (hr == S_FALSE) ShowMessage(parent, DeviceMissingText(category));
    return hr;
}

CapsRef DeviceCaps(DeviceCategory category) {
    const DeviceRef device = DeviceWatch::Shared().FirstDevice(DeviceClass(category));
    if (!device) return nullptr;
    CapsRef all(gst_device_get_caps(device.get()));
    // Empty caps become null, so callers have one case to test.
    if (all && gst_caps_is_empty(all.get())) return nullptr;
    return all;
}

}  // namespace kiroda
