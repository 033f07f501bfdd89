#pragma once

#include "core/IPlayer.h"
#include "media/GraphEvents.h"
#include "media/GstRef.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace kiroda {

// What both players do alike with the graph they built: run and pause it, answer
// position and duration, seek, and tell the end of the stream. Times leave it in
// seconds, converted through the media time of 100 ns units.
class PlaybackGraph : public virtual IPlayer {
public:
    PlaybackGraph(const PlaybackGraph&) = delete;
    PlaybackGraph& operator=(const PlaybackGraph&) = delete;

    HRESULT Pause() override;
    HRESULT Run() override;
    bool GetPositionSeconds(double& position) override;
    bool GetDurationSeconds(double& duration) override;
    bool SeekToSeconds(double seconds) override;
    // An error ends the playback as the end of the stream does: the graph has stopped.
    // While a file opened without waiting is not yet confirmed, an error or no preroll
    // within its bound is OpenFailed, and its first preroll Opened or, when it has
    // nothing to play, OpenFailed.
    GraphOutcome HandleGraphEvents() override;
    bool HasGraph() const override { return static_cast<bool>(graph); }
    bool Paused() const override { return paused; }

    // For benchmarks and tests that look inside the graph.
    GstElement* Graph() const { return graph.get(); }

protected:
    // kind names the player in the debug trace; seekFlags go with FLUSH on every seek.
    PlaybackGraph(const char* kind, GstSeekFlags seekFlags);
    ~PlaybackGraph() override;

    // Runs the built graph and has its events posted to notify; a success clears paused.
    // With an open bound, StartGraph does not wait for the file to open: the first
    // preroll, also one completed within the call, confirms it by an event within that bound.
    HRESULT StartGraph(QObject* notify, std::chrono::milliseconds openBound = {});
    // Once prerolled: whether the file has what the player plays.
    virtual bool Playable() { return true; }
    // Why a file could not be opened, for the debug trace.
    virtual void ReportOpenFailure(const QString& detail) { static_cast<void>(detail); }
    // Stops the graph and forgets its events, so a notification still on its way finds
    // nothing; the player then drops its parts and the graph.
    void StopGraph();
    // Stops the graph the same way on a thread of its own, so that the UI thread does not
    // wait for the streaming threads to wind down; graph is empty on return. What those
    // threads still call into goes into dropParts, which runs on the UI thread once the
    // graph has stopped. Falls back to StopGraph when no thread can be had.
    void StopGraphAside(std::function<void()> dropParts);
    // Stops the graph the same way on a thread of its own that nothing waits for: a graph
    // whose parts are all its own, such as a sound output waiting for a hung server, ends
    // whenever it can and goes then. graph is empty on return.
    void StopGraphLeftToFinish();
    // Waits until a graph stopped aside has stopped and its parts are gone, so that
    // nothing holds its file any more (UI thread).
    void AwaitStopped();

    ElementRef graph;

private:
    // The pauses and runs still on the media worker: a graph stops only after them.
    struct PendingChanges {
        std::mutex mutex;
        std::condition_variable done;
        int count = 0;
        void Await();
    };
    // The change runs on the media worker: a sound output waits for the sound server to
    // take it, the window does not. A refused one puts paused back and says so in the
    // debug trace.
    HRESULT ChangeState(GstState state, const QString& refused);
    void StopAside();

    const char* kind;
    GstSeekFlags seekFlags;
    GraphEvents events;
    bool paused = false;
    bool opening = false;  // started with an open bound and not yet confirmed
    QTimer openWatch;
    std::thread stopper;
    ElementRef stopping;               // the graph being stopped aside, the stopper's alone
    bool stoppingAside = false;        // until AwaitStopped has cleaned up after it
    std::atomic<bool> stopped{false};  // the stopper is done
    std::function<void()> leftovers;   // of the graph being stopped aside
    std::shared_ptr<PendingChanges> changes = std::make_shared<PendingChanges>();
    bool changed = false;  // a change was ever handed to the media worker
};

}  // namespace kiroda
