#pragma once

#include "media/DeviceControls.h"
#include "media/GstRef.h"

#include <gst/video/colorbalance.h>

namespace kiroda {

// The colour balance channels a camera element offers (GstColorBalance), each a
// slider over the channel's range. The interface reports no defaults; the middle of
// the range is the neutral setting of the balances cameras offer, and stands for it.
class ColorBalanceControls : public DeviceControls {
public:
    // The element itself or, for a bin, its first child with a colour balance; null
    // when there is none.
    static GstRef<GstColorBalance> BalanceOf(GstElement* element);

    explicit ColorBalanceControls(GstRef<GstColorBalance> balance);
    std::vector<DeviceControl> Controls() override;
    bool Set(uint32_t id, int value) override;

private:
    GstColorBalanceChannel* Channel(uint32_t id) const;
    GstRef<GstColorBalance> balance;
};

}  // namespace kiroda
