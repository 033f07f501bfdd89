#pragma once

// The four control ioctls of a V4L2 device node, behind an interface so that the
// mapping from what a camera reports to the sheet's widgets can be checked against
// recorded answers of real cameras.
#include <linux/videodev2.h>

#include <QString>

namespace kiroda {

class V4l2Device {
public:
    virtual ~V4l2Device() = default;
    // Each is the ioctl of its name; false when it failed (errno says why).
    virtual bool QueryControl(v4l2_queryctrl& query) = 0;  // VIDIOC_QUERYCTRL
    virtual bool QueryMenu(v4l2_querymenu& query) = 0;     // VIDIOC_QUERYMENU
    virtual bool GetControl(v4l2_control& control) = 0;    // VIDIOC_G_CTRL
    virtual bool SetControl(v4l2_control& control) = 0;    // VIDIOC_S_CTRL
};

// A device node opened for its controls only; the capture element may hold it open
// at the same time, as V4L2 allows.
class V4l2Node : public V4l2Device {
public:
    explicit V4l2Node(const QString& path);
    ~V4l2Node() override;
    V4l2Node(const V4l2Node&) = delete;
    V4l2Node& operator=(const V4l2Node&) = delete;

    bool IsOpen() const { return fd >= 0; }
    bool QueryControl(v4l2_queryctrl& query) override;
    bool QueryMenu(v4l2_querymenu& query) override;
    bool GetControl(v4l2_control& control) override;
    bool SetControl(v4l2_control& control) override;

private:
    bool Ioctl(unsigned long request, void* argument);
    int fd = -1;
};

}  // namespace kiroda
