#include "mixer/DefaultSinkWatch.h"

#include "platform/PulseLoopSync.h"
#include "platform/SettingsStore.h"

#include <memory>

namespace kiroda {
namespace {

QString Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

}  // namespace

DefaultSinkWatch& DefaultSinkWatch::Shared() {
    static DefaultSinkWatch watch;
    return watch;
}

DefaultSinkWatch::~DefaultSinkWatch() {
    if (subscription) connection.Unsubscribe(subscription);
}

bool DefaultSinkWatch::Open(Bound bound) {
    if (!connection.Connect(bound)) return false;
    if (!subscription)
        subscription = connection.Subscribe(
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
            [this](pa_context* c, pa_subscription_event_type_t type, uint32_t index) { OnEvent(c, type, index); });
    bool ask = false;
    {
        std::lock_guard lock(mutex);
        // What was read on a connection that broke is of a server that may have gone.
        if (generation != connection.Generation()) {
            generation = connection.Generation();
            server.reset();
            sink.reset();
            reading = false;
            again = false;
        }
        ask = !sink && !reading;
        if (ask) reading = true;
    }
    // A question already out that was not answered in time is not waited for again: a
    // hung server costs the bound once, not at every click.
    if (!ask) return Sink().has_value();
    ReadServer();
    return connection.WaitUntil(
        [this] {
            std::lock_guard lock(mutex);
            return sink.has_value();
        },
        bound);
}

std::optional<PulseSinkInfo> DefaultSinkWatch::Sink() const {
    std::lock_guard lock(mutex);
    return sink;
}

std::optional<PulseServerInfo> DefaultSinkWatch::Server() const {
    std::lock_guard lock(mutex);
    return server;
}

bool DefaultSinkWatch::SetVolume(const pa_cvolume& volume) {
    QByteArray name;
    {
        std::lock_guard lock(mutex);
        if (!sink) return false;
        name = sink->name.toUtf8();
        sink->volume = volume;
    }
    return connection.Send([&](pa_context* c) {
        return pa_context_set_sink_volume_by_name(c, name.constData(), &volume, nullptr, nullptr);
    });
}

bool DefaultSinkWatch::SetMute(const QString& sinkName, bool mute, std::function<void()> refused) {
    {
        std::lock_guard lock(mutex);
        if (sink && sink->name == sinkName) sink->mute = mute;
    }
    if (!connection.IsReady()) return false;
    // A recording keeps the mute it found in the settings, for a start after a crash to
    // give it back: the request goes out only once what was asked of the settings before
    // is on disk.
    SettingsStore::AfterWrites([this, name = sinkName.toUtf8(), mute, refused = std::move(refused)]() mutable {
        auto* told = new std::function<void()>(std::move(refused));
        const bool sent = connection.Send([&](pa_context* c) {
            return pa_context_set_sink_mute_by_name(c, name.constData(), mute ? 1 : 0, &OnMuteSet, told);
        });
        if (!sent) {
            if (*told) (*told)();
            delete told;
        }
    });
    return true;
}

// Loop thread: the server's answer to a mute request.
void DefaultSinkWatch::OnMuteSet(pa_context*, int success, void* data) {
    const PulseLoopCallback turn;
    const std::unique_ptr<std::function<void()>> refused(static_cast<std::function<void()>*>(data));
    if (success == 0 && *refused) (*refused)();
}

int DefaultSinkWatch::Listen(Listener listener) {
    std::lock_guard lock(listenersMutex);
    listeners.emplace_back(++lastListener, std::move(listener));
    return lastListener;
}

void DefaultSinkWatch::Unlisten(int id) {
    std::lock_guard lock(listenersMutex);
    std::erase_if(listeners, [id](const auto& l) { return l.first == id; });
}

void DefaultSinkWatch::Forget() {
    std::lock_guard lock(mutex);
    server.reset();
    sink.reset();
    reading = false;
    again = false;
}

void DefaultSinkWatch::ReadServer() {
    if (!connection.Send([this](pa_context* c) { return pa_context_get_server_info(c, &OnServerInfo, this); })) {
        std::lock_guard lock(mutex);
        reading = false;
    }
}

// Loop thread, with the loop locked: the requests go straight onto the context.
void DefaultSinkWatch::OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index) {
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    std::lock_guard lock(mutex);
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && sink && index == sink->index &&
        kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        PulseOperation(pa_context_get_sink_info_by_index(context, index, &OnSinkInfo, this));
        return;
    }
    // Another sink may have become the default, or the default one went.
    const bool defaultMayHaveChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER ||
                                       (facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE);
    if (!defaultMayHaveChanged) return;
    // The answer to a question already out may tell of the old default: asked again then.
    if (reading) {
        again = true;
        return;
    }
    reading = true;
    PulseOperation(pa_context_get_server_info(context, &OnServerInfo, this));
}

void DefaultSinkWatch::OnServerInfo(pa_context* context, const pa_server_info* info, void* data) {
    const PulseLoopCallback turn;
    auto* self = static_cast<DefaultSinkWatch*>(data);
    std::lock_guard lock(self->mutex);
    if (!info || !info->default_sink_name) {
        self->reading = false;
        self->again = false;
        self->connection.Wake();
        return;
    }
    self->server = PulseServerInfo{Text(info->server_name), Text(info->server_version), Text(info->default_sink_name),
                                   Text(info->default_source_name)};
    // The sink is read again also when it stays the default: it may have come back.
    PulseOperation(pa_context_get_sink_info_by_name(context, info->default_sink_name, &OnSinkInfo, self));
}

void DefaultSinkWatch::OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* data) {
    const PulseLoopCallback turn;
    auto* self = static_cast<DefaultSinkWatch*>(data);
    if (eol == 0 && info) {
        PulseSinkInfo read;
        PulseClient::CopySinkInfo(*info, read);
        {
            std::lock_guard lock(self->mutex);
            self->sink = read;
        }
        std::lock_guard lock(self->listenersMutex);
        for (const auto& [id, listener] : self->listeners) listener(read);
        return;
    }
    {
        std::lock_guard lock(self->mutex);
        if (eol < 0) self->sink.reset();  // no such sink (any more)
        if (std::exchange(self->again, false)) {
            PulseOperation(pa_context_get_server_info(context, &OnServerInfo, self));
            return;
        }
        self->reading = false;
    }
    self->connection.Wake();
}

}  // namespace kiroda
