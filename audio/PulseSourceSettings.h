#pragma once

// One capture source's own settings on the sound server: volume per channel, mute and
// input port. A threaded libpulse main loop keeps the connection; every question waits
// for its answer at most the bound, so a hung server never holds the caller for long.
#include "platform/PulseRef.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiroda {

struct SourcePortState {
    std::string name;
    std::string description;
    bool available = true;  // false only when the server knows nothing is plugged in
};

struct SourceState {
    std::vector<std::string> channelNames;  // as the user reads them: "Front Left", "Mono"
    std::vector<pa_volume_t> volumes;       // one per channel
    bool mute = false;
    std::vector<SourcePortState> ports;
    int activePort = -1;  // index into ports
};

class PulseSourceSettings {
public:
    // Connects without starting a server; IsReady tells whether it worked. changed is
    // called on libpulse's thread whenever the source changes on the server.
    PulseSourceSettings(std::string source, std::function<void()> changed,
                        std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    ~PulseSourceSettings();
    PulseSourceSettings(const PulseSourceSettings&) = delete;
    PulseSourceSettings& operator=(const PulseSourceSettings&) = delete;

    bool IsReady();
    // Empty when the source is gone or the server does not answer.
    std::optional<SourceState> Read();
    bool SetVolumes(const std::vector<pa_volume_t>& volumes);
    bool SetMute(bool mute);
    bool SetPort(const std::string& port);

private:
    struct Request;
    bool Connect();
    // Waits, with the loop locked, until the operation ends or the bound passes; adopts it.
    bool Wait(pa_operation* operation);
    bool Succeeded(pa_operation* operation, Request& request);
    static void OnSuccess(pa_context* context, int success, void* data);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data);

    const std::string source;
    const std::function<void()> changed;
    const std::chrono::milliseconds bound;
    uint32_t sourceIndex = PA_INVALID_INDEX;
    PulseThreadedMainloop loop;
    PulseContext context;
};

}  // namespace kiroda
