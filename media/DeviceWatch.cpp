#include "media/DeviceWatch.h"

#include <algorithm>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>

#include "media/GraphUtils.h"
#include "platform/DebugOutput.h"
#include "platform/PulseClient.h"
#include "platform/PulseLoopSync.h"

namespace kiroda {
namespace {

constexpr const char* CaptureClasses[] = {"Video/Source", "Audio/Source"};

bool ProvidesCapture(GstDeviceProviderFactory* factory) {
    return std::any_of(std::begin(CaptureClasses), std::end(CaptureClasses),
                       [&](const char* klass) { return gst_device_provider_factory_has_classes(factory, klass); });
}

// A sound server lists the monitors of its outputs as sources too; they are not microphones.
bool IsMonitor(GstDevice* device) {
    const StructureRef props(gst_device_get_properties(device));
    if (!props) return false;
    const gchar* klass = gst_structure_get_string(props.get(), "device.class");
    return klass && g_str_equal(klass, "monitor");
}

// The names of the providers that provider stands in for (a sound server over the
// sound cards it drives): their devices would be listed twice.
std::vector<std::string> HiddenBy(GstDeviceProvider* provider) {
    std::vector<std::string> names;
    const StrvRef hidden(gst_device_provider_get_hidden_providers(provider));
    for (gchar** name = hidden.get(); name && *name; ++name) names.emplace_back(*name);
    return names;
}

const char* FactoryName(GstDeviceProvider* provider) {
    return GST_OBJECT_NAME(gst_device_provider_get_factory(provider));
}

// Nobody reads the providers' device messages: the lists are what is asked for.
void DropMessages(GstDeviceProvider* provider) {
    const BusRef bus = BusRef::Adopt(gst_device_provider_get_bus(provider));
    while (MessageRef message{gst_bus_pop(bus.get())}) {
    }
}

// The first device of the class the provider lists now: a started provider answers from
// the list it keeps, one that is not probes its devices.
DeviceRef FirstListed(GstDeviceProvider* provider, const char* deviceClass) {
    GList* devices = gst_device_provider_get_devices(provider);
    DeviceRef found;
    for (GList* l = devices; l; l = l->next) {
        DeviceRef device = DeviceRef::Adopt(GST_DEVICE(l->data));
        if (!found && gst_device_has_classes(device.get(), deviceClass) && !IsMonitor(device.get()))
            found = std::move(device);
    }
    g_list_free(devices);
    return found;
}

// What the provider finds when it looks now rather than what it has followed: a provider
// learns of a new device only a moment after it appears. A second instance of its type,
// not started, probes, on a thread of its own: a probe waits for the device system
// without a bound (a hung sound server holds it for as long as it hangs), so the lookup
// waits at most ProbeBound and then goes on without it. A probe that outlasts it ends
// by itself and drops what it found.
DeviceRef FirstProbed(GstDeviceProvider* provider, const char* deviceClass) {
    struct Probe {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        DeviceRef found;
    };
    auto probe = std::make_shared<Probe>();
    const GType type = G_OBJECT_TYPE(provider);
    try {
        std::thread([probe, type, deviceClass = std::string(deviceClass)] {
            const DeviceProviderRef prober =
                DeviceProviderRef::RefSink(static_cast<GstDeviceProvider*>(g_object_new(type, nullptr)));
            DeviceRef found = prober ? FirstListed(prober.get(), deviceClass.c_str()) : DeviceRef{};
            {
                std::lock_guard lock(probe->mutex);
                probe->found = std::move(found);
                probe->done = true;
            }
            probe->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock lock(probe->mutex);
    if (!probe->ended.wait_for(lock, DeviceWatch::ProbeBound, [&] { return probe->done; })) {
        OutputDebugString(QStringLiteral("device probe of %1 not answered in time").arg(FactoryName(provider)));
        return {};
    }
    return std::move(probe->found);
}

// The sound server's name of a source its provider lists; empty for other devices.
std::string SoundServerName(GstDevice* device) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) return {};
    gchar* name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    const CharsRef held(name);
    return held ? held.get() : "";
}

struct SourceQuestion {
    PulseClient::Request* request = nullptr;
    bool found = false;
};

// Whether the sound server still has a source: known there, gone, or no answer in time.

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
    const PulseLoopCallback turn;
    auto* question = static_cast<SourceQuestion*>(data);
    if (info) question->found = true;
    if (eol != 0) question->request->Finish(eol > 0);
}

}  // namespace

DeviceWatch& DeviceWatch::Shared() {
    static DeviceWatch watch;
    return watch;
}

DeviceWatch::DeviceWatch() = default;

DeviceWatch::~DeviceWatch() {
    for (Provider& p : providers)
        if (p.started) gst_device_provider_stop(p.provider.get());
}

void DeviceWatch::FindProvidersLocked() {
    providersFound = true;
    EnsureMediaFramework();
    GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
    std::vector<DeviceProviderRef> all;
    std::vector<std::string> hidden;
    for (GList* l = factories; l; l = l->next) {
        auto* factory = GST_DEVICE_PROVIDER_FACTORY(l->data);
        if (!ProvidesCapture(factory)) continue;
        DeviceProviderRef provider = DeviceProviderRef::Adopt(gst_device_provider_factory_get(factory));
        if (!provider) continue;
        for (std::string& name : HiddenBy(provider.get())) hidden.push_back(std::move(name));
        all.push_back(std::move(provider));
    }
    gst_plugin_feature_list_free(factories);
    for (DeviceProviderRef& provider : all)
        if (std::find(hidden.begin(), hidden.end(), FactoryName(provider.get())) == hidden.end())
            providers.push_back({std::move(provider)});
}

DeviceWatch::Presence DeviceWatch::StillThereLocked(GstDevice* device) {
    const std::string name = SoundServerName(device);
    if (name.empty()) return Presence::Known;
    PulseClient& soundServer = PulseClient::Shared();
    soundServer.Connect(ServerBound);
    SourceQuestion question;
    const bool answered = soundServer.Call(
        [&](pa_context* context, PulseClient::Request& request) {
            question.request = &request;
            return pa_context_get_source_info_by_name(context, name.c_str(), &OnSourceInfo, &question);
        },
        ServerBound);
    if (!answered) return Presence::Unanswered;
    return question.found ? Presence::Known : Presence::Gone;
}

DeviceRef DeviceWatch::FirstDevice(const char* deviceClass) {
    std::lock_guard lock(mutex);
    if (!providersFound) FindProvidersLocked();
    std::vector<GstDeviceProvider*> following;
    for (Provider& p : providers) {
        if (!gst_device_provider_factory_has_classes(gst_device_provider_get_factory(p.provider.get()), deviceClass))
            continue;
        if (!p.tried) {
            p.tried = true;
            p.started =
                gst_device_provider_can_monitor(p.provider.get()) && gst_device_provider_start(p.provider.get());
        }
        DeviceRef device = FirstListed(p.provider.get(), deviceClass);
        if (p.started) {
            DropMessages(p.provider.get());
            following.push_back(p.provider.get());
            // A server that does not answer now still has its sources: what records from
            // them waits for it, as it would have had it hung a moment later.
            if (device && StillThereLocked(device.get()) == Presence::Gone)
                device = FirstProbed(p.provider.get(), deviceClass);
        }
        if (device) return device;
    }
    // None known: one may have come since the providers last heard. Rare, and without a
    // device the lookup ends in a message anyway.
    for (GstDeviceProvider* provider : following)
        if (DeviceRef device = FirstProbed(provider, deviceClass)) return device;
    return {};
}

}  // namespace kiroda
