#pragma once

#include "platform/PulseClient.h"

#include <pulse/volume.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kiroda {

// The sound server's default sink (the speakers) as the process's connection last heard
// of it: its name, volume and mute, kept up to date by the server's change notifications,
// so that the mixer and the volume functions answer without asking the server. Changes
// are sent without waiting for the answer and count at once; the server carries them
// out in order. Thread-safe.
class DefaultSinkWatch {
public:
    using Bound = std::chrono::milliseconds;
    // The longest a caller waits for the server the first time, on the UI thread; what
    // comes later still arrives, through the listeners.
    static constexpr Bound OpenBound{40};

    static DefaultSinkWatch& Shared();

    // Connects and learns the default sink unless already known; false when it is not
    // known within the bound (no server, no sink, or one that does not answer).
    bool Open(Bound bound = OpenBound);
    std::optional<PulseSinkInfo> Sink() const;
    std::optional<PulseServerInfo> Server() const;
    bool SetVolume(const pa_cvolume& volume);
    // Of the sink by that name; refused runs on the loop thread when the server refuses.
    bool SetMute(const QString& sinkName, bool mute, std::function<void()> refused);

    // Runs on the loop thread with the sink as the server told it, after each answer
    // about it; after Unlisten it is never called again.
    using Listener = std::function<void(const PulseSinkInfo&)>;
    int Listen(Listener listener);
    void Unlisten(int id);

    // Tests: the next Open asks the server again.
    void Forget();

    DefaultSinkWatch(const DefaultSinkWatch&) = delete;
    DefaultSinkWatch& operator=(const DefaultSinkWatch&) = delete;

private:
    DefaultSinkWatch() = default;
    ~DefaultSinkWatch();
    void ReadServer();
    void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnMuteSet(pa_context* context, int success, void* data);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);

    PulseClient& connection = PulseClient::Shared();
    int subscription = 0;
    mutable std::mutex mutex;  // what follows, written on the loop thread
    unsigned generation = 0;   // of the connection the state was read on
    bool reading = false;      // a question about the server is out
    bool again = false;        // the default may have changed since that question went out
    std::optional<PulseServerInfo> server;
    std::optional<PulseSinkInfo> sink;
    std::mutex listenersMutex;
    std::vector<std::pair<int, Listener>> listeners;
    int lastListener = 0;
};

}  // namespace kiroda
