/*
 * Keeps a connection to the PulseAudio server on a loop thread of its own and lets other threads
 * make time-bounded requests over it. Connect comes first; without a context requests fail at
 * once. Call issues an operation with the loop locked and waits until the callback, on the loop
 * thread, finishes the Request on the caller's stack; the typed queries add a place for their
 * answer through Ask. Server events go to the subscribers on the loop thread, while Post carries
 * work to the thread the client was made on.
 */
#include "platform/PulseClient.h"

#include "platform/PulseLoopSync.h"
#include "platform/PulseWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace kiroda {
namespace {

const QEvent::Type postedEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

QString Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// The answers of the typed requests: the callbacks run on the loop thread while the
// caller waits, and never after Call has returned.
template <typename Answer>
struct Pending {
    PulseClient::Request* request = nullptr;
    Answer answer{};
    // Set by the single-sink query once it has copied a sink, since the end of the list alone does
    // not tell whether there was one.
    bool found = false;
};

// The answer lives on this stack frame and learns its request before the operation is issued, so
// the callback can finish it. A failed or timed-out call gives nullopt, never a half-filled
// answer.
template <typename Answer, typename IssueRequest>
std::optional<Answer> Ask(PulseClient& connection, IssueRequest issue) {
    Pending<Answer> pending;
    const bool ok = connection.Call([&](pa_context* context, PulseClient::Request& request) {
        pending.request = &request;
        return issue(context, &pending);
    });
    if (!ok) return std::nullopt;
    return pending.answer;
}

// Here data is the Request itself, not a Pending as in the callbacks below.
void OnSuccess(pa_context*, int success, void* data) {
    const PulseLoopCallback turn;
    static_cast<PulseClient::Request*>(data)->Finish(success != 0);
}

void OnServerInfo(pa_context*, const pa_server_info* info, void* data) {
    const PulseLoopCallback turn;
    auto* pending = static_cast<Pending<PulseServerInfo>*>(data);
    if (info)
        pending->answer = {Text(info->server_name), Text(info->server_version), Text(info->default_sink_name),
                           Text(info->default_source_name)};
    pending->request->Finish(info != nullptr);
}

// Called once for each sink with eol 0, then a last time with eol above 0 at the end or below 0 on
// an error. The request is finished only on that last call; finishing at the sink would let the
// caller's answer go while a call is still to come.
void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    const PulseLoopCallback turn;
    auto* pending = static_cast<Pending<PulseSinkInfo>*>(data);
    if (eol == 0 && info && !pending->found) {
        PulseClient::CopySinkInfo(*info, pending->answer);
        pending->found = true;
    }
    if (eol != 0) pending->request->Finish(eol > 0 && pending->found);
}

// Three sinks make four calls: three raise the count to 3, the fourth finishes. An empty list is a
// success with 0 here, while OnSinkInfo fails on it.
void OnSinkCount(pa_context*, const pa_sink_info* info, int eol, void* data) {
    const PulseLoopCallback turn;
    auto* pending = static_cast<Pending<uint32_t>*>(data);
    if (eol == 0 && info) ++pending->answer;
    if (eol != 0) pending->request->Finish(eol > 0);
}

}  // namespace

// Belongs to the thread that made the client, so posted events are handled there, and only while
// that thread runs an event loop.
class PulseClient::Relay : public QObject {
public:
    explicit Relay(PulseClient& owner) : owner(owner) {}
    bool event(QEvent* event) override {
        if (event->type() != postedEventType) return QObject::event(event);
        owner.RunPosted();
        return true;
    }

private:
    PulseClient& owner;
};

void PulseClient::Request::Finish(bool success) {
    done = true;
    ok = success;
    SignalPulseLoop(loop);
}

PulseClient::PulseClient() : relay(std::make_unique<Relay>(*this)) {}

PulseClient& PulseClient::Shared() {
    static PulseClient connection;
    return connection;
}

PulseClient::~PulseClient() {
    if (loop) {
        // The loop thread is still running and may be using the context, so it is dropped under
        // the lock, and before the loop it was made on.
        PulseLoopLock lock(loop.get());
        context.reset();
    }
    // The loop thread ends before the relay goes, so nothing is posted to it afterwards;
    // what is still queued for it is dropped with it.
    loop.reset();
    relay.reset();
}

