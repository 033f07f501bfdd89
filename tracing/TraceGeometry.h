#pragma once

#include <array>

#include "core/ITracedVideo.h"

namespace kiroda {

enum class TraceLayout { Single = 1, Split = 2 };

// Fits rect to the shape of reference, widening or heightening it about its centre,
// then moves it inside full, the whole frame. A rect that cannot be fitted (its height
// or the reference's is 0, or the reference is narrower than a hundredth of its
// height) keeps its shape; one larger than the frame is shrunk about its centre to fit,
// keeping its shape. False when the rect could not be fitted.
bool FitRectToAspect(VideoRect& rect, const VideoRect& reference, const VideoRect& full);

// Moves each of current's four numbers one pixel toward target's; false when none moved.
bool StepRectTowards(VideoRect& current, const VideoRect& target);

// Where a layout puts a view's video window in its owner: in sight at (0, 0), out of
// sight at (600, 600), beyond the owner's client area.
struct ViewPlacement {
    View view;
    int x;
    int y;
    bool operator==(const ViewPlacement&) const = default;
};

// The three placements of a layout, in the order they are made: Right, Left, Whole.
std::array<ViewPlacement, 3> TraceLayoutPlacements(TraceLayout layout);

}  // namespace kiroda
