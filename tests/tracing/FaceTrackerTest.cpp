// The tracing workers in real time, on fake graphs, with the scripted detector loaded
// the way the program loads the real one: the counts and turns end to end, the window
// placements, the stop, broken graphs and changes of the frame size.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/BitmapInfo.h"
#include "core/IVideoPlayer.h"
#include "core/IVideoRecorder.h"
#include "platform/DebugOutput.h"
#include "platform/DynamicLibrary.h"
#include "tests/support/Wait.h"
#include "tracing/FaceTracker.h"
#include "tracing/TraceGeometry.h"

namespace kiroda {

std::ostream& operator<<(std::ostream& out, const VideoRect& r);  // TraceGeometryTest.cpp

namespace test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a renderer was asked to do, with the number of detections answered by then.
struct RendererCall {
    View view;
    bool placement;
    VideoRect source;
    QWidget* owner;
    int x, y;
    int detections;
    Clock::time_point at;
};

// The log the three renderers of one graph share, so that their order shows.
class CallRecord {
public:
    explicit CallRecord(std::function<int()> detections) : detections(std::move(detections)) {}
    void Add(RendererCall call) {
        call.detections = detections();
        call.at = Clock::now();
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::vector<RendererCall> Calls() const {
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    std::function<int()> detections;
    mutable std::mutex mutex;
    std::vector<RendererCall> calls;
};

class FakeRenderer : public IVideoRenderer {
public:
    FakeRenderer(View view, VideoRect source, VideoRect destination, CallRecord& record)
        : view(view), source(source), destination(destination), record(record) {}
    HRESULT GetSourcePosition(VideoRect& rect) override {
        std::lock_guard lock(mutex);
        rect = source;
        return S_OK;
    }
    HRESULT SetSourcePosition(const VideoRect& rect) override {
        {
            std::lock_guard lock(mutex);
            source = rect;
        }
        record.Add({view, false, rect, nullptr, 0, 0, 0, {}});
        return S_OK;
    }
    HRESULT GetDestinationPosition(VideoRect& rect) override {
        std::lock_guard lock(mutex);
        rect = destination;
        return S_OK;
    }
    HRESULT SetDestinationPosition(const VideoRect& rect) override {
        std::lock_guard lock(mutex);
        destination = rect;
        return S_OK;
    }
    HRESULT PlaceVideoWindow(QWidget* owner, int x, int y) override {
        record.Add({view, true, {}, owner, x, y, 0, {}});
        return S_OK;
    }
    VideoRect Source() const {
        std::lock_guard lock(mutex);
        return source;
    }

private:
    const View view;
    mutable std::mutex mutex;
    VideoRect source, destination;
    CallRecord& record;
};

// A running graph's frames and views as the tracer reads them: frames of the given
// size, views showing the whole picture, the split views half as wide as the whole.
struct GraphSetup {
    int width = 64, height = 48;
    bool renderers = true;
    bool copies = true;        // GetImage succeeds
    int framesLate = 0;        // GetImageSize and the format fail this many times first
    bool noFrames = false;     // GetImageSize always fails
    size_t reportedBytes = 0;  // a frame size other than the format's, when not 0
};

// The frame functions and renderers of one graph; the fake recorder and player below
// hand their ITracedVideo calls to it.
class FakeGraph {
public:
    FakeGraph(const GraphSetup& setup, const std::function<int()>& detections)
        : setup(setup),
          record(detections),
          whole(View::Whole, Full(), Full(), record),
          right(View::Right, Full(), {0, 0, setup.width / 2, setup.height}, record),
          left(View::Left, Full(), {0, 0, setup.width / 2, setup.height}, record) {}

    bool GetImageSize(int32_t& size) {
        std::lock_guard lock(mutex);
        if (setup.noFrames || sizeQueries++ < setup.framesLate) return false;
        size = int32_t(Bytes());
        return true;
    }
    bool GetImage(uint8_t* buffer) {
        std::lock_guard lock(mutex);
        ++images;
        if (!setup.copies) return false;
        std::memset(buffer, 0x40, Bytes());  // exactly what GetImageSize said
        return true;
    }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER& header) {
        std::lock_guard lock(mutex);
        if (setup.noFrames || (setup.framesLate > 0 && sizeQueries <= setup.framesLate)) return false;
        header.biWidth = setup.width;
        header.biHeight = setup.height;
        header.biSizeImage = uint32_t(BitmapBytes(setup.width, setup.height));
        return true;
    }
    IVideoRenderer* Renderer(View view) {
        if (!setup.renderers) return nullptr;
        return &Of(view);
    }
    FakeRenderer& Of(View view) { return view == View::Whole ? whole : view == View::Right ? right : left; }

    VideoRect Full() const { return {0, 0, setup.width, setup.height}; }
    int Images() const {
        std::lock_guard lock(mutex);
        return images;
    }

    const GraphSetup setup;
    CallRecord record;

private:
    size_t Bytes() const {
        return setup.reportedBytes ? setup.reportedBytes : size_t(BitmapBytes(setup.width, setup.height));
    }
    FakeRenderer whole, right, left;
    mutable std::mutex mutex;
    int sizeQueries = 0;
    int images = 0;
};

// The tracers read only frames and views; the graph calls of a recorder and a player do nothing here.
class IdleRecorder : public IVideoRecorder {
public:
    HRESULT StartPreview(const VideoWindows&, bool, bool*) override { return E_FAIL; }
    HRESULT StartRecording(const QString&, const VideoWindows&, bool*) override { return E_FAIL; }
    void ReleaseGraph() override {}
};

class IdlePlayer : public IVideoPlayer {
public:
    HRESULT PlayFile(QObject*, const VideoWindows&, const QString&) override { return E_FAIL; }
    void ReleaseGraph() override {}
    HRESULT Pause() override { return E_FAIL; }
    HRESULT Run() override { return E_FAIL; }
    bool GetPositionSeconds(double&) override { return false; }
    bool GetDurationSeconds(double&) override { return false; }
    bool SeekToSeconds(double) override { return false; }
    GraphOutcome HandleGraphEvents() override { return GraphOutcome::None; }
    bool HasGraph() const override { return false; }
    bool Paused() const override { return false; }
};

// A recorder or player whose frames and views come from a fake graph.
template <typename Idle>
class FakeTracedVideo final : public Idle {
public:
    explicit FakeTracedVideo(FakeGraph& graph) : graph(graph) {}
    bool GetImageSize(int32_t& size) override { return graph.GetImageSize(size); }
    bool GetImage(uint8_t* buffer) override { return graph.GetImage(buffer); }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER& header) override { return graph.GetBitmapInfoHeader(header); }
    IVideoRenderer* Renderer(View view) override { return graph.Renderer(view); }
    FakeGraph& graph;
};
using FakeRecorder = FakeTracedVideo<IdleRecorder>;
using FakePlayer = FakeTracedVideo<IdlePlayer>;

// The scripted detector, its script, and a tracer that loaded it.
class FaceTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = qEnvironmentVariable("KIRODA_SCRIPTED_DETECTOR_DIR") + QLatin1Char('/');
        ASSERT_TRUE(scripted.Load(folder + QLatin1String(CFaceDetect::LibraryName))) << qPrintable(folder);
        calls = scripted.Entry<int (*)()>("ScriptedDetector_Calls");
        restart = scripted.Entry<void (*)()>("ScriptedDetector_Restart");
        ASSERT_TRUE(calls && restart);
        Script("0\n");
        NewTracker();
        shared.windows = {&wholeOwner, &rightOwner, &leftOwner};
    }
    void TearDown() override {
        Stop();
        qunsetenv("KIRODA_SCRIPTED_FACES");
    }

    // Read by the library when a worker initialises it.
    void Script(const char* text) {
        QFile file(dir.filePath(QStringLiteral("faces")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        qputenv("KIRODA_SCRIPTED_FACES", file.fileName().toLocal8Bit());
        restart();  // no detections counted before the next worker starts
    }
    // A tracer that has not initialised the library yet: its first worker reads the
    // script afresh.
    void NewTracker() {
        tracker = std::make_unique<FaceTracker>();
        ASSERT_TRUE(tracker->LoadDetector(folder));
    }
    std::function<int()> Detections() const {
        return [f = calls] { return f(); };
    }

    // Starts a worker the way the controller does.
    void Start(bool playback) {
        shared.traceRun = true;
        (playback ? shared.playbackTraceDone : shared.liveTraceDone) = false;
        worker = std::thread([this, playback] {
            if (playback)
                tracker->PlaybackWorker(shared);
            else
                tracker->LiveWorker(shared);
        });
    }
    // Clears traceRun and joins; how long the worker took to end.
    Clock::duration Stop() {
        const auto asked = Clock::now();
        shared.traceRun = false;
        if (worker.joinable()) worker.join();
        return Clock::now() - asked;
    }

    QTemporaryDir dir;
    QString folder;
    DynamicLibrary scripted;  // the same loaded library, for its call count
    int (*calls)() = nullptr;
    void (*restart)() = nullptr;
    std::unique_ptr<FaceTracker> tracker;
    QWidget wholeOwner, rightOwner, leftOwner;
    TraceShared shared;
    std::thread worker;
};

QString Name(View v) {
    return v == View::Whole   ? QStringLiteral("Whole")
           : v == View::Right ? QStringLiteral("Right")
                              : QStringLiteral("Left");
}

// The detection counts at which a view's source was set, each once.
std::vector<int> SourceTurns(const std::vector<RendererCall>& calls, View view) {
    std::vector<int> turns;
    for (const RendererCall& c : calls)
        if (c.view == view && !c.placement && (turns.empty() || turns.back() != c.detections))
            turns.push_back(c.detections);
    return turns;
}

// The counting rules in real turns: a view moves only after the result that completes
// its count, and no detection runs while it moves (every source change of a transition
// happens at the same detection count), with a detection every 250 ms. Frames of
// 64 x 48 keep the transitions short.
TEST_F(FaceTrackerTest, CountsResultsAndAnimatesTheViews) {
    constexpr VideoRect Full{0, 0, 64, 48};
    struct Case {
        const char* name;
        bool playback;
        const char* script;
        int lastTurn;  // the detection after which the last transition starts
        std::vector<int> wholeTurns, rightTurns, leftTurns;
        VideoRect whole, right, left;  // sources at the end
        bool split;
    };
    // The face (8, 6, 40, 30) already has the whole view's shape and the two faces the
    // split views'. Right shows face 0, the leftmost, in the left half of the picture.
    const Case cases[] = {
        {"the ninth one-face result zooms the whole view",
         false,
         "1 8 6 40 30\n",
         9,
         {9},
         {},
         {},
         {8, 6, 40, 30},
         Full,
         Full,
         false},
        {"the second two-face result splits",
         true,
         "2 2 10 20 30 34 10 20 30\n",
         2,
         {},
         {2},
         {2},
         Full,
         {2, 10, 20, 30},
         {34, 10, 20, 30},
         true},
        {"the twenty-first no-face result returns to the whole picture",
         false,
         "9* 1 8 6 40 30\n0\n",
         30,
         {9, 30},
         {30},
         {30},
         Full,
         Full,
         Full,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.script);
        NewTracker();
        FakeGraph graph(GraphSetup{}, Detections());
        FakeRecorder recorder(graph);
        FakePlayer player(graph);
        shared.videoRecorder = &recorder;
        shared.videoPlayer = &player;
        const auto started = Clock::now();
        Start(c.playback);
        // The detection after the last one that acts comes only once its transition ends.
        EXPECT_TRUE(WaitUntil([&] { return calls() > c.lastTurn; }, 15000));
        Stop();

        const std::vector<RendererCall> log = graph.record.Calls();
        ASSERT_FALSE(log.empty());
        // Four detections a second: the ninth one face about 2.25 s after the start.
        const auto firstMove = log.front().at - started;
        EXPECT_GE(firstMove, log.front().detections * 250ms);
        EXPECT_LT(firstMove, log.front().detections * 250ms + 400ms);
        EXPECT_EQ(SourceTurns(log, View::Whole), c.wholeTurns);
        EXPECT_EQ(SourceTurns(log, View::Right), c.rightTurns);
        EXPECT_EQ(SourceTurns(log, View::Left), c.leftTurns);
        EXPECT_EQ(graph.Of(View::Whole).Source(), c.whole);
        EXPECT_EQ(graph.Of(View::Right).Source(), c.right);
        EXPECT_EQ(graph.Of(View::Left).Source(), c.left);

        std::string placed;
        for (const RendererCall& call : log) {
            if (!call.placement) continue;
            QWidget* owner = call.view == View::Whole   ? &wholeOwner
                             : call.view == View::Right ? &rightOwner
                                                        : &leftOwner;
            EXPECT_EQ(call.owner, owner) << qPrintable(Name(call.view)) << " placed in another view's owner";
            placed += QStringLiteral("%1 %2,%3 @%4; ")
                          .arg(Name(call.view))
                          .arg(call.x)
                          .arg(call.y)
                          .arg(call.detections)
                          .toStdString();
        }
        EXPECT_EQ(placed, c.split ? "Right 0,0 @2; Left 0,0 @2; Whole 600,600 @2; " : "")
            << "a worker starts in the single layout";
        if (c.split) {
            EXPECT_TRUE(!log.empty() && log.front().placement) << "windows placed before the sources move";
        }

        EXPECT_TRUE(shared.liveTraceDone.load());
        EXPECT_TRUE(shared.playbackTraceDone.load());
    }
}

// A stop is seen within a few milliseconds, whatever the worker waits for.
TEST_F(FaceTrackerTest, StopsQuickly) {
    struct Case {
        const char* name;
        const char* script;
        GraphSetup setup;
        std::function<bool(FakeGraph&)> busy;  // the worker is in the state to stop from
    };
    const Case cases[] = {
        {"between detections", "0\n", {}, [](FakeGraph& g) { return g.Images() >= 1; }},
        {"while animating",
         "2 2 10 20 30 34 10 20 30\n",
         {},
         [](FakeGraph& g) { return g.record.Calls().size() >= 6; }},
        {"waiting for the first frame", "0\n", GraphSetup{.noFrames = true}, [](FakeGraph&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.script);
        NewTracker();
        FakeGraph graph(c.setup, Detections());
        FakeRecorder recorder(graph);
        shared.videoRecorder = &recorder;
        Start(false);
        ASSERT_TRUE(WaitUntil([&] { return c.busy(graph); }, 5000));
        std::this_thread::sleep_for(30ms);
        EXPECT_LT(Stop(), 100ms);
        EXPECT_TRUE(shared.liveTraceDone.load());
    }
}

// A stop while the library is stuck on a frame waits for nothing, and the worker,
// once the library answers, leaves the graph alone: it may be gone by then.
TEST_F(FaceTrackerTest, LeavesTheGraphAloneWhenStoppedDuringAStuckDetection) {
    Script("2 10 20 30 34 10 20 30\nhang 1000 2 10 20 30 34 10 20 30\n");
    NewTracker();
    FakeGraph graph({}, Detections());
    FakeRecorder recorder(graph);
    shared.videoRecorder = &recorder;
    Start(false);
    ASSERT_TRUE(WaitUntil([&] { return calls() >= 2; }, 5000));  // in the second, stuck detection
    const auto asked = Clock::now();
    shared.Stop();
    EXPECT_LT(Clock::now() - asked, 100ms);
    const size_t images = size_t(graph.Images());
    const size_t placed = graph.record.Calls().size();
    Stop();
    EXPECT_TRUE(shared.liveTraceDone.load());
    EXPECT_EQ(size_t(graph.Images()), images);
    EXPECT_EQ(graph.record.Calls().size(), placed) << "the two faces found were shown after the stop";
}

// A graph without frames or renderers never stops a worker from ending cleanly.
TEST_F(FaceTrackerTest, WaitsOnABrokenGraph) {
    std::mutex textsMutex;
    QStringList texts;
    SetDebugSink([&](const QString& text) {
        std::lock_guard lock(textsMutex);
        texts << text;
    });

    // No frame at all: 51 tries 50 ms apart, then the worker ends by itself.
    {
        FakeGraph graph(GraphSetup{.noFrames = true}, Detections());
        FakeRecorder recorder(graph);
        shared.videoRecorder = &recorder;
        const auto started = Clock::now();
        Start(false);
        EXPECT_TRUE(WaitUntil([&] { return shared.liveTraceDone.load(); }, 5000));
        EXPECT_GE(Clock::now() - started, 2400ms);
        EXPECT_TRUE(shared.traceRun.load()) << "ended by itself";
        Stop();
        std::lock_guard lock(textsMutex);
        EXPECT_EQ(texts.count(QStringLiteral("GetImageSize faill")), 50);
        EXPECT_EQ(graph.Images(), 0);
    }

    // Renderers gone and every copy failing: it goes on detecting and acting on what
    // it finds, with nothing to show it on, until it is stopped.
    {
        Script("2 2 10 20 30 34 10 20 30\n");
        NewTracker();
        FakeGraph graph(GraphSetup{.renderers = false, .copies = false}, Detections());
        FakeRecorder recorder(graph);
        shared.videoRecorder = &recorder;
        Start(false);
        EXPECT_TRUE(WaitUntil([&] { return calls() >= 3; }, 5000));
        EXPECT_LT(Stop(), 100ms);
        EXPECT_TRUE(shared.liveTraceDone.load());
        EXPECT_TRUE(graph.record.Calls().empty());
    }

    // No tracer runs without a graph object at all.
    shared.videoPlayer = nullptr;
    Start(true);
    EXPECT_TRUE(WaitUntil([&] { return shared.playbackTraceDone.load(); }, 1000));
    Stop();
    SetDebugSink({});
}

// The library is told the frame size again only when it changes between workers, and
// it never reads past a frame shorter than its format. The scripted library restarts
// its count of detections whenever it is initialised.
TEST_F(FaceTrackerTest, InitialisesTheDetectorPerFrameSize) {
    struct Run {
        const char* name;
        GraphSetup setup;
        bool initialises;
    };
    const Run runs[] = {
        {"the first frame size", GraphSetup{.width = 64, .height = 48}, true},
        {"the same size again", GraphSetup{.width = 64, .height = 48}, false},
        {"a larger size, known only with the first frame", GraphSetup{.width = 96, .height = 72, .framesLate = 3},
         true},
        {"frames shorter than their format", GraphSetup{.width = 96, .height = 72, .reportedBytes = 1000}, false},
        {"a smaller size", GraphSetup{.width = 40, .height = 30}, true},
    };
    int sinceInit = 0;
    bool playback = false;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        FakeGraph graph(r.setup, Detections());
        FakeRecorder recorder(graph);
        FakePlayer player(graph);
        shared.videoRecorder = &recorder;
        shared.videoPlayer = &player;
        playback = !playback;  // both workers share the library
        Start(playback);
        EXPECT_TRUE(WaitUntil([&] { return graph.Images() >= 2; }, 5000));
        Stop();
        sinceInit = (r.initialises ? 0 : sinceInit) + graph.Images();
        EXPECT_EQ(calls(), sinceInit);
    }
}

}  // namespace
}  // namespace test
}  // namespace kiroda
