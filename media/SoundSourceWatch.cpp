#include "media/SoundSourceWatch.h"

#include "platform/PulseClient.h"
#include "platform/PulseLoopSync.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <QMetaObject>

#include <mutex>
#include <set>
#include <unistd.h>

namespace kiroda {

// What the connection's thread learns of the watched source, under mutex; owner is
// cleared when the watch stops, after which nothing reaches it.
struct SoundSourceWatch::Follow : std::enable_shared_from_this<Follow> {
    std::mutex mutex;
    SoundSourceWatch* owner = nullptr;
    std::string name;
    uint32_t source = PA_INVALID_INDEX;
    std::set<uint32_t> streams;  // this process's streams that read from the source
    bool lost = false;

    void Lose() {
        std::lock_guard lock(mutex);
        if (lost || !owner) return;
        lost = true;
        SoundSourceWatch* watch = owner;
        QMetaObject::invokeMethod(
            watch, [watch, self = shared_from_this()] { watch->OnLost(self.get()); }, Qt::QueuedConnection);
    }
};

namespace {

// The longest Watch waits for the connection when it is not made yet (it normally is:
// the source was looked up over it).
constexpr PulseClient::Bound ConnectBound{40};

using Held = std::shared_ptr<SoundSourceWatch::Follow>;

std::string StringProperty(GstElement* element, const char* property) {
    // g_object_get warns about a property the class lacks, so such an element gives an empty name
    // instead.
    if (!element || !g_object_class_find_property(G_OBJECT_GET_CLASS(element), property)) return {};
    gchar* raw = nullptr;
    g_object_get(element, property, &raw, nullptr);
    const CharsRef value(raw);
    return value ? value.get() : "";
}

// The follow a question answers to lives until the question is answered or dropped with
// the connection.
pa_operation* Keep(pa_operation* operation, Held* held) {
    if (!operation) {
        delete held;
        return nullptr;
    }
    pa_operation_set_state_callback(
        operation,
        [](pa_operation* o, void* data) {
            const PulseLoopCallback turn;
            if (pa_operation_get_state(o) != PA_OPERATION_RUNNING) delete static_cast<Held*>(data);
        },
        held);
    return operation;
}

void OnSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    const PulseLoopCallback turn;
    SoundSourceWatch::Follow& follow = **static_cast<Held*>(data);
    if (eol == 0 && info) {
        std::lock_guard lock(follow.mutex);
        follow.source = info->index;
        return;
    }
    bool known = false;
    {
        std::lock_guard lock(follow.mutex);
        known = follow.source != PA_INVALID_INDEX;
    }
    if (!known) follow.Lose();  // gone before the watch began
}

bool OfThisProcess(const pa_source_output_info& stream) {
    static const std::string pid = std::to_string(getpid());
    const char* process = pa_proplist_gets(stream.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    return process && pid == process;
}

void OnStream(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    const PulseLoopCallback turn;
    if (eol != 0 || !info) return;
    SoundSourceWatch::Follow& follow = **static_cast<Held*>(data);
    bool moved = false;
    {
        std::lock_guard lock(follow.mutex);
        if (follow.source == PA_INVALID_INDEX) return;
        if (info->source == follow.source) {
            if (OfThisProcess(*info)) follow.streams.insert(info->index);
        } else {
            moved = follow.streams.count(info->index) != 0;
        }
    }
    if (moved) follow.Lose();
}

void AskStream(pa_context* context, uint32_t index, const Held& follow) {
    auto* held = new Held(follow);
    PulseOperation(Keep(pa_context_get_source_output_info(context, index, &OnStream, held), held));
}

// Loop thread, with the loop locked.
void OnEvent(const Held& follow, pa_context* context, pa_subscription_event_type_t type, uint32_t index) {
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    bool ask = false;
    bool gone = false;
    {
        std::lock_guard lock(follow->mutex);
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            gone = kind == PA_SUBSCRIPTION_EVENT_REMOVE && index == follow->source;
        } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            follow->streams.erase(index);
        } else {
            // A new stream may be the recording's, which starts a moment after the watch;
            // of the known ones, a change may be a move.
            ask = kind == PA_SUBSCRIPTION_EVENT_NEW || follow->streams.count(index) != 0;
        }
    }
    if (gone) follow->Lose();
    if (ask) AskStream(context, index, follow);
}

}  // namespace

SoundSourceWatch::SoundSourceWatch() = default;

SoundSourceWatch::~SoundSourceWatch() { Stop(); }

std::string SoundSourceWatch::SourceName(GstElement* source) { return StringProperty(source, "device"); }

void SoundSourceWatch::Watch(GstElement*, const std::string& sourceName, std::function<void()> onLost) {
    Stop();
    if (sourceName.empty()) return;
    PulseClient& connection = PulseClient::Shared();
    if (!connection.Connect(ConnectBound)) return;
    follow = std::make_shared<Follow>();
    follow->owner = this;
    follow->name = sourceName;
    lost = std::move(onLost);
    subscription = connection.Subscribe(
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
        [f = follow](pa_context* c, pa_subscription_event_type_t type, uint32_t index) { OnEvent(f, c, type, index); });
    // The server answers in order: the source's index is known before its streams are listed.
    connection.Send([this](pa_context* c) {
        auto* held = new Held(follow);
        return Keep(pa_context_get_source_info_by_name(c, follow->name.c_str(), &OnSource, held), held);
    });
    connection.Send([this](pa_context* c) {
        auto* held = new Held(follow);
        return Keep(pa_context_get_source_output_info_list(c, &OnStream, held), held);
    });
}

void SoundSourceWatch::Stop() {
    if (subscription) PulseClient::Shared().Unsubscribe(std::exchange(subscription, 0));
    if (follow) {
        std::lock_guard lock(follow->mutex);
        follow->owner = nullptr;
    }
    follow.reset();
    lost = nullptr;
}

void SoundSourceWatch::OnLost(const Follow* lostOne) {
    if (lostOne != follow.get()) return;  // of a watch that has stopped since
    // The call may end the recording, and with it this watch.
    const std::function<void()> call = std::exchange(lost, nullptr);
    Stop();
    if (call) call();
}

}  // namespace kiroda
