#pragma once

// The settings a capture device offers, as the device itself reports them, and the way
// to change them. The property sheet builds its widgets from these.
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kiroda {

enum class ControlKind { Slider, CheckBox, List, Button };

struct ControlChoice {
    int value;
    QString label;
};

struct DeviceControl {
    uint32_t id = 0;  // the device's own number for it
    QString name;
    ControlKind kind = ControlKind::Slider;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    bool hasDefault = false;
    int defaultValue = 0;
    int value = 0;
    std::vector<ControlChoice> choices;  // List only
    bool enabled = true;                 // false: inactive or read-only for now
};

class DeviceControls {
public:
    virtual ~DeviceControls() = default;
    // What the device offers now, with the current values.
    virtual std::vector<DeviceControl> Controls() = 0;
    // False when the device did not take the value; it then keeps its old one.
    virtual bool Set(uint32_t id, int value) = 0;
    // Called on the UI thread when the device's settings changed by other hands.
    void OnChanged(std::function<void()> handler) { changed = std::move(handler); }

protected:
    void NotifyChanged() {
        if (changed) changed();
    }

private:
    std::function<void()> changed;
};

}  // namespace kiroda
