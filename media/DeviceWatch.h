#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "media/GstRef.h"

namespace kiroda {

// The capture devices present now, answered without asking every device system again.
// The providers that follow their devices as they come and go (the sound server's, the
// cameras' udev one) are started once for the process, on the first lookup of a class
// they serve, and stopped at exit; those that cannot follow them are asked again at
// every lookup. A following provider hears of a change a moment late, so a sound source
// it lists is confirmed with the server, and a class it lists nothing of is probed: a
// device that appears or goes is seen by the next lookup. Thread-safe.
class DeviceWatch {
public:
    static DeviceWatch& Shared();

    // The first device now of the class ("Video/Source", "Audio/Source") that is not a
    // sound output's monitor; null when there is none.
    DeviceRef FirstDevice(const char* deviceClass);

    // The longest a lookup waits for a probe of the devices, and for the sound server's
    // answer about one of its sources; a lookup runs on the UI thread.
    static constexpr std::chrono::milliseconds ProbeBound{40};
    static constexpr std::chrono::milliseconds ServerBound{40};

    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;
    ~DeviceWatch();

private:
    DeviceWatch();
    enum class Presence { Known, Gone, Unanswered };
    void FindProvidersLocked();
    Presence StillThereLocked(GstDevice* device);

    struct Provider {
        DeviceProviderRef provider;
        bool tried = false;    // asked to start, on the first lookup of a class it serves
        bool started = false;  // follows its devices
    };
    std::mutex mutex;
    bool providersFound = false;
    std::vector<Provider> providers;  // capture providers by rank, those another one hides left out
    // The sound server hears of a source that went only a moment after the one who took
    // it away is told it is gone; one question over the process's connection settles it.
};

}  // namespace kiroda
