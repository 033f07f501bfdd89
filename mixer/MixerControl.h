#pragma once

#include "core/IMixerControl.h"
#include "platform/PulseClient.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>

namespace kiroda {

class CHoverButton;

// What the server says about itself, read when the mixer opens.
struct MixerCaps {
    QString product;
    QString version;
};

// The master mute of the speakers (the sound server's default sink), kept open for the
// whole run. The sink's changes arrive on the connection's thread and reach the notify
// target on the UI thread as MixerControlChangeEvents: a mute change with the mute
// control's id, a volume change with the volume control's id.
class MixerControl : public IMixerControl {
public:
    MixerControl() = default;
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
    uintptr_t MixerHandle() const override { return reinterpret_cast<uintptr_t>(mixer.get()); }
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
    std::unique_ptr<PulseClient> mixer;
    MixerCaps capabilities;
    CHoverButton* muteButton = nullptr;
    QString lineName;
    QString controlName;
    uint32_t muteControlId = 0;

private:
    bool muted = false;
    // The watched sink as the connection's thread last saw it, under watchedMutex (the
    // loop's lock would do, but ThreadSanitizer cannot follow it through libpulse). The
    // connection is named here too: the mixer field is already empty while the
    // connection's destructor waits for a callback to finish.
    struct Watched {
        PulseClient* client = nullptr;
        uint32_t index = PA_INVALID_INDEX;
        bool mute = false;
        pa_cvolume volume{};
    };

    void ShowMute();
    void OnSinkEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnMuteSet(pa_context* context, int success, void* self);
    void Notify(uint32_t control) const;

    QString sinkName;
    std::mutex watchedMutex;
    Watched watched;
    QPointer<QObject> notifyTarget;
};

}  // namespace kiroda
