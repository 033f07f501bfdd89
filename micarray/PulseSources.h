#pragma once

// A few blocking questions to the sound server over libpulse, each bounded in time so a
// hung or missing server never holds the caller for long.
#include "platform/PulseRef.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>
#include <vector>

namespace kiroda {

struct SourcePort {
    std::string name;
    std::string description;
    bool available = true;  // false only when the server knows nothing is plugged in
};

struct SourceSummary {
    std::string name;
    std::string formFactor;  // device.form_factor: "internal", "webcam", "headset", …
    unsigned channels = 0;
    bool monitor = false;  // the monitor of an output, not a capture device
    std::vector<SourcePort> ports;
    std::string activePort;
};

// What the program takes for the notebook's microphone array: a capture source that is
// not the monitor of an output, that the server marks as built into the machine
// (device.form_factor "internal") and that delivers two or more channels at once.
bool IsMicArray(const SourceSummary& source);

class PulseConnection {
public:
    // Connects without starting a server; IsReady tells whether it worked.
    explicit PulseConnection(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool IsReady() const;
    std::vector<SourceSummary> Sources();
    bool SetSourcePort(const std::string& source, const std::string& port);

private:
    // Runs the loop until the operation ends or the bound passes; adopts it.
    bool Wait(pa_operation* operation);
    bool Iterate();

    std::chrono::steady_clock::time_point deadline;
    PulseMainloop loop;
    PulseContext context;
};

}  // namespace kiroda
