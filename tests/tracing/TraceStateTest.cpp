// The tracer's counting rules and its transitions, with hand-fed results and with the
// scripted detector library loaded the way the program loads the real one.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "platform/DynamicLibrary.h"
#include "tracing/CFaceDetect.h"
#include "tracing/TraceState.h"

namespace kiroda {

std::ostream& operator<<(std::ostream& out, const VideoRect& r);  // TraceGeometryTest.cpp

namespace test {
namespace {

constexpr VideoRect Full{0, 0, 320, 240};
constexpr VideoRect Face0{40, 60, 80, 80};
constexpr VideoRect Face1{200, 60, 80, 80};

TraceStart CameraStart(int width = 320, int height = 240) {
    const VideoRect full{0, 0, width, height};
    return {full, full, full, {0, 0, 160, 240}, {0, 0, 320, 240}, width, height};
}

// Results as characters: a digit is that count, '-' is -1; actions as 'o' one face,
// 't' two faces, 'n' no face, '.' none.
std::string Actions(const std::string& results) {
    TraceState state;
    state.InitTraceState(CameraStart());
    std::string actions;
    for (char r : results) {
        switch (state.Count(r == '-' ? -1 : r - '0')) {
        case TraceState::Action::None: actions += '.'; break;
        case TraceState::Action::OneFace: actions += 'o'; break;
        case TraceState::Action::TwoFaces: actions += 't'; break;
        case TraceState::Action::NoFace: actions += 'n'; break;
        }
    }
    return actions;
}

std::string Times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TraceStateTest, CountsResultsSinceTheLastAction) {
    struct Case {
        const char* name;
        std::string results, actions;
    };
    const Case cases[] = {
        {"eight faces change nothing", Times(8, "1"), Times(8, ".")},
        {"the ninth face zooms", Times(9, "1"), Times(8, ".") + "o"},
        {"two faces twice split", "22", ".t"},
        {"two faces split whatever the one-face count", Times(8, "1") + "22", Times(9, ".") + "t"},
        {"an action clears every count", Times(8, "1") + "22" + "12", Times(9, ".") + "t.."},
        {"faces count across no-face results", Times(8, "10") + "1", Times(16, ".") + "o"},
        {"faces count across two-face results", "1211111111", Times(9, ".") + "o"},
        {"two-face results count across others", "21111112", Times(7, ".") + "t"},
        {"twenty without a face change nothing", Times(20, "0"), Times(20, ".")},
        {"the twenty-first returns", Times(21, "0"), Times(20, ".") + "n"},
        {"other counts are no face", Times(7, "3-0"), Times(20, ".") + "n"},
        {"a face clears the no-face count", Times(20, "0") + "1" + Times(21, "0"), Times(41, ".") + "n"},
        {"two faces do not clear it", Times(10, "0") + "2" + Times(11, "0"), Times(21, ".") + "n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Actions(c.results), c.actions) << c.name << ": " << c.results;
}

// Feeds results until an action's transition has run; returns how many steps it took.
struct Tracer {
    TraceState state;
    std::vector<std::optional<TraceLayout>> layouts;
    std::vector<std::vector<ViewUpdate>> steps;

    explicit Tracer(const TraceStart& start = CameraStart()) { state.InitTraceState(start); }
    void Feed(int result, int times, VideoRect face0 = Face0, VideoRect face1 = Face1) {
        for (int i = 0; i < times; ++i) {
            ASSERT_FALSE(state.Animating()) << "no detection while a transition runs";
            layouts.push_back(state.Detected(result, [&](int index) { return index == 0 ? face0 : face1; }));
        }
    }
    void Animate() {
        steps.clear();
        for (int guard = 0; state.Animating() && guard < 10000; ++guard) steps.push_back(state.StepTraceViews());
        ASSERT_FALSE(state.Animating());
    }
};

std::vector<View> ViewsOf(const std::vector<ViewUpdate>& updates) {
    std::vector<View> views;
    for (const ViewUpdate& u : updates) views.push_back(u.view);
    return views;
}

TEST(TraceStateTest, OneFaceZoomsTheWholeView) {
    Tracer t;
    t.Feed(1, 8, {100, 50, 100, 100});
    EXPECT_FALSE(t.state.Animating());
    t.Feed(1, 1, {100, 50, 100, 100});
    EXPECT_EQ(t.layouts.back(), std::nullopt) << "already single";
    EXPECT_EQ(t.state.Target(View::Whole), (VideoRect{84, 50, 133, 100}));
    EXPECT_EQ(t.state.Current(View::Whole), (VideoRect{1, 1, 319, 239})) << "first step taken, not shown";
    t.Animate();
    // 187 pixels of width to lose: 186 more steps, then one that finds nothing to move.
    ASSERT_EQ(t.steps.size(), 187u);
    for (const auto& step : t.steps) EXPECT_EQ(ViewsOf(step), std::vector{View::Whole});
    EXPECT_EQ(t.steps.back().front().rect, (VideoRect{84, 50, 133, 100}));
}

TEST(TraceStateTest, TwoFacesSplitAndNoFaceReturnsToTheWholePicture) {
    Tracer t;
    t.Feed(1, 9, {100, 50, 100, 100});
    t.Animate();
    t.layouts.clear();
    t.Feed(2, 2);
    EXPECT_EQ(t.layouts, (std::vector<std::optional<TraceLayout>>{std::nullopt, TraceLayout::Split}));
    EXPECT_EQ(t.state.Target(View::Right), (VideoRect{40, 40, 80, 121}));
    EXPECT_EQ(t.state.Target(View::Left), (VideoRect{200, 40, 80, 121}));
    t.Animate();
    ASSERT_FALSE(t.steps.empty());
    EXPECT_EQ(ViewsOf(t.steps.front()), (std::vector{View::Right, View::Left}));
    EXPECT_EQ(t.state.Current(View::Right), (VideoRect{40, 40, 80, 121}));
    EXPECT_EQ(t.state.Current(View::Left), (VideoRect{200, 40, 80, 121}));
    EXPECT_EQ(t.state.Current(View::Whole), (VideoRect{84, 50, 133, 100})) << "hidden, left as it was";

    t.layouts.clear();
    t.Feed(0, 21);
    EXPECT_EQ(t.layouts.back(), TraceLayout::Single);
    t.Animate();
    ASSERT_FALSE(t.steps.empty());
    EXPECT_EQ(ViewsOf(t.steps.front()), (std::vector{View::Right, View::Left, View::Whole}));
    for (View v : {View::Right, View::Left, View::Whole}) EXPECT_EQ(t.state.Current(v), Full);
}

// The no-face transition starts only when the whole view has somewhere to go: with the
// whole picture already in it, the hidden split views keep their zoom.
TEST(TraceStateTest, NoFaceWithTheWholePictureShownHasNothingToAnimate) {
    Tracer t;
    t.Feed(2, 2);
    t.Animate();
    t.Feed(0, 21);
    EXPECT_EQ(t.state.Layout(), TraceLayout::Single);
    EXPECT_FALSE(t.state.Animating());
    EXPECT_EQ(t.state.Current(View::Right), (VideoRect{40, 40, 80, 121}));
}

// After no face the whole view heads first for the camera's usual 320 x 240, then for
// the whole frame, however large.
TEST(TraceStateTest, NoFaceEndsOnTheWholeFrameOfALargerCamera) {
    Tracer t(CameraStart(640, 480));
    t.Feed(1, 9, {300, 200, 100, 100});
    t.Animate();
    t.Feed(0, 21);
    EXPECT_EQ(t.state.Target(View::Whole), (VideoRect{0, 0, 320, 240}));
    t.Animate();
    EXPECT_EQ(t.state.Current(View::Whole), (VideoRect{0, 0, 640, 480}));
}

// In the program's wider view the zoom keeps the view's shape, while the return ends
// on the whole frame in one leg, as the renderer shows it at rest (in its own
// proportions); with the whole frame shown a no-face result has nothing to animate.
TEST(TraceStateTest, NoFaceReturnsToTheWholeFrameInTheWiderView) {
    const VideoRect view{0, 0, 431, 251};
    const TraceStart start{Full, Full, Full, {0, 0, 215, 251}, view, 320, 240};
    Tracer rest(start);
    rest.Feed(0, 21);
    EXPECT_FALSE(rest.state.Animating());

    Tracer t(start);
    t.Feed(1, 9, {100, 50, 100, 100});
    EXPECT_EQ(t.state.Target(View::Whole), (VideoRect{65, 50, 171, 100}));
    t.Animate();
    t.Feed(0, 21);
    EXPECT_EQ(t.state.Target(View::Whole), Full);
    t.Animate();
    EXPECT_EQ(t.state.Current(View::Whole), Full);
    EXPECT_EQ(t.steps.back().back().rect, Full);
}

TEST(TraceStateTest, ANewStartForgetsTheCounts) {
    Tracer t;
    t.Feed(1, 8);
    t.Feed(2, 1);
    t.state.InitTraceState(CameraStart());
    t.layouts.clear();
    t.Feed(1, 1);
    t.Feed(2, 1);
    EXPECT_FALSE(t.state.Animating());
    EXPECT_EQ(t.state.Layout(), TraceLayout::Single);
}

// The scripted library stands in for the detector exactly as the real one is loaded.
TEST(TraceStateTest, ScriptedDetectorDrivesTheCounting) {
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("faces")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "# eight faces, then the ninth zooms\n8* 1 100 50 100 100\n1 100 50 100 100\n"
        "2 40 60 80 80 200 60 80 80\n2 40 60 80 80 200 60 80 80\n0\n");
    script.close();
    qputenv("KIRODA_SCRIPTED_FACES", script.fileName().toLocal8Bit());

    const QString folder = qEnvironmentVariable("KIRODA_SCRIPTED_DETECTOR_DIR") + QLatin1Char('/');
    CFaceDetect detector;
    ASSERT_TRUE(detector.Load(folder)) << qPrintable(folder);
    DynamicLibrary same;  // the same loaded library, for the script's call count
    ASSERT_TRUE(same.Load(folder + QLatin1String(CFaceDetect::LibraryName)));
    const auto calls = same.Entry<int (*)()>("ScriptedDetector_Calls");
    ASSERT_TRUE(calls);

    std::vector<unsigned char> frame(320 * 240 * 3);
    EXPECT_EQ(detector.detect(frame.data()), 0) << "nothing before initialisation";
    detector.init(320, 240);
    TraceState state;
    state.InitTraceState(CameraStart());
    const auto face = [&](int index) {
        VideoRect r;
        detector.getObject(index, &r.left, &r.top, &r.width, &r.height);
        return r;
    };
    std::vector<std::optional<TraceLayout>> layouts;
    for (int i = 0; i < 11; ++i) {
        while (state.Animating()) state.StepTraceViews();
        layouts.push_back(state.Detected(detector.detect(frame.data()), face));
        if (i == 8) {
            EXPECT_EQ(state.Target(View::Whole), (VideoRect{84, 50, 133, 100}));
        }
    }
    EXPECT_EQ(calls(), 11);
    EXPECT_EQ(layouts.back(), TraceLayout::Split);
    EXPECT_EQ(state.Target(View::Left), (VideoRect{200, 40, 80, 121}));
    EXPECT_EQ(detector.detect(frame.data()), 0);
    EXPECT_EQ(detector.detect(frame.data()), 0) << "the last answer repeats";
    EXPECT_EQ(face(0), (VideoRect{0, 0, 0, 0}));
    qunsetenv("KIRODA_SCRIPTED_FACES");
}

}  // namespace
}  // namespace test
}  // namespace kiroda
