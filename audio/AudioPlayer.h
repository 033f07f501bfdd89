#pragma once

#include "core/IAudioPlayer.h"
#include "media/PlaybackGraph.h"

#include <chrono>

namespace kiroda {

// Plays a recording through the default sound output with playbin. PlayFile fails when
// the file has no sound that can be played: it waits (bounded) for the graph to preroll
// and looks for an audio stream before it reports success.
class AudioPlayer : public IAudioPlayer, public PlaybackGraph {
public:
    AudioPlayer();
    ~AudioPlayer() override;

    HRESULT PlayFile(const QString& path, QObject* notify) override;
    void ReleaseGraph() override;

    static constexpr std::chrono::milliseconds PrerollBound{5000};

private:
    HRESULT Preroll();
};

}  // namespace kiroda
