#pragma once

#include "platform/PulseRef.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;

namespace kiroda {

struct PulseServerInfo {
    QString serverName;
    QString serverVersion;
    QString defaultSinkName;
    QString defaultSourceName;
};

struct PulseSinkInfo {
    uint32_t index = PA_INVALID_INDEX;
    QString name;
    QString description;
    pa_cvolume volume{};
    bool mute = false;
};

// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio server) with
// libpulse's threaded main loop. The thread that makes it (the UI thread) never waits
// longer than a bound for an answer: a server that is missing or hangs is a failure.
// Changes the server announces reach the subscribers on the loop thread, which hand what
// the UI must know to Post; posted calls run on the thread that made the connection.
class PulseClient {
public:
    using Bound = std::chrono::milliseconds;
    static constexpr Bound DefaultBound{200};

    PulseClient();
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // The process's connection, which the mixer, the volume functions, the microphone's
    // settings and the device watch share; made on first use, on the UI thread.
    static PulseClient& Shared();

    // False when no server answers within the bound. A connection still being made is
    // waited for again; one that broke (the server ended) is made afresh, and the
    // subscriptions go on on it.
    bool Connect(Bound bound = DefaultBound);
    bool IsReady() const;
    // Whether a server answers a question within the bound now: a connection made
    // earlier stays ready while its server hangs. Connects first when needed.
    bool Answers(Bound bound);
    // Ends the connection; the next Connect makes it afresh (tests start as the program does).
    void Disconnect();
    // How many times the connection was made; what was read on an earlier one is stale.
    unsigned Generation() const { return generation.load(); }

    // One request and its answer. Issue runs on the calling thread under the loop's lock
    // and returns the request's operation (null: not sent); the request's callback, on
    // the loop thread, stores the answer and calls Finish.
    class Request {
    public:
        void Finish(bool ok);

    private:
        friend class PulseClient;
        explicit Request(pa_threaded_mainloop* loop) : loop(loop) {}
        pa_threaded_mainloop* loop;
        bool done = false;
        bool ok = false;
    };
    using Issue = std::function<pa_operation*(pa_context*, Request&)>;
    // True when the answer came within the bound and was a success.
    bool Call(const Issue& issue, Bound bound = DefaultBound);
    // A request whose answer nobody waits for: its callback, on the loop thread, is all.
    // The server carries out a connection's requests in order. True when it went out.
    bool Send(const std::function<pa_operation*(pa_context*)>& issue);
    // Waits at most the bound, giving the loop its turn, until done holds; a callback
    // that may make it hold calls Wake. True when it holds.
    bool WaitUntil(const std::function<bool()>& done, Bound bound);
    // From the loop thread: wakes whoever waits in WaitUntil or Call.
    void Wake();

    std::optional<PulseServerInfo> GetServerInfo();
    std::optional<PulseSinkInfo> GetSinkInfo(const QString& name);
    std::optional<uint32_t> CountSinks();
    bool SetSinkVolume(const QString& name, const pa_cvolume& volume);

    // Runs on the loop thread, with the loop locked, for every change the server announces
    // of the kinds in its mask. Subscribe returns an id for Unsubscribe, 0 when the
    // connection cannot subscribe; after Unsubscribe the subscriber is never called again.
    using Subscriber = std::function<void(pa_context*, pa_subscription_event_type_t, uint32_t index)>;
    int Subscribe(pa_subscription_mask_t mask, Subscriber subscriber);
    void Unsubscribe(int id);

    // From the loop thread: runs call later on the thread that made the connection.
    void Post(std::function<void()> call);

    // Reads a sink's answer into info; for the requests a subscriber issues itself.
    static void CopySinkInfo(const pa_sink_info& from, PulseSinkInfo& info);

private:
    class Relay;

    struct Subscription {
        int id;
        pa_subscription_mask_t mask;
        Subscriber subscriber;
    };

    void RunPosted();
    bool NewContextLocked();
    void SendSubscriptionLocked();
    static void OnState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);

    std::unique_ptr<Relay> relay;
    std::mutex connectMutex;  // one thread makes the connection at a time
    PulseThreadedMainloop loop;
    PulseContext context;
    std::atomic<unsigned> generation{0};
    // Set on the calling threads, run on the loop thread. Under a lock of their own:
    // Unsubscribe goes without the loop's.
    std::mutex subscriberMutex;
    std::vector<Subscription> subscriptions;
    int lastSubscription = 0;

    std::mutex postedMutex;
    std::deque<std::function<void()>> posted;
};

}  // namespace kiroda
