#include "tracing/TraceGeometry.h"

#include <algorithm>
#include <cstdint>

namespace kiroda {
namespace {

// Worked in 64 bits from numbers bounded far beyond any video, so that no rectangle a
// detector or a renderer reports can overflow.
struct Rect64 {
    int64_t left, top, width, height;
};

constexpr int64_t Bound = int64_t(1) << 24;
int64_t Bounded(int32_t v) { return std::clamp<int64_t>(v, -Bound, Bound); }

// Shapes are compared as width x 100 / height, truncated.
int64_t Ratio(int64_t width, int64_t height) { return width * 100 / height; }

bool FitShape(Rect64& rect, const VideoRect& reference) {
    const int64_t refWidth = Bounded(reference.width), refHeight = Bounded(reference.height);
    if (refHeight == 0 || rect.height == 0) return false;
    const int64_t refRatio = Ratio(refWidth, refHeight), rectRatio = Ratio(rect.width, rect.height);
    if (refRatio > rectRatio) {  // the reference is wider
        // A 60x80 rect against a 320x240 reference compares 75 with 133, so it widens to 80 * 133
        // / 100 = 106 and left moves back by 23.
        const int64_t width = rect.height * refRatio / 100;
        rect.left -= (width - rect.width) / 2;
        rect.width = width;
    } else {
        if (refRatio == 0) return false;
        // Equal ratios come here too, and truncation can add a pixel: 640x480 against itself
        // becomes 64000 / 133 = 481 high, which ShrinkInto then brings back within a 640x480
        // frame.
        const int64_t height = rect.width * 100 / refRatio;
        rect.top -= (height - rect.height) / 2;
        rect.height = height;
    }
    return true;
}

// Keeps rect's shape but scales it down about its centre until it fits the frame.
void ShrinkInto(Rect64& rect, int64_t fullWidth, int64_t fullHeight) {
    if (rect.width <= fullWidth && rect.height <= fullHeight) return;
    int64_t width, height;
    // A side of zero or less leaves no shape to keep and could be a zero divisor below, so each
    // side is clamped alone.
    if (rect.width <= 0 || rect.height <= 0) {
        width = std::clamp<int64_t>(rect.width, 0, fullWidth);
        height = std::clamp<int64_t>(rect.height, 0, fullHeight);
    } else if (rect.width * fullHeight > rect.height * fullWidth) {
        width = fullWidth;
        height = rect.height * fullWidth / rect.width;
    } else {
        width = rect.width * fullHeight / rect.height;
        height = fullHeight;
    }
    rect.left += (rect.width - width) / 2;
    rect.top += (rect.height - height) / 2;
    rect.width = width;
    rect.height = height;
}

int32_t StepTowards(int32_t value, int32_t target) {
    return value < target ? value + 1 : value > target ? value - 1 : value;
}

}  // namespace

bool FitRectToAspect(VideoRect& rect, const VideoRect& reference, const VideoRect& full) {
    Rect64 r{Bounded(rect.left), Bounded(rect.top), Bounded(rect.width), Bounded(rect.height)};
    const int64_t fullWidth = std::max<int64_t>(Bounded(full.width), 0);
    const int64_t fullHeight = std::max<int64_t>(Bounded(full.height), 0);
    const bool fitted = FitShape(r, reference);
    ShrinkInto(r, fullWidth, fullHeight);
    r.top = std::max<int64_t>(r.top, 0);
    r.left = std::max<int64_t>(r.left, 0);
    // ShrinkInto has capped the width, so left cannot turn negative again: in a frame 320 wide,
    // left 250 with width 106 becomes 214.
    if (r.left + r.width > fullWidth) r.left = fullWidth - r.width;
    if (r.top + r.height > fullHeight) r.top = fullHeight - r.height;
    // Inside the frame now, apart from a negative size, which no renderer accepts anyway.
    const auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -Bound, Bound)); };
    rect = {narrow(r.left), narrow(r.top), narrow(r.width), narrow(r.height)};
    return fitted;
}

bool StepRectTowards(VideoRect& current, const VideoRect& target) {
    const VideoRect before = current;
    current.left = StepTowards(current.left, target.left);
    current.top = StepTowards(current.top, target.top);
    current.width = StepTowards(current.width, target.width);
    current.height = StepTowards(current.height, target.height);
    // The step that lands still returns true and the call after it returns false: going from 10 to
    // 12 takes two true calls, then a false one.
    return !(current == before);
}

std::array<ViewPlacement, 3> TraceLayoutPlacements(TraceLayout layout) {
    constexpr int InSight = 0, OutOfSight = 600;
    const int split = layout == TraceLayout::Split ? InSight : OutOfSight;
    const int single = layout == TraceLayout::Split ? OutOfSight : InSight;
    return {ViewPlacement{View::Right, split, split}, ViewPlacement{View::Left, split, split},
            ViewPlacement{View::Whole, single, single}};
}

}  // namespace kiroda
