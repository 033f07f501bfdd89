#pragma once

#include "core/HResult.h"

namespace kiroda {

// What a player's queued graph events came to.
enum class GraphOutcome {
    None,
    Opened,      // a file opened without waiting is playable: it prerolled and has sound
    Ended,       // end of the stream, or an error that stopped the graph
    OpenFailed,  // a file opened without waiting cannot be played after all; the graph stays
};

// What the position timer, the seek slider and the graph notification need of a player.
class IPlayer {
public:
    virtual ~IPlayer() = default;
    // Harmless when empty.
    virtual void ReleaseGraph() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run() = 0;
    // False, output unchanged, without a graph or when the query fails.
    virtual bool GetPositionSeconds(double& position) = 0;
    virtual bool GetDurationSeconds(double& duration) = 0;
    // False, nothing done, without a graph; else whether the graph took the seek.
    virtual bool SeekToSeconds(double seconds) = 0;
    // Takes the next queued event and says what it came to.
    virtual GraphOutcome HandleGraphEvents() = 0;
    virtual bool HasGraph() const = 0;
    // Set by a successful Pause, cleared when a file is opened and by a successful Run;
    // a release leaves it as it is.
    virtual bool Paused() const = 0;
};

}  // namespace kiroda
