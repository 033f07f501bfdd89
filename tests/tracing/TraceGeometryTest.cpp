// The tracer's geometry: fitting a face to a view's shape, stepping, layouts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ostream>

#include "tracing/TraceGeometry.h"

namespace kiroda {

// Checks the tracer's rectangle arithmetic on plain numbers, with no graph or window. Fitting is
// tested for exact results, for shapes that give no usable ratio and for extreme input; then
// stepping towards a target and the window placement of each layout are checked. Each table case
// works on its own copy of a rectangle, because the functions change it in place. This printing
// operator makes failures readable: it sits in the type's namespace, where gtest's lookup finds
// it, and needs external linkage because TraceStateTest.cpp declares and uses it too.
std::ostream& operator<<(std::ostream& out, const VideoRect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ")";
}

namespace test {
namespace {

constexpr VideoRect Frame{0, 0, 320, 240};
// Same numbers as Frame but another role: only the proportions of a view count, while Frame is the
// limit a result must stay within.
constexpr VideoRect WholeView{0, 0, 320, 240};
constexpr VideoRect HalfView{0, 0, 160, 240};

TEST(FitRectToAspectTest, WidensOrHeightensAboutTheCentreAndStaysInTheFrame) {
    struct Case {
        const char* name;
        VideoRect rect, reference, full, expected;
    };
    // The expected numbers follow whole hundredths, rounded down. For 320 x 240 the ratio is 133,
    // so a 100 x 100 face becomes 133 wide and its left moves by 33 / 2 = 16, from 100 to 84. For
    // 160 x 240 it is 66, so a height of 80 becomes 80 * 100 / 66 = 121.
    const Case cases[] = {
        {"wider view", {100, 50, 100, 100}, WholeView, Frame, {84, 50, 133, 100}},
        {"taller view", {40, 60, 80, 80}, HalfView, Frame, {40, 40, 80, 121}},
        {"ends at the right edge", {250, 100, 90, 90}, WholeView, Frame, {201, 100, 119, 90}},
        {"starts at the left edge", {5, 5, 60, 60}, WholeView, Frame, {0, 5, 79, 60}},
        {"ends at the bottom edge", {100, 200, 60, 60}, HalfView, Frame, {100, 150, 60, 90}},
        {"starts at the top edge", {100, 2, 60, 60}, HalfView, Frame, {100, 0, 60, 90}},
        {"already the view's shape", {10, 20, 160, 120}, WholeView, Frame, {10, 20, 160, 120}},
        // Larger than the frame: shrunk about its centre, keeping the view's shape.
        {"no-face target, small camera", {0, 0, 320, 240}, WholeView, {0, 0, 160, 120}, {0, 0, 160, 120}},
        {"large face, half view", {60, 20, 200, 200}, HalfView, Frame, {81, 0, 158, 240}},
        {"no frame at all", {10, 10, 50, 50}, WholeView, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoRect rect = c.rect;
        EXPECT_TRUE(FitRectToAspect(rect, c.reference, c.full));
        EXPECT_EQ(rect, c.expected);
    }
}

// A shape that cannot be worked out keeps the rect as it is, moved into the frame.
TEST(FitRectToAspectTest, ShapesThatWouldDivideByZeroAreLeftAlone) {
    struct Case {
        const char* name;
        VideoRect rect, reference, expected;
    };
    // A 1 x 240 view has ratio 100 / 240 = 0 in whole hundredths, so it counts as shapeless even
    // when the rect has the same ratio. The rect starting at 400 is still moved, to 320 - 100 =
    // 220.
    const Case cases[] = {
        {"face of height 0", {100, 50, 100, 0}, WholeView, {100, 50, 100, 0}},
        {"face of height 0 past the edge", {400, 50, 100, 0}, WholeView, {220, 50, 100, 0}},
        {"view of height 0", {100, 50, 100, 100}, {0, 0, 320, 0}, {100, 50, 100, 100}},
        {"view narrower than a hundredth of its height", {100, 50, 100, 100}, {0, 0, 1, 240}, {100, 50, 100, 100}},
        {"both of ratio 0", {100, 0, 1, 240}, {0, 0, 1, 240}, {100, 0, 1, 240}},
        {"empty view", {100, 50, 100, 100}, {0, 0, 0, 0}, {100, 50, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoRect rect = c.rect;
        EXPECT_FALSE(FitRectToAspect(rect, c.reference, Frame));
        EXPECT_EQ(rect, c.expected);
    }
}

// Whatever a detector reports, the result never reaches outside the frame.
TEST(FitRectToAspectTest, NoRectangleReachesOutsideTheFrame) {
    // With values at the limits of int, sums such as left + width no longer fit in an int.
    const VideoRect rects[] = {{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                               {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                               {-50, -50, 1000, 10},
                               {300, 230, 5000, 5000},
                               {0, 0, INT_MAX, 1},
                               {10, 10, 1, INT_MAX}};
    const VideoRect references[] = {WholeView, HalfView, {0, 0, INT_MAX, 1}, {0, 0, 1, INT_MAX}};
    for (const VideoRect& start : rects) {
        for (const VideoRect& reference : references) {
            VideoRect rect = start;
            // The result is ignored, since some of these views have no usable ratio and the bounds
            // must hold either way.
            FitRectToAspect(rect, reference, Frame);
            SCOPED_TRACE(::testing::Message() << start << " to " << reference << " gave " << rect);
            EXPECT_GE(rect.left, 0);
            EXPECT_GE(rect.top, 0);
            EXPECT_LE(rect.left + rect.width, Frame.width);
            EXPECT_LE(rect.top + rect.height, Frame.height);
        }
    }
}

TEST(StepRectTowardsTest, EachNumberMovesOnePixelUntilTheTargetIsReached) {
    struct Case {
        VideoRect from, to;
        // From 320 x 240 at the origin to {84, 50, 133, 100} the differences are 84, 50, 187 and
        // 140, so 187 steps.
        int steps;  // moving steps: the largest difference
    };
    const Case cases[] = {
        {{0, 0, 320, 240}, {84, 50, 133, 100}, 187},
        {{84, 50, 133, 100}, {0, 0, 320, 240}, 187},
        {{0, 0, 10, 10}, {-3, 2, 10, 9}, 3},
        {{5, 5, 5, 5}, {5, 5, 5, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        VideoRect rect = c.from;
        int steps = 0;
        // A call that moves something returns true and is counted after the body; the call that
        // finds nothing to move ends the loop uncounted.
        for (VideoRect before = rect; StepRectTowards(rect, c.to); before = rect, ++steps) {
            // Ends the test if stepping overshoots or never settles, which would otherwise loop
            // forever.
            ASSERT_LE(steps, c.steps);
            for (int d : {rect.left - before.left, rect.top - before.top, rect.width - before.width,
                          rect.height - before.height})
                EXPECT_LE(std::abs(d), 1);
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(rect, c.to);
    }
}

TEST(TraceLayoutPlacementsTest, OnlyTheLayoutsViewsAreInSight) {
    using P = ViewPlacement;
    // The order Right, Left, Whole is part of what is compared. A view at 600, 600 is out of
    // sight, one at 0, 0 is shown. The extra parentheses keep the macro from splitting the braces
    // at their commas.
    EXPECT_EQ(TraceLayoutPlacements(TraceLayout::Single),
              (std::array{P{View::Right, 600, 600}, P{View::Left, 600, 600}, P{View::Whole, 0, 0}}));
    EXPECT_EQ(TraceLayoutPlacements(TraceLayout::Split),
              (std::array{P{View::Right, 0, 0}, P{View::Left, 0, 0}, P{View::Whole, 600, 600}}));
}

}  // namespace
}  // namespace test
}  // namespace kiroda
