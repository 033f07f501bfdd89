#include "media/GraphEvents.h"

#include "core/Events.h"
#include "platform/HandOver.h"

#include <QCoreApplication>

namespace kiroda {

namespace {

// Only the error's domain and code decide, not the element it came from: a file source that finds
// no file counts as DeviceLost too. A null error or one from another domain, such as a decoding
// failure, is a plain Error.
GraphEvent::Kind Classify(const GError* error) {
    if (!error || error->domain != GST_RESOURCE_ERROR) return GraphEvent::Error;
    switch (error->code) {
    case GST_RESOURCE_ERROR_READ:
    case GST_RESOURCE_ERROR_NOT_FOUND:
    case GST_RESOURCE_ERROR_OPEN_READ: return GraphEvent::DeviceLost;
    case GST_RESOURCE_ERROR_WRITE:
    case GST_RESOURCE_ERROR_NO_SPACE_LEFT: return GraphEvent::WriteFailed;
    default: return GraphEvent::Error;
    }
}

// A message the handler drops is the handler's to free: each one holds its source, and
// the pipeline's own would keep the whole graph, its threads and its bus's sockets alive.
GstBusSyncReply Drop(GstMessage* message) {
    const MessageRef dropped(message);
    return GST_BUS_DROP;
}

}  // namespace

GraphEvents::~GraphEvents() { Detach(); }

void GraphEvents::Attach(GstElement* pipeline, QObject* target, bool withPrerolls) {
    Detach();
    notify = target;
    prerolls = withPrerolls;
    // The handler reads them on a streaming thread, which reaches them through the bus's
    // lock inside GStreamer.
    HandingOver(this);
    bus = BusRef::Adopt(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), &GraphEvents::OnSyncMessage, this, nullptr);
}

void GraphEvents::Detach() {
    if (bus) gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    bus.Reset();
    std::lock_guard lock(mutex);
    queue.clear();
}

bool GraphEvents::Next(GraphEvent& event) {
    std::lock_guard lock(mutex);
    if (queue.empty()) return false;
    event = std::move(queue.front());
    queue.pop_front();
    return true;
}

bool GraphEvents::TakeWriteFailure() {
    bool failed = false;
    // Goes on after the first write failure, so the queue ends up empty and the other events are
    // discarded.
    for (GraphEvent event; Next(event);) failed = failed || event.kind == GraphEvent::WriteFailed;
    return failed;
}

bool GraphEvents::Empty() const {
    std::lock_guard lock(mutex);
    return queue.empty();
}

void GraphEvents::Queue(GraphEvent event) {
    {
        // The event is stored before the notification is posted, so a target that wakes at once
        // finds it.
        std::lock_guard lock(mutex);
        queue.push_back(std::move(event));
    }
    // QPointer is read on a streaming thread; the target outlives every graph it watches.
    if (QObject* target = notify.data()) QCoreApplication::postEvent(target, new GraphNotifyEvent);
}

GstBusSyncReply GraphEvents::OnSyncMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<GraphEvents*>(data);
    TakingOver(self);
    const QString source = GST_MESSAGE_SRC(message) ? QString::fromUtf8(GST_MESSAGE_SRC_NAME(message)) : QString();
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: self->Queue({GraphEvent::Complete, QString(), source}); break;
    case GST_MESSAGE_ERROR: {
        ErrorRef error;
        gst_message_parse_error(message, OutRef(error), nullptr);
        self->Queue({Classify(error.get()), error ? QString::fromUtf8(error->message) : QString(), source});
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        if (self->prerolls) self->Queue({GraphEvent::Prerolled, QString(), source});
        return Drop(message);
    default:
        // The rest is not needed by anybody; dropping it keeps a long preview's bus empty.
        return Drop(message);
    }
    // End of stream and errors also stay on the bus for code that waits on it (a
    // recording's end).
    return GST_BUS_PASS;
}

}  // namespace kiroda
