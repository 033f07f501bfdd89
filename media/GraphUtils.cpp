#include "media/GraphUtils.h"

#include "platform/MessageBox.h"

#include <QString>

#include <memory>
#include <string>

namespace kiroda {
namespace {

// A name not yet used in the graph: "name", "name 0001", "name 0002", …
std::string UniqueName(GstElement* graph, const char* name) {
    std::string candidate = name;
    for (int n = 1; GstElement* existing = gst_bin_get_by_name(GST_BIN(graph), candidate.c_str()); ++n) {
        gst_object_unref(existing);
        char suffix[16];
        g_snprintf(suffix, sizeof suffix, " %04d", n);
        candidate = std::string(name) + suffix;
    }
    return candidate;
}

bool IsPadFree(GstPad* pad, GstPadDirection direction) {
    return GST_PAD_DIRECTION(pad) == direction && !gst_pad_is_linked(pad);
}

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

// A sound server lists the monitors of its outputs as sources too; they are not microphones.
bool IsMonitor(GstDevice* device) {
    GstStructure* props = gst_device_get_properties(device);
    if (!props) return false;
    const gchar* klass = gst_structure_get_string(props, "device.class");
    const bool monitor = klass && g_str_equal(klass, "monitor");
    gst_structure_free(props);
    return monitor;
}

// The first device of the category, or null.
GstDevice* FirstDevice(DeviceCategory category) {
    EnsureMediaFramework();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, DeviceClass(category), nullptr);
    GstDevice* found = nullptr;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* l = devices; l && !found; l = l->next)
            if (!IsMonitor(GST_DEVICE(l->data))) found = GST_DEVICE(gst_object_ref(l->data));
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}

const char* ConverterFor(GstPad* pad) {
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    const char* converter = "videoconvert";
    if (caps && gst_caps_get_size(caps) > 0) {
        const gchar* media = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        if (g_str_has_prefix(media, "audio/")) converter = "audioconvert";
    }
    if (caps) gst_caps_unref(caps);
    return converter;
}

}  // namespace

void EnsureMediaFramework() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

HRESULT CreateCaptureGraph(ElementRef& graph, const char* name) {
    EnsureMediaFramework();
    graph = ElementRef::RefSink(gst_pipeline_new(name));
    return graph ? S_OK : E_FAIL;
}

HRESULT AddFilter(GstElement* graph, GstElement* element, const char* name) {
    if (!graph || !element || !name) return E_POINTER;
    const std::string unique = UniqueName(graph, name);
    gst_object_set_name(GST_OBJECT(element), unique.c_str());
    return gst_bin_add(GST_BIN(graph), element) ? S_OK : E_FAIL;
}

HRESULT AddFilterByClsid(GstElement* graph, const char* factory, const char* name, ElementRef* filter) {
    if (!graph || !factory || !name) return E_POINTER;
    EnsureMediaFramework();
    ElementRef element = ElementRef::RefSink(gst_element_factory_make(factory, nullptr));
    if (!element) return E_NOINTERFACE;
    const HRESULT hr = AddFilter(graph, element.get(), name);
    if (FAILED(hr)) return hr;
    if (filter) *filter = element;
    return S_OK;
}

GstElement* AddChild(GstElement* bin, const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element) gst_bin_add(GST_BIN(bin), element);
    return element;
}

HRESULT FindUnconnectedPin(GstElement* filter, GstPadDirection direction, PadRef& pin) {
    if (!filter) return E_POINTER;
    PadRef found;
    GstIterator* it = gst_element_iterate_pads(filter);
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&item));
        if (IsPadFree(pad, direction)) found = PadRef::Ref(pad);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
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
    GstPad* convIn = gst_element_get_static_pad(converter.get(), "sink");
    GstPad* convOut = gst_element_get_static_pad(converter.get(), "src");
    const bool linked = gst_pad_link(output, convIn) == GST_PAD_LINK_OK &&
                        gst_pad_link(convOut, input.get()) == GST_PAD_LINK_OK;
    gst_object_unref(convIn);
    gst_object_unref(convOut);
    if (!linked) {
        gst_bin_remove(GST_BIN(graph), converter.get());
        return VFW_E_CANNOT_CONNECT;
    }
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

void UseForRecording(GstElement* source) {
    if (!source) return;
    GObjectClass* klass = G_OBJECT_GET_CLASS(source);
    if (g_object_class_find_property(klass, "latency-time"))
        g_object_set(source, "latency-time", gint64(40000), nullptr);
    if (g_object_class_find_property(klass, "slave-method"))
        gst_util_set_object_arg(G_OBJECT(source), "slave-method", "none");
}

void UseSystemClock(GstElement* graph) {
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(graph), clock);
    gst_object_unref(clock);
}

HRESULT FindDeviceFilter(GstElement* graph, DeviceCategory category, ElementRef& filter, QWidget* parent) {
    if (!graph) return E_POINTER;
    GstDevice* device = FirstDevice(category);
    if (!device) {
        ShowMessage(parent, category == DeviceCategory::VideoInput ? QStringLiteral("Webcam device is not detected.!")
                                                                   : QStringLiteral("Microphone device is not detected.!"));
        return S_FALSE;
    }
    ElementRef element = ElementRef::RefSink(gst_device_create_element(device, nullptr));
    gst_object_unref(device);
    if (!element) return E_FAIL;
    if (category == DeviceCategory::AudioInput) UseForRecording(element.get());
    const HRESULT hr = AddFilter(graph, element.get(),
                                 category == DeviceCategory::VideoInput ? "Capture Filter" : "Audio Capture Filter");
    if (FAILED(hr)) return hr;
    filter = element;
    return S_OK;
}

GstCaps* DeviceCaps(DeviceCategory category) {
    GstDevice* device = FirstDevice(category);
    if (!device) return nullptr;
    GstCaps* all = gst_device_get_caps(device);
    gst_object_unref(device);
    if (all && gst_caps_is_empty(all)) {
        gst_caps_unref(all);
        return nullptr;
    }
    return all;
}

}  // namespace kiroda
