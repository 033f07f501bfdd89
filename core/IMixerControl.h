#pragma once

#include <cstdint>

class QObject;
class QWidget;

namespace kiroda {

// Master volume and mute of the speakers.
class IMixerControl {
public:
    virtual ~IMixerControl() = default;
    // notify receives a MixerControlChangeEvent on every change of the mute or the volume.
    virtual bool InitMute(QWidget* muteButton, QObject* notify) = 0;
    virtual void MuteOn() = 0;
    virtual void MuteOff() = 0;
    virtual bool amdGetMasterMuteValue(uint32_t& value) = 0;
    virtual bool amdSetMasterMuteValue(uint32_t value) = 0;
    // The mixer the notifications come from (0 when there is none) and its mute control.
    virtual uintptr_t MixerHandle() const = 0;
    virtual uint32_t MuteControlId() const = 0;

    // The volume functions: 0xFFFFFFFF for a failed read; the set returns the maximum.
    virtual uint32_t GetMasterVolume() = 0;
    virtual uint32_t SetMasterVolume(int32_t value) = 0;
    virtual uint32_t GetVolumeStep() = 0;
    // 0..7
    virtual int GetVolumeSliderPosition() = 0;

    // The program's view of the master mute; setting it leaves the speakers as they are.
    virtual bool Muted() const = 0;
    virtual void SetMuted(bool muted) = 0;
};

}  // namespace kiroda
