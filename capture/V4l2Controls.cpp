/*
 * Builds the list of a V4L2 camera's controls by asking the device for one after another, and sets
 * single ones by their driver id. Controls walks the ids and passes each answer to Describe, which
 * picks the widget kind, reads the current value and, for menus, collects the entries through
 * MenuChoices. Nothing is cached: each call to Controls asks the device again.
 */
#include "capture/V4l2Controls.h"

#include <algorithm>
#include <cstring>

namespace kiroda {
namespace {

// The driver's fixed-size name fields need not end in a zero.
template <size_t N>
QString Text(const __u8 (&field)[N]) {
    const auto* text = reinterpret_cast<const char*>(field);
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, N)));
}

// No driver offers this many; a driver that answers the same control forever stops here.
constexpr int MaxControls = 1024;
// Limits the entries found, not the indices tried.
constexpr int MaxMenuEntries = 256;

constexpr uint32_t UnusableFlags = V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED;

}  // namespace

V4l2Controls::V4l2Controls(std::unique_ptr<V4l2Device> device) : device(std::move(device)) {}

std::vector<DeviceControl> V4l2Controls::Controls() {
    std::vector<DeviceControl> controls;
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    for (int n = 0; n < MaxControls && device->QueryControl(query); ++n) {
        DeviceControl control;
        if (Describe(query, control)) controls.push_back(std::move(control));
        // The flag asks for the next control above this id; the query that fails after the last
        // one ends the loop. The id is saved first because the struct is cleared for the next
        // answer.
        const uint32_t next = query.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        query = {};
        query.id = next;
    }
    return controls;
}

bool V4l2Controls::Describe(const v4l2_queryctrl& query, DeviceControl& control) {
    if (query.flags & V4L2_CTRL_FLAG_DISABLED) return false;
    switch (query.type) {
    case V4L2_CTRL_TYPE_INTEGER: control.kind = ControlKind::Slider; break;
    case V4L2_CTRL_TYPE_BOOLEAN: control.kind = ControlKind::CheckBox; break;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        control.kind = ControlKind::List;
        control.choices = MenuChoices(query);
        if (control.choices.empty()) return false;
        break;
    case V4L2_CTRL_TYPE_BUTTON: control.kind = ControlKind::Button; break;
    default: return false;
    }
    control.id = query.id;
    control.name = Text(query.name);
    control.minimum = query.minimum;
    control.maximum = query.maximum;
    // A step of 0 from the driver becomes 1.
    control.step = std::max(1, query.step);
    control.defaultValue = query.default_value;
    control.hasDefault = control.kind != ControlKind::Button && !(query.flags & V4L2_CTRL_FLAG_READ_ONLY);
    control.enabled = !(query.flags & UnusableFlags);
    // Stays as the value when the control is write-only or reading it fails.
    control.value = query.default_value;
    if (control.kind != ControlKind::Button && !(query.flags & V4L2_CTRL_FLAG_WRITE_ONLY)) {
        v4l2_control current{};
        current.id = query.id;
        if (device->GetControl(current)) control.value = current.value;
    }
    return true;
}

std::vector<ControlChoice> V4l2Controls::MenuChoices(const v4l2_queryctrl& query) {
    std::vector<ControlChoice> choices;
    // Drivers leave gaps: an index they do not offer fails and is skipped.
    for (int64_t index = query.minimum; index <= query.maximum && choices.size() < MaxMenuEntries; ++index) {
        v4l2_querymenu entry{};
        entry.id = query.id;
        entry.index = static_cast<uint32_t>(index);
        if (!device->QueryMenu(entry)) continue;
        const QString label =
            query.type == V4L2_CTRL_TYPE_INTEGER_MENU ? QString::number(entry.value) : Text(entry.name);
        // The driver's index goes with the label because gaps shift the rows: if only 1 and 3 of 0
        // to 3 exist, the first row stands for 1.
        choices.push_back({static_cast<int>(index), label});
    }
    return choices;
}

bool V4l2Controls::Set(uint32_t id, int value) {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return device->SetControl(control);
}

}  // namespace kiroda
