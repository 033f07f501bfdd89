/*
 * Drives a GStreamer graph that a player has built: starts it, pauses and runs it, seeks, and
 * turns its queued events into outcomes for the player. Pauses and runs are posted to the media
 * worker and counted in changes, and each way of stopping waits for that count to reach zero
 * before it sets the graph to NULL. An open with a bound sets opening, which the first preroll, an
 * error or the timer's own queued error settles in HandleGraphEvents. A stop aside hands the graph
 * to a second thread, and AwaitStopped, on the UI thread, joins it and drops the leftover parts.
 */
#include "media/PlaybackGraph.h"

#include "core/MediaTime.h"
#include "media/MediaWorker.h"
#include "platform/ConditionWait.h"
#include "platform/DebugOutput.h"

#include <system_error>

namespace kiroda {

PlaybackGraph::PlaybackGraph(const char* kind, GstSeekFlags seekFlags) : kind(kind), seekFlags(seekFlags) {
    openWatch.setSingleShot(true);
    openWatch.callOnTimeout([this] {
        // Queued like an error of the graph itself, so HandleGraphEvents finds opening still set
        // and answers OpenFailed.
        if (opening) events.Queue({GraphEvent::Error, QStringLiteral("the file did not open in time"), QString()});
    });
}

HRESULT PlaybackGraph::StartGraph(QObject* notify, std::chrono::milliseconds openBound) {
    opening = openBound.count() > 0;
    events.Attach(graph.get(), notify, opening);
    const GstStateChangeReturn started = gst_element_set_state(graph.get(), GST_STATE_PLAYING);
    if (started == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    paused = false;
    if (!opening) return S_OK;
    // A graph that prerolled within the call posts no ASYNC_DONE; should one come all the
    // same, it is taken for a seek's.
    if (started == GST_STATE_CHANGE_SUCCESS) events.Queue({GraphEvent::Prerolled, QString(), QString()});
    openWatch.start(openBound);
    return S_OK;
}

void PlaybackGraph::StopGraph() {
    openWatch.stop();
    opening = false;
    // A pause or run still queued on the worker would otherwise take the graph out of NULL again
    // after the next line.
    changes->Await();
    if (graph) gst_element_set_state(graph.get(), GST_STATE_NULL);
    events.Detach();
}

PlaybackGraph::~PlaybackGraph() {
    AwaitStopped();
    // A change's answer is for this object.
    if (changed) MediaWorker::Shared().Drain();
}

void PlaybackGraph::PendingChanges::Await() {
    std::unique_lock lock(mutex);
    WaitOn(done, lock, [this] { return count == 0; });
}

void PlaybackGraph::StopGraphAside(std::function<void()> dropParts) {
    // There is one stopper, one stopping and one leftovers, so an earlier stop is finished before
    // they are filled again; assigning to a thread that is still joinable would end the program.
    AwaitStopped();
    openWatch.stop();
    opening = false;
    // What is posted from now on is forgotten; what a handler already running queues,
    // AwaitStopped forgets.
    events.Detach();
    if (!graph) {
        if (dropParts) dropParts();
        return;
    }
    leftovers = std::move(dropParts);
    stopping = std::move(graph);
    stoppingAside = true;
    stopped = false;
    try {
        stopper = std::thread([this] { StopAside(); });
        return;
    } catch (const std::system_error&) {
    }
    // Without a thread the stop runs here and is cleaned up at once; the call StopAside queued
    // later finds stoppingAside false and does nothing.
    StopAside();
    AwaitStopped();
}

void PlaybackGraph::StopGraphLeftToFinish() {
    openWatch.stop();
    opening = false;
    events.Detach();
    if (!graph) return;
    const ElementRef stoppingGraph = std::move(graph);
    try {
        // The thread captures the graph and the shared count by value and never this, so the
        // player may be gone before it ends.
        std::thread([held = stoppingGraph, pending = changes] {
            pending->Await();
            gst_element_set_state(held.get(), GST_STATE_NULL);
        }).detach();
    } catch (const std::system_error&) {
        OutputDebugString(QStringLiteral("%1 graph stops on the UI thread").arg(QLatin1String(kind)));
        changes->Await();
        gst_element_set_state(stoppingGraph.get(), GST_STATE_NULL);
    }
}

// The stopper's thread, or the UI thread without one.
void PlaybackGraph::StopAside() {
    changes->Await();
    gst_element_set_state(stopping.get(), GST_STATE_NULL);
    stopping.Reset();
    stopped = true;
    // The timer lives as long as this object: a call still queued when it goes is
    // dropped with it.
    QMetaObject::invokeMethod(
        &openWatch,
        [this] {
            // When another stop has begun since this call was queued, stopped is false again until
            // that one is done, so the UI thread does not wait in join here.
            if (stopped) AwaitStopped();
        },
        Qt::QueuedConnection);
}

void PlaybackGraph::AwaitStopped() {
    if (!std::exchange(stoppingAside, false)) return;
    if (stopper.joinable()) stopper.join();
    events.Detach();
    if (auto drop = std::exchange(leftovers, {})) drop();
}

HRESULT PlaybackGraph::Pause() { return ChangeState(GST_STATE_PAUSED, QStringLiteral("Pause fail")); }

HRESULT PlaybackGraph::Run() { return ChangeState(GST_STATE_PLAYING, QStringLiteral("Run fail")); }

HRESULT PlaybackGraph::ChangeState(GstState state, const QString& refused) {
    // S_OK means only that the change was queued; paused shows the wanted state at once. If a
    // pause of a running graph is refused, paused goes true and then back to false.
    if (!graph) return E_POINTER;
    const bool wasPaused = paused;
    paused = state == GST_STATE_PAUSED;
    changed = true;
    {
        // Counted before it is posted, so a stop that follows directly already waits for it.
        std::lock_guard lock(changes->mutex);
        ++changes->count;
    }
    auto refusedToo = std::make_shared<bool>(false);
    MediaWorker::Shared().Post(
        [held = graph, state, refusedToo, pending = changes] {
            *refusedToo = gst_element_set_state(held.get(), state) == GST_STATE_CHANGE_FAILURE;
            std::lock_guard lock(pending->mutex);
            --pending->count;
            pending->done.notify_all();
        },
        &openWatch,
        [this, refusedToo, refused, wasPaused, held = graph] {
            if (!*refusedToo) return;
            OutputDebugString(refused);
            // Only while the graph it was asked of is still the player's.
            if (graph.get() == held.get()) paused = wasPaused;
        });
    return S_OK;
}

bool PlaybackGraph::GetPositionSeconds(double& position) {
    gint64 ns = 0;
    if (!graph || !gst_element_query_position(graph.get(), GST_FORMAT_TIME, &ns)) return false;
    // For 1.5 s, 1,500,000,000 ns become 15,000,000 media time units and then 1.5.
    position = MediaTimeToSeconds(NanosecondsToMediaTime(ns));
    return true;
}

bool PlaybackGraph::GetDurationSeconds(double& duration) {
    gint64 ns = 0;
    if (!graph || !gst_element_query_duration(graph.get(), GST_FORMAT_TIME, &ns)) return false;
    duration = MediaTimeToSeconds(NanosecondsToMediaTime(ns));
    return true;
}

bool PlaybackGraph::SeekToSeconds(double seconds) {
    if (!graph) return false;
    const gint64 ns = MediaTimeToNanoseconds(SecondsToMediaTime(seconds));
    return gst_element_seek_simple(graph.get(), GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | seekFlags), ns);
}

GraphOutcome PlaybackGraph::HandleGraphEvents() {
    if (!graph) return GraphOutcome::None;
    GraphEvent event;
    if (!events.Next(event)) return GraphOutcome::None;
    if (event.kind == GraphEvent::Prerolled) {
        if (!opening) return GraphOutcome::None;  // a seek's
        opening = false;
        openWatch.stop();
        return Playable() ? GraphOutcome::Opened : GraphOutcome::OpenFailed;
    }
    // Anything but a preroll fails the open, even an end of stream.
    if (opening) {
        opening = false;
        openWatch.stop();
        ReportOpenFailure(event.detail);
        return GraphOutcome::OpenFailed;
    }
    if (event.kind != GraphEvent::Complete)
        OutputDebugString(
            QStringLiteral("%1 playback error from %2: %3").arg(QLatin1String(kind), event.source, event.detail));
    return GraphOutcome::Ended;
}

}  // namespace kiroda
