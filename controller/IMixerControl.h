#pragma once

#include <cstdint>

class QObject;
class QWidget;

namespace kiroda {

// Master volume and mute of the speakers.
class IMixerControl {
public:
    virtual ~IMixerControl() = default;
    // notify receives a MixerControlChangeEvent on outside changes.
    virtual bool InitMute(QWidget* muteButton, QObject* notify) = 0;
    virtual void MuteOn() = 0;
    virtual void MuteOff() = 0;
    virtual bool amdSetMasterMuteValue(uint32_t value) = 0;
    // 0..7
    virtual int GetVolumeSliderPosition() = 0;

    // The program's view of the master mute.
    bool muted = false;
};

}  // namespace kiroda
