/*
 * Shows the settings of the camera or the microphone in a modal sheet. Both public calls lead to
 * ShowProperties, which looks a device up on first use, in a graph the two share, and reuses it
 * until Release. ControlsOf then picks the controls to offer by the factory that made the element,
 * and they are made anew for each sheet.
 */
#include "audio/DevicePropertyGraph.h"

#include "audio/DevicePropertySheet.h"
#include "audio/MicrophoneControls.h"
#include "capture/ColorBalanceControls.h"
#include "capture/V4l2Controls.h"

namespace kiroda {
namespace {

// An element without a factory matches no name.
bool MadeBy(GstElement* element, const char* factory) {
    GstElementFactory* made = gst_element_get_factory(element);
    return made && g_str_equal(GST_OBJECT_NAME(made), factory);
}

// The element's "device": the node a v4l2src opens, the source a pulsesrc reads.
QString DeviceProperty(GstElement* element) {
    gchar* raw = nullptr;
    // g_object_get hands over a newly allocated copy, so it is wrapped for freeing; a null one
    // becomes an empty string.
    g_object_get(element, "device", &raw, nullptr);
    const CharsRef device(raw);
    return QString::fromUtf8(device ? device.get() : "");
}

QString NameInGraph(GstElement* element) {
    const CharsRef name(gst_object_get_name(GST_OBJECT(element)));
    return QString::fromUtf8(name ? name.get() : "");
}

}  // namespace

DevicePropertyGraph::~DevicePropertyGraph() { Release(); }

HRESULT DevicePropertyGraph::ShowWebcamProperties(QWidget* owner) {
    return ShowProperties(owner, DeviceCategory::VideoInput, videoDevice);
}

HRESULT DevicePropertyGraph::ShowMicrophoneProperties(QWidget* owner) {
    return ShowProperties(owner, DeviceCategory::AudioInput, audioDevice);
}

void DevicePropertyGraph::Release() {
    graph.Reset();
    audioDevice.Reset();
    videoDevice.Reset();
}

HRESULT DevicePropertyGraph::ShowProperties(QWidget* owner, DeviceCategory category, ElementRef& device) {
    if (!device) {
        // The other device's sheet may have made the graph already.
        if (!graph) CreateCaptureGraph(graph, "Device Property Graph");
        const HRESULT hr = FindDeviceFilter(graph.get(), category, device, owner);
        // FAILED lets S_FALSE through, as it counts as a success code, so it is tested by name;
        // the caller gets the search's own result.
        if (FAILED(hr) || hr == S_FALSE || !device) return hr;
    }
    DevicePropertySheet sheet(owner, NameInGraph(device.get()), ControlsOf(device.get(), category));
    // A device with nothing to set shows nothing.
    if (!sheet.HasControls()) return E_NOINTERFACE;
    sheet.exec();
    return S_OK;
}

std::vector<std::unique_ptr<DeviceControls>> DevicePropertyGraph::ControlsOf(GstElement* device,
                                                                             DeviceCategory category) {
    std::vector<std::unique_ptr<DeviceControls>> controls;
    if (category == DeviceCategory::AudioInput) {
        if (MadeBy(device, "pulsesrc") && !DeviceProperty(device).isEmpty())
            controls.push_back(std::make_unique<MicrophoneControls>(DeviceProperty(device).toStdString()));
        return controls;
    }
    // A V4L2 camera's controls include its colour balance, and they can be read
    // without starting the camera.
    if (MadeBy(device, "v4l2src")) {
        auto node = std::make_unique<V4l2Node>(DeviceProperty(device));
        // A node that did not open adds nothing; with no controls ShowProperties returns
        // E_NOINTERFACE.
        if (node->IsOpen()) controls.push_back(std::make_unique<V4l2Controls>(std::move(node)));
    } else if (GstRef<GstColorBalance> balance = ColorBalanceControls::BalanceOf(device)) {
        controls.push_back(std::make_unique<ColorBalanceControls>(std::move(balance)));
    }
    return controls;
}

}  // namespace kiroda
