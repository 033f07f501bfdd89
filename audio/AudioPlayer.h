#pragma once

#include "core/IAudioPlayer.h"
#include "media/PlaybackGraph.h"

#include <chrono>

namespace kiroda {

// Plays a recording through the default sound output with playbin. PlayFile does not
// wait for the file to open: one that is not a regular file or cannot be opened, or a
// sound server that does not answer, fails there, and one that then does not preroll
// within PrerollBound, or has no sound that can be played, ends as
// GraphOutcome::OpenFailed of the graph's events.
class AudioPlayer : public IAudioPlayer, public PlaybackGraph {
public:
    AudioPlayer();
    ~AudioPlayer() override;

    HRESULT PlayFile(const QString& path, QObject* notify) override;
    void ReleaseGraph() override;

    static constexpr std::chrono::milliseconds PrerollBound{5000};
    // The longest Play waits to learn whether the sound server answers.
    static constexpr std::chrono::milliseconds ServerBound{40};

private:
    bool Playable() override;
    void ReportOpenFailure(const QString& detail) override;
};

}  // namespace kiroda