// With the loop locked (or before it runs).
bool PulseClient::NewContextLocked() {
    context.reset(pa_context_new(pa_threaded_mainloop_get_api(loop.get()), "Kiroda"));
    if (!context) return false;
    ++generation;
    pa_context_set_state_callback(context.get(), &PulseClient::OnState, this);
    pa_context_set_subscribe_callback(context.get(), &PulseClient::OnEvent, this);
    // This only starts connecting, and starts no server when none runs; OnState wakes the waiter
    // in Connect as the state moves on.
    return pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

bool PulseClient::Connect(Bound bound) {
    // Locks are taken in the order connectMutex, loop, subscriberMutex. OnEvent takes the last
    // with the loop already locked, so locking the loop while holding it could deadlock.
    std::lock_guard connecting(connectMutex);
    if (!loop) {
        loop.reset(pa_threaded_mainloop_new());
        if (!loop) return false;
        {
            PulseLoopLock lock(loop.get());
            if (!NewContextLocked()) return false;
        }
        if (pa_threaded_mainloop_start(loop.get()) < 0) return false;
    }
    PulseLoopLock lock(loop.get());
    // A failed or ended context cannot connect again and is replaced. One still connecting counts
    // as good, so a Connect after a timeout goes on waiting for the same attempt.
    if (!context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get()))) {
        if (!NewContextLocked()) return false;
    }
    const bool ready = WaitOnPulseLoop(loop.get(), context.get(), bound,
                                       [this] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; });
    // A new context has no subscriptions at the server, so those kept here are sent again.
    if (ready) SendSubscriptionLocked();
    return ready;
}

bool PulseClient::Answers(Bound bound) {
    // One bound covers both steps: of 1000 ms, a connect that takes 300 leaves 700 for the query.
    // The query is needed because a ready state alone does not show that the server still answers.
    const auto until = std::chrono::steady_clock::now() + bound;
    if (!Connect(bound)) return false;
    const auto left = std::chrono::duration_cast<Bound>(until - std::chrono::steady_clock::now());
    return left.count() > 0 && Call(
                                   [](pa_context* c, Request& request) {
                                       return pa_context_get_server_info(
                                           c,
                                           [](pa_context*, const pa_server_info* info, void* r) {
                                               const PulseLoopCallback turn;
                                               static_cast<Request*>(r)->Finish(info != nullptr);
                                           },
                                           &request);
                                   },
                                   left);
}

// The loop and the subscriptions stay, so a later Connect makes a new context on the same loop and
// asks for the same events again.
void PulseClient::Disconnect() {
    std::lock_guard connecting(connectMutex);
    if (!loop) return;
    PulseLoopLock lock(loop.get());
    context.reset();
}

bool PulseClient::IsReady() const {
    if (!loop || !context) return false;
    PulseLoopLock lock(loop.get());
    return pa_context_get_state(context.get()) == PA_CONTEXT_READY;
}

bool PulseClient::Call(const Issue& issue, Bound bound) {
    if (!loop || !context) return false;
    PulseLoopLock lock(loop.get());
    if (pa_context_get_state(context.get()) != PA_CONTEXT_READY) return false;
    Request request(loop.get());
    // Issued with the loop locked, so the callback cannot run before the wait below begins.
    const PulseOperation operation(issue(context.get(), request));
    if (!operation) return false;
    WaitOnPulseLoop(loop.get(), context.get(), bound, [&request] { return request.done; });
    // A late answer must not reach the request that is gone.
    if (!request.done) pa_operation_cancel(operation.get());
    return request.done && request.ok;
}

bool PulseClient::Send(const std::function<pa_operation*(pa_context*)>& issue) {
    if (!loop || !context) return false;
    PulseLoopLock lock(loop.get());
    if (pa_context_get_state(context.get()) != PA_CONTEXT_READY) return false;
    // True says that the request was issued, not that the server has carried it out.
    return PulseOperation(issue(context.get())) != nullptr;
}

bool PulseClient::WaitUntil(const std::function<bool()>& done, Bound bound) {
    if (!loop || !context) return done();
    PulseLoopLock lock(loop.get());
    return WaitOnPulseLoop(loop.get(), context.get(), bound, done);
}

void PulseClient::Wake() {
    if (loop) SignalPulseLoop(loop.get());
}

std::optional<PulseServerInfo> PulseClient::GetServerInfo() {
    return Ask<PulseServerInfo>(
        *this, [](pa_context* c, void* pending) { return pa_context_get_server_info(c, &OnServerInfo, pending); });
}

