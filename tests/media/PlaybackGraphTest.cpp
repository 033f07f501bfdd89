// A graph played without waiting for it to open is confirmed by its first preroll,
// however the preroll comes.
#include "media/GraphUtils.h"
#include "media/PlaybackGraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

using namespace std::chrono_literals;

class TestGraph : public PlaybackGraph {
public:
    TestGraph() : PlaybackGraph("Test", GST_SEEK_FLAG_NONE) {}
    ~TestGraph() override { ReleaseGraph(); }
    HRESULT Play(const char* description) {
        ErrorRef error;
        graph = ElementRef::RefSink(gst_parse_launch(description, OutRef(error)));
        if (error) return E_FAIL;
        return StartGraph(nullptr, 2000ms);
    }
    void ReleaseGraph() override {
        StopGraph();
        graph.Reset();
    }
};

// Handles the graph's events as they come until one comes to something, for up to 10 s.
GraphOutcome NextOutcome(PlaybackGraph& graph) {
    QElapsedTimer clock;
    clock.start();
    GraphOutcome outcome = GraphOutcome::None;
    while ((outcome = graph.HandleGraphEvents()) == GraphOutcome::None && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return outcome;
}

TEST(PlaybackGraphTest, AGraphIsConfirmedByItsFirstPreroll) {
    EnsureMediaFramework();
    // A second and a half of sound, played in time: the end comes well after the preroll.
    const struct {
        const char* name;
        const char* description;
    } cases[] = {
        {"prerolls after the start", "audiotestsrc num-buffers=64 ! fakesink sync=true"},
        // Its state change completes within the call, which then posts no ASYNC_DONE.
        {"prerolls within the start", "audiotestsrc num-buffers=64 ! fakesink sync=true async=false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraph graph;
        ASSERT_EQ(graph.Play(c.description), S_OK);
        EXPECT_EQ(NextOutcome(graph), GraphOutcome::Opened);
        EXPECT_EQ(NextOutcome(graph), GraphOutcome::Ended);
    }
}

}  // namespace
}  // namespace kiroda::test
