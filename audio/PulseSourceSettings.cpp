/*
 * Reads and changes one source through libpulse's asynchronous calls, made to look synchronous. A
 * request locks the loop, starts an operation with a Request on the caller's stack and waits; the
 * callback runs on the loop's thread, fills the Request and signals. Changes on the server come in
 * through a subscription and are passed to changed. Connecting is done in the constructor, and
 * when no connection comes up, IsReady is false and the requests fail.
 */
#include "audio/PulseSourceSettings.h"

#include "platform/PulseWait.h"

namespace kiroda {

// What a callback hands back to the waiting caller; touched only with the loop locked.
struct PulseSourceSettings::Request {
    explicit Request(pa_threaded_mainloop* loop) : loop(loop) {}
    pa_threaded_mainloop* loop;
    bool success = false;
    std::optional<SourceState> state;
    uint32_t index = PA_INVALID_INDEX;
};

namespace {

// Signals each change of the context's state, so that the wait in Connect looks at the state
// again.
void SignalLoop(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

// Copies all it needs, because libpulse keeps info and its strings valid only during the callback.
SourceState StateOf(const pa_source_info& info) {
    SourceState state;
    for (uint8_t c = 0; c < info.volume.channels; ++c) {
        state.channelNames.emplace_back(pa_channel_position_to_pretty_string(info.channel_map.map[c]));
        state.volumes.push_back(info.volume.values[c]);
    }
    state.mute = info.mute != 0;
    for (uint32_t p = 0; p < info.n_ports; ++p) {
        const pa_source_port_info* port = info.ports[p];
        // Missing texts become empty strings, as a std::string cannot be built from null. A port
        // whose plug state the server does not know counts as available.
        state.ports.push_back({port->name ? port->name : "", port->description ? port->description : "",
                               port->available != PA_PORT_AVAILABLE_NO});
        // active_port points to one of the entries in ports, so comparing addresses finds its
        // index; with no active port the index stays -1.
        if (port == info.active_port) state.activePort = static_cast<int>(p);
    }
    return state;
}

}  // namespace

PulseSourceSettings::PulseSourceSettings(std::string source, std::function<void()> changed,
                                         std::chrono::milliseconds bound)
    : source(std::move(source)), changed(std::move(changed)), bound(bound), loop(pa_threaded_mainloop_new()) {
    if (!loop) return;
    context.reset(pa_context_new(pa_threaded_mainloop_get_api(loop.get()), "Kiroda"));
    if (!context) return;
    pa_context_set_state_callback(context.get(), SignalLoop, loop.get());
    if (pa_threaded_mainloop_start(loop.get()) < 0) return;
    // From the start of the loop's thread on, the context may be touched only with the loop
    // locked.
    PulseLoopLock lock(loop.get());
    Connect();
}

PulseSourceSettings::~PulseSourceSettings() {
    // The context goes with the loop locked, the loop after it.
    if (context) {
        // The inner block releases the lock before the loop it belongs to goes.
        PulseLoopLock lock(loop.get());
        context.reset();
    }
    loop.reset();
}

bool PulseSourceSettings::Connect() {
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // A failed or closed context ends the wait as well as a ready one, so the state is checked
    // once more afterwards.
    const bool ready = WaitOnPulseLoop(loop.get(), context.get(), bound, [this] {
        const pa_context_state_t state = pa_context_get_state(context.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }) && pa_context_get_state(context.get()) == PA_CONTEXT_READY;
    if (!ready) return false;
    // Set before subscribing, so that the first event already finds its handler.
    pa_context_set_subscribe_callback(context.get(), OnEvent, this);
    Request request(loop.get());
    return Succeeded(pa_context_subscribe(context.get(), PA_SUBSCRIPTION_MASK_SOURCE, OnSuccess, &request), request);
}

// Takes the lock itself; the requests below call it before they take their own.
bool PulseSourceSettings::IsReady() {
    if (!context) return false;
    PulseLoopLock lock(loop.get());
    return pa_context_get_state(context.get()) == PA_CONTEXT_READY;
}

bool PulseSourceSettings::Wait(pa_operation* operation) {
    const PulseOperation held(operation);
    // libpulse returns no operation when the request could not even be sent.
    if (!held) return false;
    WaitOnPulseLoop(loop.get(), context.get(), bound,
                    [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // A late answer must not reach a request that is gone.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    // An operation cancelled above, or one ended by a lost connection, is not DONE and so counts
    // as failed.
    return pa_operation_get_state(operation) == PA_OPERATION_DONE;
}

// An operation is DONE even when the server refused the change; request.success carries the
// server's actual answer.
bool PulseSourceSettings::Succeeded(pa_operation* operation, Request& request) {
    return Wait(operation) && request.success;
}

void PulseSourceSettings::OnSuccess(pa_context*, int success, void* data) {
    auto* request = static_cast<Request*>(data);
    request->success = success != 0;
    pa_threaded_mainloop_signal(request->loop, 0);
}

void PulseSourceSettings::OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
    auto* self = static_cast<PulseSourceSettings*>(data);
    // The facility bits tell what kind of object the event is about; new, changed and removed
    // sources all pass.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE) return;
    // Until a Read has found the source its index is unknown, and events of every source are let
    // through.
    if (self->sourceIndex != PA_INVALID_INDEX && index != self->sourceIndex) return;
    // This runs on the loop's thread, where waiting for an answer would block the very thread that
    // delivers it; changed must therefore not call back into the requests here.
    if (self->changed) self->changed();
}

std::optional<SourceState> PulseSourceSettings::Read() {
    if (!IsReady()) return std::nullopt;
    PulseLoopLock lock(loop.get());
    Request request(loop.get());
    auto collect = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* r = static_cast<Request*>(data);
        // libpulse calls once with the source and once more with eol set, without info. For an
        // unknown name only the second call comes, and state stays empty.
        if (!eol && info) {
            r->state = StateOf(*info);
            r->index = info->index;
        }
        pa_threaded_mainloop_signal(r->loop, 0);
    };
    if (!Wait(pa_context_get_source_info_by_name(context.get(), source.c_str(), collect, &request)))
        return std::nullopt;
    // Written with the loop still locked, because OnEvent reads it on the loop's thread. A source
    // that was not found leaves the old index in place.
    if (request.state) sourceIndex = request.index;
    return request.state;
}

bool PulseSourceSettings::SetVolumes(const std::vector<pa_volume_t>& volumes) {
    pa_cvolume volume{};
    // volume.values has room for PA_CHANNELS_MAX entries, so the count is checked before the
    // copying.
    if (volumes.empty() || volumes.size() > PA_CHANNELS_MAX || !IsReady()) return false;
    volume.channels = static_cast<uint8_t>(volumes.size());
    for (size_t c = 0; c < volumes.size(); ++c) volume.values[c] = volumes[c];
    if (!pa_cvolume_valid(&volume)) return false;
    PulseLoopLock lock(loop.get());
    Request request(loop.get());
    return Succeeded(
        pa_context_set_source_volume_by_name(context.get(), source.c_str(), &volume, OnSuccess, &request), request);
}

bool PulseSourceSettings::SetMute(bool mute) {
    if (!IsReady()) return false;
    PulseLoopLock lock(loop.get());
    Request request(loop.get());
    return Succeeded(pa_context_set_source_mute_by_name(context.get(), source.c_str(), mute, OnSuccess, &request),
                     request);
}

bool PulseSourceSettings::SetPort(const std::string& port) {
    if (!IsReady()) return false;
    PulseLoopLock lock(loop.get());
    Request request(loop.get());
    return Succeeded(
        pa_context_set_source_port_by_name(context.get(), source.c_str(), port.c_str(), OnSuccess, &request), request);
}

}  // namespace kiroda
