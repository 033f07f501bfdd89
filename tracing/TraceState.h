#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "tracing/TraceGeometry.h"

namespace kiroda {

// What the views show when a worker starts, as read from their renderers.
struct TraceStart {
    VideoRect rightSource, leftSource, wholeSource;
    VideoRect rightDestination, wholeDestination;
    int frameWidth = 0, frameHeight = 0;
};

// A source rectangle to hand to a view's renderer.
struct ViewUpdate {
    View view;
    VideoRect rect;
    bool operator==(const ViewUpdate&) const = default;
};

// A tracing worker's decisions: it counts the detector's answers, and once they have
// been consistent long enough it sets the views' targets and animates them there one
// pixel per step. The worker feeds it detections and steps and carries out what it
// returns; nothing here touches a renderer.
class TraceState {
public:
    enum class Action { None, OneFace, TwoFaces, NoFace };
    // The detector's rectangle of face index, top-left origin.
    using FaceSource = std::function<VideoRect(int index)>;

    // Takes the views' rectangles, fresh counters and the single layout.
    void InitTraceState(const TraceStart& start);

    // Counts one detection result; the action due, if any, with the counters cleared.
    // 9th one-face result since the last action: one face (each one clears the no-face
    // count); 2nd two-face result: two faces; 21st other result: no face.
    Action Count(int result);

    // One detection: counts it and, when an action is due, sets the targets (asking
    // faces for the rectangles it needs) and takes the first step. Returns the layout
    // to place the windows in when it changes.
    std::optional<TraceLayout> Detected(int result, const FaceSource& faces);

    // True while a transition is under way: the worker steps instead of detecting.
    bool Animating() const { return animating; }
    // One animation step for the last result: the rectangles to apply, in order.
    std::vector<ViewUpdate> StepTraceViews();

    TraceLayout Layout() const { return layout; }
    const VideoRect& Current(View view) const { return Views(view).current; }
    const VideoRect& Target(View view) const { return Views(view).target; }

private:
    struct ViewRects {
        VideoRect current, target;
    };
    ViewRects& Views(View view);
    const ViewRects& Views(View view) const;
    std::optional<TraceLayout> SwitchTo(TraceLayout next);

    VideoRect full;
    ViewRects right, left, whole;
    VideoRect rightDestination, wholeDestination;
    int oneFace = 0, twoFaces = 0, noFace = 0;
    TraceLayout layout = TraceLayout::Single;
    bool animating = false;
    int lastResult = 0;
};

}  // namespace kiroda