std::optional<PulseSinkInfo> PulseClient::GetSinkInfo(const QString& name) {
    // Named so that it outlives the call: the lambda hands the library a pointer into it.
    const QByteArray utf8 = name.toUtf8();
    return Ask<PulseSinkInfo>(*this, [&utf8](pa_context* c, void* pending) {
        return pa_context_get_sink_info_by_name(c, utf8.constData(), &OnSinkInfo, pending);
    });
}

std::optional<uint32_t> PulseClient::CountSinks() {
    return Ask<uint32_t>(
        *this, [](pa_context* c, void* pending) { return pa_context_get_sink_info_list(c, &OnSinkCount, pending); });
}

bool PulseClient::SetSinkVolume(const QString& name, const pa_cvolume& volume) {
    const QByteArray utf8 = name.toUtf8();
    return Call([&](pa_context* c, Request& request) {
        return pa_context_set_sink_volume_by_name(c, utf8.constData(), &volume, &OnSuccess, &request);
    });
}

void PulseClient::CopySinkInfo(const pa_sink_info& from, PulseSinkInfo& info) {
    info.index = from.index;
    info.name = Text(from.name);
    info.description = Text(from.description);
    info.volume = from.volume;
    info.mute = from.mute != 0;
}

void PulseClient::OnState(pa_context*, void* self) {
    const PulseLoopCallback turn;
    SignalPulseLoop(static_cast<PulseClient*>(self)->loop.get());
}

void PulseClient::OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self) {
    const PulseLoopCallback turn;
    auto* connection = static_cast<PulseClient*>(self);
    // The event type holds the facility as a number, the mask as a bit: sink 0 gives 1, source 1
    // gives 2, sink input 2 gives 4.
    const auto kind = static_cast<pa_subscription_mask_t>(1u << (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK));
    // Held while the handlers run, so once Unsubscribe has returned on another thread its handler
    // is neither running nor called again. A handler must therefore not subscribe or unsubscribe
    // itself.
    std::lock_guard guard(connection->subscriberMutex);
    for (const Subscription& s : connection->subscriptions)
        if (s.mask & kind) s.subscriber(context, type, index);
}

// With the loop locked: asks for what all subscribers want to hear of, without waiting.
void PulseClient::SendSubscriptionLocked() {
    // Each subscribe request replaces the one before, so the masks of all are joined: sinks (1)
    // and sink inputs (4) are asked for as 5.
    unsigned mask = PA_SUBSCRIPTION_MASK_NULL;
    {
        std::lock_guard guard(subscriberMutex);
        for (const Subscription& s : subscriptions) mask |= s.mask;
    }
    if (mask == PA_SUBSCRIPTION_MASK_NULL || pa_context_get_state(context.get()) != PA_CONTEXT_READY) return;
    PulseOperation(pa_context_subscribe(context.get(), static_cast<pa_subscription_mask_t>(mask), nullptr, nullptr));
}

int PulseClient::Subscribe(pa_subscription_mask_t mask, Subscriber handler) {
    if (!loop || !context) return 0;
    PulseLoopLock lock(loop.get());
    int id = 0;
    {
        std::lock_guard guard(subscriberMutex);
        // Ids start at 1, which leaves 0 to mean that nothing was subscribed.
        id = ++lastSubscription;
        subscriptions.push_back({id, mask, std::move(handler)});
    }
    SendSubscriptionLocked();
    return id;
}

// The server is not told, so events of that kind may still arrive; OnEvent then finds no taker for
// them.
void PulseClient::Unsubscribe(int id) {
    std::lock_guard guard(subscriberMutex);
    std::erase_if(subscriptions, [id](const Subscription& s) { return s.id == id; });
}

void PulseClient::Post(std::function<void()> call) {
    bool wake = false;
    {
        std::lock_guard lock(postedMutex);
        // Looked at before the push and under the lock. If RunPosted has just taken the batch, the
        // queue is empty and this call gets a wake-up of its own, so none is left lying.
        wake = posted.empty();
        posted.push_back(std::move(call));
    }
    // One wake-up per batch; the queue, not the event, carries the calls.
    if (wake) QCoreApplication::postEvent(relay.get(), new QEvent(postedEventType));
}

void PulseClient::RunPosted() {
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(postedMutex);
        // Taken out under the lock but run without it, so a call may itself Post; that one goes
        // into the next batch.
        calls.swap(posted);
    }
    for (auto& call : calls) call();
}

}  // namespace kiroda
