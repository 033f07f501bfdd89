/*
 * Turns libpulse's asynchronous replies into plain return values by running a private main loop on
 * the caller's thread. The constructor connects; after that Sources and SetSourcePort each send
 * one request and pass it to Wait, which drives Iterate while the reply callback fills a local of
 * the waiting method. One deadline, fixed at construction, covers the connecting and all later
 * questions together, so an object kept past it gets no more answers.
 */
#include "micarray/PulseSources.h"

#include <cstring>

namespace kiroda {

bool IsMicArray(const SourceSummary& source) {
    // A source without a form factor has an empty string here and fails, as does a built-in
    // microphone with one channel.
    return !source.monitor && source.formFactor == "internal" && source.channels >= 2;
}

PulseConnection::PulseConnection(std::chrono::milliseconds bound)
    : deadline(std::chrono::steady_clock::now() + bound), loop(pa_mainloop_new()) {
    if (!loop) return;
    context.reset(pa_context_new(pa_mainloop_get_api(loop.get()), "Kiroda"));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    // Ends when the context is ready, has failed or the deadline passes; IsReady tells these
    // apart.
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())) &&
           pa_context_get_state(context.get()) != PA_CONTEXT_READY && Iterate()) {
    }
}

bool PulseConnection::IsReady() const { return context && pa_context_get_state(context.get()) == PA_CONTEXT_READY; }

bool PulseConnection::Iterate() {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // Must come before the prepare: libpulse takes a negative timeout as waiting forever.
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop.get(), static_cast<int>(left.count())) < 0) return false;
    if (pa_mainloop_poll(loop.get()) < 0) return false;
    return pa_mainloop_dispatch(loop.get()) >= 0;
}

bool PulseConnection::Wait(pa_operation* operation) {
    const PulseOperation held(operation);
    if (!held) return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && Iterate()) {
    }
    // DONE means only that the server answered, not that it agreed.
    return pa_operation_get_state(operation) == PA_OPERATION_DONE;
}

std::vector<SourceSummary> PulseConnection::Sources() {
    std::vector<SourceSummary> sources;
    if (!IsReady()) return sources;
    auto collect = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        if (eol || !info) return;
        SourceSummary source;
        source.name = info->name ? info->name : "";
        const char* formFactor = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
        source.formFactor = formFactor ? formFactor : "";
        source.channels = info->channel_map.channels;
        source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        for (uint32_t i = 0; i < info->n_ports; ++i) {
            const pa_source_port_info* port = info->ports[i];
            // A port whose state the server doesn't know counts as available.
            source.ports.push_back({port->name ? port->name : "", port->description ? port->description : "",
                                    port->available != PA_PORT_AVAILABLE_NO});
        }
        if (info->active_port && info->active_port->name) source.activePort = info->active_port->name;
        static_cast<std::vector<SourceSummary>*>(data)->push_back(std::move(source));
    };
    // The result is ignored, so an empty list can also mean that no answer came.
    Wait(pa_context_get_source_info_list(context.get(), collect, &sources));
    return sources;
}

bool PulseConnection::SetSourcePort(const std::string& source, const std::string& port) {
    if (!IsReady()) return false;
    bool accepted = false;
    auto result = [](pa_context*, int success, void* data) { *static_cast<bool*>(data) = success != 0; };
    return Wait(pa_context_set_source_port_by_name(context.get(), source.c_str(), port.c_str(), result, &accepted)) &&
           accepted;
}

}  // namespace kiroda
