// What a pipeline's bus says reaches the queue, and one notification reaches the UI
// thread's target for each message that matters.
#include "core/Events.h"
#include "media/GraphEvents.h"
#include "media/GraphUtils.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace kiroda::test {
namespace {

// Stands in for the object on the UI thread: it counts GraphNotify events and reports them as
// handled, while other events take QObject's usual path. The count is a plain int, because events
// are delivered on the thread that runs the event loop, the same one that reads it here.
class NotifyTarget : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != ToQEventType(EventType::GraphNotify)) return QObject::event(e);
        ++count;
        return true;
    }
    int count = 0;
};

// Handles posted events until the target has count of them.
bool WaitForNotifications(const NotifyTarget& target, int count) {
    return WaitUntil([&] { return target.count >= count; }, 5000);
}

// Takes events out, oldest first as Next hands them over, until Next reports none, so the queue is
// empty afterwards.
std::vector<GraphEvent> Drain(GraphEvents& events) {
    std::vector<GraphEvent> all;
    GraphEvent event;
    while (events.Next(event)) all.push_back(event);
    return all;
}

class GraphEventsTest : public ::testing::Test {
protected:
    // The source sends three buffers and then ends the stream, so a test that plays the pipeline
    // gets its end of stream without asking for it. The framework has to be set up before the
    // pipeline is parsed.
    void SetUp() override {
        EnsureMediaFramework();
        ErrorRef error;
        pipeline = ElementRef::RefSink(
            gst_parse_launch("audiotestsrc name=tone num-buffers=3 ! fakesink name=sink", OutRef(error)));
        ASSERT_FALSE(error) << error->message;
        // gst_bin_get_by_name returns a reference of its own, so it is adopted; taking another
        // would leak the element.
        tone = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(pipeline.get()), "tone"));
    }
    // Detaches first, so that the change to NULL reaches neither the queue nor the target. An
    // element must be in the NULL state before its last reference goes.
    void TearDown() override {
        events.Detach();
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    }
    // Posts from the tone element, so the message climbs through the pipeline to its bus with
    // "tone" still as its source. The pipeline need not be playing. Posting takes over the
    // message, while the error stays with this function.
    void PostError(GQuark domain, int code) {
        const ErrorRef error(g_error_new_literal(domain, code, "it broke"));
        gst_element_post_message(tone.get(), gst_message_new_error(GST_OBJECT(tone.get()), error.get(), nullptr));
    }

    ElementRef pipeline;
    ElementRef tone;
    GraphEvents events;
    NotifyTarget target;
};

TEST_F(GraphEventsTest, EndOfStreamIsQueuedAndNotified) {
    events.Attach(pipeline.get(), &target);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    ASSERT_TRUE(WaitForNotifications(target, 1));
    const std::vector<GraphEvent> queued = Drain(events);
    // State changes, stream starts and the like are not queued.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, GraphEvent::Complete);
    EXPECT_TRUE(events.Empty());
    // The message also stays on the bus for code that waits for it there.
    BusRef bus = BusRef::Adopt(gst_element_get_bus(pipeline.get()));
    EXPECT_TRUE(MessageRef(gst_bus_timed_pop_filtered(bus.get(), GST_SECOND, GST_MESSAGE_EOS)));
}

TEST_F(GraphEventsTest, ErrorsAreQueuedByKind) {
    struct Case {
        GQuark domain;
        int code;
        GraphEvent::Kind kind;
    };
    // Resource errors are split by what failed: reading, opening for reading or not finding means
    // the device is lost, writing or a full disk means the write failed. Other resource errors,
    // such as settings, stay plain errors like those of the core and stream domains.
    const Case cases[] = {
        {GST_CORE_ERROR, GST_CORE_ERROR_FAILED, GraphEvent::Error},
        {GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, GraphEvent::Error},
        {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, GraphEvent::DeviceLost},
        {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, GraphEvent::DeviceLost},
        {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, GraphEvent::DeviceLost},
        {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, GraphEvent::WriteFailed},
        {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NO_SPACE_LEFT, GraphEvent::WriteFailed},
        {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS, GraphEvent::Error},
    };
    events.Attach(pipeline.get(), &target);
    int posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(g_quark_to_string(c.domain) + std::string(" ") + std::to_string(c.code));
        PostError(c.domain, c.code);
        // The target's count is not reset between cases, so the third case waits for a total of 3.
        // The queue is drained each round and so holds just the one event.
        ASSERT_TRUE(WaitForNotifications(target, ++posted));
        const std::vector<GraphEvent> queued = Drain(events);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].kind, c.kind);
        EXPECT_EQ(queued[0].detail, QStringLiteral("it broke"));
        EXPECT_EQ(queued[0].source, QStringLiteral("tone"));
    }
}

TEST_F(GraphEventsTest, DetachForgetsAndStopsWatching) {
    events.Attach(pipeline.get(), &target);
    PostError(GST_CORE_ERROR, GST_CORE_ERROR_FAILED);
    EXPECT_FALSE(events.Empty());
    events.Detach();
    EXPECT_TRUE(events.Empty());
    const int before = target.count;
    PostError(GST_CORE_ERROR, GST_CORE_ERROR_FAILED);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.Empty());
    EXPECT_EQ(target.count, before + 1);  // only the notification posted before the detach
    events.Detach();                      // again: harmless

    // Without a target the queue still fills; nothing is posted.
    GraphEvents quiet;
    quiet.Attach(pipeline.get(), nullptr);
    PostError(GST_CORE_ERROR, GST_CORE_ERROR_FAILED);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.count, before + 1);
    EXPECT_EQ(Drain(quiet).size(), 1u);
}

// What the bus hears and drops is freed: each message holds its source, and those of the
// pipeline itself would keep the whole graph alive after its last holder let go.
TEST_F(GraphEventsTest, AWatchedGraphIsFreedWhenItGoes) {
    gpointer alive = nullptr;  // outlives the graph's holder: the weak pointer is cleared into it
    ErrorRef error;
    ElementRef graph = ElementRef::RefSink(gst_parse_launch("audiotestsrc num-buffers=3 ! fakesink", OutRef(error)));
    ASSERT_FALSE(error) << error->message;
    alive = graph.get();
    g_object_add_weak_pointer(G_OBJECT(graph.get()), &alive);
    GraphEvents watched;
    watched.Attach(graph.get(), &target, true);
    gst_element_set_state(graph.get(), GST_STATE_PLAYING);
    ASSERT_TRUE(WaitForNotifications(target, 2));  // prerolled, then the end
    gst_element_set_state(graph.get(), GST_STATE_NULL);
    watched.Detach();
    graph.Reset();
    EXPECT_EQ(alive, nullptr);
    if (alive) g_object_remove_weak_pointer(G_OBJECT(alive), &alive);
}

}  // namespace
}  // namespace kiroda::test
