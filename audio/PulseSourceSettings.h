#pragma once

// One capture source's own settings on the sound server: volume per channel, mute and
// input port, over the process's connection. Every question waits for its answer at
// most the bound, so a hung server never holds the caller (the UI thread) for long.
#include "micarray/PulseSources.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiroda {

struct SourceState {
    std::vector<std::string> channelNames;  // as the user reads them: "Front Left", "Mono"
    std::vector<pa_volume_t> volumes;       // one per channel
    bool mute = false;
    std::vector<SourcePort> ports;
    int activePort = -1;  // index into ports
};

class PulseClient;

class PulseSourceSettings {
public:
    static constexpr std::chrono::milliseconds DefaultBound{40};

    // Connects without starting a server; IsReady tells whether it worked. changed is
    // called on libpulse's thread whenever the source changes on the server.
    PulseSourceSettings(std::string source, std::function<void()> changed,
                        std::chrono::milliseconds bound = DefaultBound);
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
    static void OnSuccess(pa_context* context, int success, void* data);

    const std::string source;
    const std::function<void()> changed;
    const std::chrono::milliseconds bound;
    PulseClient& connection;
    int subscription = 0;
    std::atomic<uint32_t> sourceIndex{PA_INVALID_INDEX};
};

}  // namespace kiroda
