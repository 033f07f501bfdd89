#pragma once

#include "core/IDevicePropertyGraph.h"
#include "media/DeviceControls.h"
#include "media/GraphUtils.h"

#include <memory>
#include <vector>

namespace kiroda {

// A graph that only hosts the two capture devices whose settings the sheets show; it
// never runs. Each device is looked for once and kept until Release.
class DevicePropertyGraph : public IDevicePropertyGraph {
public:
    DevicePropertyGraph() = default;
    ~DevicePropertyGraph() override;
    DevicePropertyGraph(const DevicePropertyGraph&) = delete;
    DevicePropertyGraph& operator=(const DevicePropertyGraph&) = delete;

    HRESULT ShowWebcamProperties(QWidget* owner) override;
    HRESULT ShowMicrophoneProperties(QWidget* owner) override;
    void Release() override;

    GstElement* Graph() const { return graph.get(); }

    // What the sheet of a device offers: a V4L2 camera's controls, another camera's
    // colour balance, a microphone's settings on the sound server.
    static std::vector<std::unique_ptr<DeviceControls>> ControlsOf(GstElement* device, DeviceCategory category);

private:
    HRESULT ShowProperties(QWidget* owner, DeviceCategory category, ElementRef& device);

    // In the order they are released.
    ElementRef graph;
    ElementRef audioDevice;
    ElementRef videoDevice;
};

}  // namespace kiroda
