/*
 * Passes control queries and changes to a camera's device node as ioctls. The constructor opens
 * the node, the destructor closes it, and the four public calls go through Ioctl, which fails at
 * once when the node did not open.
 */
#include "capture/V4l2Device.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kiroda {

V4l2Node::V4l2Node(const QString& path) : fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}

V4l2Node::~V4l2Node() {
    if (fd >= 0) ::close(fd);
}

bool V4l2Node::Ioctl(unsigned long request, void* argument) {
    if (fd < 0) return false;
    int result;
    // A signal can interrupt the call before it is done; only that error is tried again.
    do result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result >= 0;
}

bool V4l2Node::QueryControl(v4l2_queryctrl& query) { return Ioctl(VIDIOC_QUERYCTRL, &query); }
bool V4l2Node::QueryMenu(v4l2_querymenu& query) { return Ioctl(VIDIOC_QUERYMENU, &query); }
bool V4l2Node::GetControl(v4l2_control& control) { return Ioctl(VIDIOC_G_CTRL, &control); }
bool V4l2Node::SetControl(v4l2_control& control) { return Ioctl(VIDIOC_S_CTRL, &control); }

}  // namespace kiroda
