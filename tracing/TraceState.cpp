/*
 * Turns face counts into smooth zooms: Detected passes each result to Count and, when an action
 * falls due, picks the layout, sets the targets and takes the first one-pixel step. While
 * Animating is true, StepTraceViews moves the current rectangles on and returns them for the
 * renderers. It picks the views by lastResult, so a detection fed in mid-animation can redirect
 * it. InitTraceState must come first, as it supplies the frame and the starting rectangles.
 */
#include "tracing/TraceState.h"

#include <algorithm>

namespace kiroda {
namespace {

constexpr int OneFaceResults = 9;
constexpr int TwoFacesResults = 2;
constexpr int NoFaceResults = 21;
// The no-face target, whatever the frame size: the camera's usual picture.
constexpr VideoRect NoFaceTarget{0, 0, 320, 240};

// The usual picture within the frame, in its own shape as the view shows it at rest:
// for the usual frames the whole frame itself, so the return has one leg.
VideoRect NoFaceTargetFor(const VideoRect& full) {
    return {0, 0, std::min(NoFaceTarget.width, full.width), std::min(NoFaceTarget.height, full.height)};
}

}  // namespace

// Targets start equal to the current rectangles, so nothing moves until an action is due. With the
// layout taken as Single, a first one-face action returns no placement.
void TraceState::InitTraceState(const TraceStart& start) {
    right = {start.rightSource, start.rightSource};
    left = {start.leftSource, start.leftSource};
    whole = {start.wholeSource, start.wholeSource};
    rightDestination = start.rightDestination;
    wholeDestination = start.wholeDestination;
    full = {0, 0, start.frameWidth, start.frameHeight};
    oneFace = twoFaces = noFace = 0;
    layout = TraceLayout::Single;
    animating = false;
    lastResult = 0;
}

// Results need not be consecutive: 2, 1, 2 gives TwoFaces on the third call. A two-face result
// leaves the no-face count alone, so twenty 0s, a 2 and another 0 give NoFace.
TraceState::Action TraceState::Count(int result) {
    Action due = Action::None;
    if (result == 1) {
        if (++oneFace >= OneFaceResults)
            due = Action::OneFace;
        else
            noFace = 0;
    } else if (result == 2) {
        if (++twoFaces >= TwoFacesResults) due = Action::TwoFaces;
    } else if (++noFace >= NoFaceResults) {
        due = Action::NoFace;
    }
    if (due != Action::None) oneFace = twoFaces = noFace = 0;
    return due;
}

std::optional<TraceLayout> TraceState::Detected(int result, const FaceSource& faces) {
    lastResult = result;
    std::optional<TraceLayout> placed;
    switch (Count(result)) {
    case Action::None: break;
    case Action::OneFace:
        placed = SwitchTo(TraceLayout::Single);
        whole.target = faces(0);
        FitRectToAspect(whole.target, wholeDestination, full);
        animating = StepRectTowards(whole.current, whole.target);
        break;
    case Action::TwoFaces: {
        placed = SwitchTo(TraceLayout::Split);
        right.target = faces(0);
        left.target = faces(1);
        FitRectToAspect(left.target, rightDestination, full);
        FitRectToAspect(right.target, rightDestination, full);
        // Both steps are taken before the || so that a moving right view cannot short-circuit the
        // left one's step.
        const bool rightMoved = StepRectTowards(right.current, right.target);
        const bool leftMoved = StepRectTowards(left.current, left.target);
        animating = rightMoved || leftMoved;
        break;
    }
    case Action::NoFace:
        placed = SwitchTo(TraceLayout::Single);
        whole.target = NoFaceTargetFor(full);
        animating = StepRectTowards(whole.current, whole.target);
        break;
    }
    return placed;
}

std::vector<ViewUpdate> TraceState::StepTraceViews() {
    std::vector<ViewUpdate> updates;
    bool moved = false;
    const auto step = [&](View view, const VideoRect& towards) {
        moved = StepRectTowards(Views(view).current, towards) || moved;
        updates.push_back({view, Views(view).current});
    };
    if (lastResult == 1) {
        step(View::Whole, whole.target);
    } else if (lastResult == 2) {
        step(View::Right, right.target);
        step(View::Left, left.target);
    } else {  // back to the whole frame, the hidden split views too
        step(View::Right, full);
        step(View::Left, full);
        step(View::Whole, full);
    }
    // The step that arrives still counts as a move; the next one moves nothing and ends the
    // animation. If only a width has to go from 320 to 318, Detected makes it 319, one step 318,
    // and a second step clears the flag.
    animating = moved;
    return updates;
}

// Empty when the layout stays the same, so the windows are not placed again.
std::optional<TraceLayout> TraceState::SwitchTo(TraceLayout next) {
    if (layout == next) return std::nullopt;
    layout = next;
    return next;
}

TraceState::ViewRects& TraceState::Views(View view) {
    return view == View::Whole ? whole : view == View::Right ? right : left;
}

const TraceState::ViewRects& TraceState::Views(View view) const {
    return view == View::Whole ? whole : view == View::Right ? right : left;
}

}  // namespace kiroda
