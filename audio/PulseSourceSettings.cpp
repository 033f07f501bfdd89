/*
 * Reads and changes one source, addressed by name, over the shared PulseClient connection. Each
 * operation starts an asynchronous libpulse request inside Call, and its callback ends the wait
 * through Request::Finish. Read also remembers the source's index, because change events carry an
 * index and no name. The subscription uses that index to drop events of other sources.
 */
#include "audio/PulseSourceSettings.h"

#include "platform/PulseClient.h"
#include "platform/PulseLoopSync.h"

namespace kiroda {
namespace {

// Copies everything out, since libpulse's info is valid only during the callback. Ports keep the
// server's order, so activePort indexes both lists.
SourceState StateOf(const pa_source_info& info) {
    SourceState state;
    for (uint8_t c = 0; c < info.volume.channels; ++c) {
        state.channelNames.emplace_back(pa_channel_position_to_pretty_string(info.channel_map.map[c]));
        state.volumes.push_back(info.volume.values[c]);
    }
    state.mute = info.mute != 0;
    for (uint32_t p = 0; p < info.n_ports; ++p) {
        const pa_source_port_info* port = info.ports[p];
        // Only a definite "no" counts as unplugged; a port whose availability the server does not
        // know stays usable.
        state.ports.push_back({port->name ? port->name : "", port->description ? port->description : "",
                               port->available != PA_PORT_AVAILABLE_NO});
        // active_port points at one of the entries in ports, so comparing addresses is enough;
        // without an active port the index stays -1.
        if (port == info.active_port) state.activePort = static_cast<int>(p);
    }
    return state;
}

// Carries the result from the callback on libpulse's side to Read, on whose stack it lives.
struct SourceAnswer {
    PulseClient::Request* request = nullptr;
    std::optional<SourceState> state;
    uint32_t index = PA_INVALID_INDEX;
};

}  // namespace

PulseSourceSettings::PulseSourceSettings(std::string source, std::function<void()> changed,
                                         std::chrono::milliseconds bound)
    : source(std::move(source)), changed(std::move(changed)), bound(bound), connection(PulseClient::Shared()) {
    // Without a connection subscription stays 0, which the destructor takes as nothing to end.
    if (!connection.Connect(bound)) return;
    subscription = connection.Subscribe(PA_SUBSCRIPTION_MASK_SOURCE,
                                        [this](pa_context*, pa_subscription_event_type_t, uint32_t index) {
                                            // Until the first successful Read the index is unknown
                                            // and events of every source pass. It is atomic
                                            // because Read stores it on the caller's thread while
                                            // this runs on libpulse's.
                                            const uint32_t ours = sourceIndex.load();
                                            if (ours != PA_INVALID_INDEX && index != ours) return;
                                            if (this->changed) this->changed();
                                        });
}

PulseSourceSettings::~PulseSourceSettings() {
    // After this no change reaches the settings that are gone.
    if (subscription) connection.Unsubscribe(subscription);
}

bool PulseSourceSettings::IsReady() { return connection.IsReady(); }

// Shared by the three setters, which pass their Request as data.
void PulseSourceSettings::OnSuccess(pa_context*, int success, void* data) {
    const PulseLoopCallback turn;
    static_cast<PulseClient::Request*>(data)->Finish(success != 0);
}

std::optional<SourceState> PulseSourceSettings::Read() {
    SourceAnswer answer;
    // libpulse calls this once with the source and eol 0, then again with eol 1 to close the list;
    // an unknown name brings a single call with a negative eol. Finishing only on a nonzero eol
    // keeps the request alive until the last call.
    const auto collect = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        const PulseLoopCallback turn;
        auto* a = static_cast<SourceAnswer*>(data);
        if (!eol && info) {
            a->state = StateOf(*info);
            a->index = info->index;
        }
        if (eol) a->request->Finish(eol > 0 && a->state.has_value());
    };
    const bool answered = connection.Call(
        [&](pa_context* c, PulseClient::Request& request) {
            answer.request = &request;
            return pa_context_get_source_info_by_name(c, source.c_str(), collect, &answer);
        },
        bound);
    if (!answered) return std::nullopt;
    // Reached only after a good answer, so a failed read leaves the earlier index in place.
    sourceIndex = answer.index;
    return answer.state;
}

bool PulseSourceSettings::SetVolumes(const std::vector<pa_volume_t>& volumes) {
    pa_cvolume volume{};
    // Checked before the copy, as values has room for PA_CHANNELS_MAX entries only.
    if (volumes.empty() || volumes.size() > PA_CHANNELS_MAX) return false;
    volume.channels = static_cast<uint8_t>(volumes.size());
    for (size_t c = 0; c < volumes.size(); ++c) volume.values[c] = volumes[c];
    if (!pa_cvolume_valid(&volume)) return false;
    return connection.Call(
        [&](pa_context* c, PulseClient::Request& request) {
            return pa_context_set_source_volume_by_name(c, source.c_str(), &volume, OnSuccess, &request);
        },
        bound);
}

bool PulseSourceSettings::SetMute(bool mute) {
    return connection.Call(
        [&](pa_context* c, PulseClient::Request& request) {
            return pa_context_set_source_mute_by_name(c, source.c_str(), mute, OnSuccess, &request);
        },
        bound);
}

bool PulseSourceSettings::SetPort(const std::string& port) {
    return connection.Call(
        [&](pa_context* c, PulseClient::Request& request) {
            return pa_context_set_source_port_by_name(c, source.c_str(), port.c_str(), OnSuccess, &request);
        },
        bound);
}

}  // namespace kiroda
