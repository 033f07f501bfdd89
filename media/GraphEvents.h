#pragma once

#include "media/GstRef.h"

#include <QPointer>

#include <deque>
#include <memory>
#include <mutex>

class QObject;

namespace kiroda {

// What a player's or recorder's bus has to say, kept until the UI thread asks.
struct GraphEvent {
    // WriteFailed: the disk is full or refuses; Prerolled: a state change completed (only when asked for).
    enum Kind { Complete, Error, DeviceLost, WriteFailed, Prerolled } kind;
    QString detail;
    QString source;  // name of the element that posted it
};

// The one door from a pipeline's bus to the UI thread: a sync handler on the streaming
// threads queues end-of-stream and errors and posts one GraphNotifyEvent to the
// notify target; the target drains the queue on the UI thread.
class GraphEvents {
public:
    GraphEvents() = default;
    ~GraphEvents();
    GraphEvents(const GraphEvents&) = delete;
    GraphEvents& operator=(const GraphEvents&) = delete;

    // Watches the pipeline's bus; notify may be null (nothing is posted then). With
    // prerolls, every completed asynchronous state change is queued too.
    void Attach(GstElement* pipeline, QObject* notify, bool prerolls = false);
    // Stops watching and forgets what is queued; safe to repeat.
    void Detach();

    bool Next(GraphEvent& event);
    // Takes what is queued; true when a write to a file failed among it.
    bool TakeWriteFailure();
    bool Empty() const;
    // Queues an event of the watcher's own and notifies; any thread.
    void Queue(GraphEvent event);

private:
    static GstBusSyncReply OnSyncMessage(GstBus* bus, GstMessage* message, gpointer self);

    BusRef bus;
    QPointer<QObject> notify;
    bool prerolls = false;
    mutable std::mutex mutex;
    std::deque<GraphEvent> queue;
};

}  // namespace kiroda
