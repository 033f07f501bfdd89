#pragma once

// The speakers of the test program's sound server as the mixer tests see them, read and
// set from outside with pactl.
#include "mixer/MixerDevice.h"
#include "tests/support/SoundServer.h"
#include "tests/support/Wait.h"

#include <QList>

#include <QString>

#include <cstdint>
#include <functional>

namespace kiroda::test {

class Speakers {
public:
    Speakers();
    bool Muted() const;
    void SetMuted(bool muted) const;
    // The raw sink volume of each channel (65536 is 100 %).
    QList<uint32_t> Raw() const;
    void SetRaw(const QList<uint32_t>& channels) const;
    // One mixer value 0..65535 on every channel.
    void SetValue(uint32_t value) const;
    SoundServer& server;
};

// Points libpulse at nothing for the life of the object: a machine without a sound server.
class NoSoundServer {
public:
    NoSoundServer();
    ~NoSoundServer();

private:
    QByteArray old;
    bool wasSet;
};

// A mixer whose volume control has the bounds and value the test gives it, and that can
// fail at any step.
class ScriptedMixer : public MixerDevice {
public:
    enum class Step { None, Open, Line, Control, Read };
    struct Script {
        uint32_t maximum = 70;
        uint32_t value = 0;
        Step failAt = Step::None;
        QList<uint32_t> writes;
    };
    explicit ScriptedMixer(Script& script) : script(script) {}
    bool Open() override { return script.failAt != Step::Open; }
    bool FindSpeakersLine() override { return script.failAt != Step::Line; }
    bool FindVolumeControl(VolumeBounds& bounds) override {
        bounds = {0, script.maximum};
        return script.failAt != Step::Control;
    }
    bool ReadVolume(uint32_t& value) override {
        value = script.value;
        return script.failAt != Step::Read;
    }
    bool WriteVolume(uint32_t value) override {
        script.writes << value;
        script.value = value;
        return true;
    }

private:
    Script& script;
};

}  // namespace kiroda::test
