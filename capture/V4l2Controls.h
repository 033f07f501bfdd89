#pragma once

#include "capture/V4l2Device.h"
#include "media/DeviceControls.h"

#include <memory>

namespace kiroda {

// A V4L2 camera's controls as VIDIOC_QUERYCTRL and VIDIOC_QUERYMENU report them:
// integers become sliders, booleans check boxes, menus lists and buttons push buttons.
// Disabled controls and kinds the ioctls above cannot set (64-bit, strings, bit masks,
// compound ones) are left out; inactive, read-only and grabbed ones show disabled.
class V4l2Controls : public DeviceControls {
public:
    explicit V4l2Controls(std::unique_ptr<V4l2Device> device);
    std::vector<DeviceControl> Controls() override;
    bool Set(uint32_t id, int value) override;

private:
    bool Describe(const v4l2_queryctrl& query, DeviceControl& control);
    std::vector<ControlChoice> MenuChoices(const v4l2_queryctrl& query);
    std::unique_ptr<V4l2Device> device;
};

}  // namespace kiroda
