#pragma once

#include "core/IPlayer.h"
#include "media/GraphEvents.h"
#include "media/GstRef.h"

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
    bool HandleGraphEvents() override;
    bool HasGraph() const override { return static_cast<bool>(graph); }
    bool Paused() const override { return paused; }

    // For benchmarks and tests that look inside the graph.
    GstElement* Graph() const { return graph.get(); }

protected:
    // kind names the player in the debug trace; seekFlags go with FLUSH on every seek.
    PlaybackGraph(const char* kind, GstSeekFlags seekFlags);
    ~PlaybackGraph() override = default;

    // Runs the built graph and has its events posted to notify; a success clears paused.
    HRESULT StartGraph(QObject* notify);
    // Stops the graph and forgets its events, so a notification still on its way finds
    // nothing; the player then drops its parts and the graph.
    void StopGraph();

    ElementRef graph;

private:
    // A refused change leaves paused as it was and says so in the debug trace.
    HRESULT ChangeState(GstState state, const QString& refused);

    const char* kind;
    GstSeekFlags seekFlags;
    GraphEvents events;
    bool paused = false;
};

}  // namespace kiroda
