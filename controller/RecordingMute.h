#pragma once

#include "core/IMixerControl.h"

#include <functional>

namespace kiroda {

// A recording mutes the speakers, so that the microphones do not record what they play,
// and gives them back as they were before it. The sound server remembers a mute across
// the program's end, so a recording that was killed would leave the speakers muted for
// good: their state before the recording is kept in the settings until it is given back.
class RecordingMute {
public:
    // showMuted shows the mute on the window's mute button.
    RecordingMute(IMixerControl& mixer, std::function<void(bool)> showMuted)
        : mixer(mixer), showMuted(std::move(showMuted)) {}

    // At start-up, before the first mode is entered (which gives the mute back): the
    // state a recording of an earlier run left kept.
    void TakeStateKeptByEarlierRun();
    // Record: remembers (and keeps) whether the speakers were muted, and mutes them.
    void MuteForRecording();
    // Record again, which stops the recording: the speakers sound again unless they were
    // muted before it.
    void UnmuteForStopUnlessMutedBefore();
    // The recording ended: the speakers sound again unless they were muted before it.
    void GiveBackAfterRecording();
    // The mode changes or the window closes: a mute the program set is lifted, and
    // nothing is kept for the next start.
    void GiveBackUnlessMutedBefore();
    // The user changed the volume: that lifts the mute, except while a recording holds it.
    void LiftForVolumeChangeUnlessRecording(bool recording);

private:
    void Keep();
    void Forget();

    IMixerControl& mixer;
    std::function<void(bool)> showMuted;
    bool mutedBefore = false;
    bool kept = false;  // also in the settings, for a start after a crash
};

}  // namespace kiroda
