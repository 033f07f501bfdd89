/*
 * Presents the colour balance channels of a camera element as device controls and writes changed
 * values back. BalanceOf finds the interface, and the constructor keeps the reference. Controls
 * numbers the channels by their place in the element's list, and Set looks them up by that number,
 * so an id holds only while the list keeps its order.
 */
#include "capture/ColorBalanceControls.h"

namespace kiroda {
namespace {

// "BRIGHTNESS" and "brightness" both read "Brightness".
QString ChannelName(const gchar* label) {
    QString name = QString::fromUtf8(label ? label : "").toLower();
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

}  // namespace

GstRef<GstColorBalance> ColorBalanceControls::BalanceOf(GstElement* element) {
    if (!element) return {};
    // Ref takes a new reference to the caller's element; the bin search below already returns one,
    // which Adopt takes over.
    if (GST_IS_COLOR_BALANCE(element)) return GstRef<GstColorBalance>::Ref(GST_COLOR_BALANCE(element));
    if (GST_IS_BIN(element))
        if (GstElement* child = gst_bin_get_by_interface(GST_BIN(element), GST_TYPE_COLOR_BALANCE))
            return GstRef<GstColorBalance>::Adopt(GST_COLOR_BALANCE(child));
    return {};
}

ColorBalanceControls::ColorBalanceControls(GstRef<GstColorBalance> balance) : balance(std::move(balance)) {}

std::vector<DeviceControl> ColorBalanceControls::Controls() {
    std::vector<DeviceControl> controls;
    uint32_t id = 0;
    for (const GList* l = gst_color_balance_list_channels(balance.get()); l; l = l->next, ++id) {
        auto* channel = GST_COLOR_BALANCE_CHANNEL(l->data);
        DeviceControl control;
        control.id = id;
        control.name = ChannelName(channel->label);
        control.minimum = channel->min_value;
        control.maximum = channel->max_value;
        control.hasDefault = true;
        // A range of -1000 to 1000 gives 0; 0 to 255 gives 127.
        control.defaultValue = channel->min_value + (channel->max_value - channel->min_value) / 2;
        control.value = gst_color_balance_get_value(balance.get(), channel);
        controls.push_back(std::move(control));
    }
    return controls;
}

GstColorBalanceChannel* ColorBalanceControls::Channel(uint32_t id) const {
    const GList* channels = gst_color_balance_list_channels(balance.get());
    // Null for an id past the end of the list.
    return static_cast<GstColorBalanceChannel*>(g_list_nth_data(const_cast<GList*>(channels), id));
}

bool ColorBalanceControls::Set(uint32_t id, int value) {
    GstColorBalanceChannel* channel = Channel(id);
    if (!channel) return false;
    // With 10 set and 50 asked for, a later reading of 40 counts as taken, one of 10 as refused.
    const int old = gst_color_balance_get_value(balance.get(), channel);
    gst_color_balance_set_value(balance.get(), channel, value);
    // The interface reports no failure: a device that did not take the value still
    // reads the old one.
    return value == old || gst_color_balance_get_value(balance.get(), channel) != old;
}

}  // namespace kiroda
