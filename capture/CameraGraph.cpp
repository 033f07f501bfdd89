#include "capture/CameraGraph.h"

#include "media/GraphUtils.h"
#include "platform/DebugOutput.h"

#include <chrono>
#include <thread>

namespace kiroda {

HRESULT AddCaptureFormat(GstElement* graph, bool limitWidth, bool reportFailure, ElementRef& format) {
    const HRESULT hr = AddFilterByClsid(graph, "capsfilter", "Capture Format", &format);
    if (FAILED(hr)) return hr;
    GstCaps* caps = DefaultDeviceCaps(DeviceCategory::VideoInput);
    if (!caps) {
        if (reportFailure) OutputDebugString(QStringLiteral("Get Format failed!"));
        return S_OK;
    }
    int width = 0;
    GstStructure* s = gst_caps_get_structure(caps, 0);
    if (limitWidth && gst_structure_get_int(s, "width", &width) && width > 320)
        gst_structure_set(s, "width", G_TYPE_INT, 320, "height", G_TYPE_INT, 240, nullptr);
    g_object_set(format.get(), "caps", caps, nullptr);
    gst_caps_unref(caps);
    return S_OK;
}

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
        if (found != S_OK) return found;
        hr = ConnectFilters(graph, camera.get(), dest);
    }
    return hr;
}

}  // namespace kiroda
