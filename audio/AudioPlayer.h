#pragma once

#include "core/IAudioPlayer.h"
#include "media/GraphEvents.h"
#include "media/GstRef.h"

namespace kiroda {

// Plays a recording through the default sound output with playbin. PlayFile fails when
// the file has no sound that can be played: it waits (bounded) for the graph to preroll
// and looks for an audio stream before it reports success.
class AudioPlayer : public IAudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer() override;

    HRESULT PlayFile(const QString& path, QObject* notify) override;
    void ReleaseGraph() override;
    HRESULT Pause() override;
    HRESULT Run() override;
    bool GetPositionSeconds(double& position) override;
    bool GetDurationSeconds(double& duration) override;
    bool SeekToSeconds(double seconds) override;
    bool HandleGraphEvents() override;
    bool HasGraph() const override { return static_cast<bool>(graph); }

    // For benchmarks and tests that look inside the graph.
    GstElement* Graph() const { return graph.get(); }
    static constexpr std::chrono::milliseconds PrerollBound{5000};

private:
    HRESULT Preroll();

    ElementRef graph;
    GraphEvents events;
};

}  // namespace kiroda
