#pragma once

#include "core/HResult.h"

namespace kiroda {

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
    // Drains the queued events; true when the end of the stream was among them.
    virtual bool HandleGraphEvents() = 0;
    virtual bool HasGraph() const = 0;
    // Set by a successful Pause, cleared when a file is opened and by a successful Run;
    // a release leaves it as it is.
    virtual bool Paused() const = 0;
};

}  // namespace kiroda
