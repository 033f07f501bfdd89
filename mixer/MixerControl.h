#pragma once

#include "core/IMixerControl.h"
#include "platform/PulseClient.h"

#include <QObject>

#include <QPointer>
#include <QString>

#include <mutex>

namespace kiroda {

class CHoverButton;

// What the server says about itself, read when the mixer opens.
struct MixerCaps {
    QString product;
    QString version;
};

// The master mute of the speakers (the sound server's default sink), kept open for the
// whole run on the process's connection. The sink's changes arrive on the connection's
// thread and reach the notify target on the UI thread as one MixerControlChangeEvent per
// change, carrying the mute and the volume as the server told them: with the mute
// control's id when the mute changed, else with the volume control's id. Reads answer
// from what the server last told; the mute is set without waiting for the server.
class MixerControl : public IMixerControl {
public:
    MixerControl();
    ~MixerControl() override;
    MixerControl(const MixerControl&) = delete;
    MixerControl& operator=(const MixerControl&) = delete;

    bool InitMute(QWidget* button, QObject* notify) override;
    void MuteOn() override;
    void MuteOff() override;
    bool amdInitialize(QObject* notify);
    bool amdGetMasterMuteControl();
    bool amdGetMasterMuteValue(uint32_t& value) override;
    bool amdSetMasterMuteValue(uint32_t value) override;
    uintptr_t MixerHandle() const override { return open ? reinterpret_cast<uintptr_t>(this) : 0; }
    uint32_t MuteControlId() const override { return muteControlId; }

    uint32_t GetMasterVolume() override;
    uint32_t SetMasterVolume(int32_t value) override;
    uint32_t GetVolumeStep() override;
    int GetVolumeSliderPosition() override;
    bool Muted() const override { return muted; }
    void SetMuted(bool value) override { muted = value; }

    // Control ids of a sink's controls; never 0, which stands for none.
    static uint32_t VolumeControlIdOf(uint32_t sinkIndex) { return 2 * sinkIndex + 1; }
    static uint32_t MuteControlIdOf(uint32_t sinkIndex) { return 2 * sinkIndex + 2; }

    uint32_t deviceCount = 0;
    bool open = false;  // the speakers are known
    MixerCaps capabilities;
    CHoverButton* muteButton = nullptr;
    QString lineName;
    QString controlName;
    uint32_t muteControlId = 0;

private:
    // The watched sink as the connection's thread last heard of it, under watchedMutex.
    struct Watched {
        uint32_t index = PA_INVALID_INDEX;
        bool mute = false;
        pa_cvolume volume{};
        bool late = false;  // the speakers were not known in time at start-up
    };

    void ShowMute();
    void Adopt(const PulseSinkInfo& sink);
    void OnSink(const PulseSinkInfo& sink);

    bool muted = false;
    QString sinkName;  // the speakers the mixer opened
    std::mutex watchedMutex;
    Watched watched;
    QObject relay;  // the UI thread's end of the notifications
    int listener = 0;
    QPointer<QObject> notifyTarget;
};

}  // namespace kiroda
