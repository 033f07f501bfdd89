// The volume functions against the sound server's default sink and, for a maximum the
// server cannot have, against a scripted mixer.
#include "mixer/DefaultSinkWatch.h"
#include "mixer/PulseMixerDevice.h"
#include "mixer/VolumeFunctions.h"
#include "platform/DebugOutput.h"
#include "tests/mixer/MixerRig.h"

#include <QStringList>

#include <chrono>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

struct PositionCase {
    uint32_t volume;
    int position;
};

class VolumeFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // State cached by an earlier test would otherwise answer for this one.
        ResetVolumeFunctions();
        // The process's connection is made before what is measured: a slow first connect
        // (a sanitizer build) would otherwise exceed the mixer's bound once.
        DefaultSinkWatch::Shared().Open(std::chrono::seconds(10));
        // Installed after the connect, so nothing traced while connecting gets into debug, whose
        // exact contents the tests compare.
        SetDebugSink([this](const QString& text) { debug << text; });
    }
    // The factory and the sink can hold lambdas that capture this fixture, so both are cleared
    // before it is destroyed.
    void TearDown() override {
        SetMixerDeviceFactory({});
        SetDebugSink({});
    }
    Speakers speakers;
    QStringList debug;
};

TEST_F(VolumeFunctionsTest, MixerValuesSurviveTheTripThroughTheSinkVolume) {
    // The sink scale has one more level than the mixer's, 0..65536 against 0..65535, so every
    // mixer value can have a sink volume of its own and come back unchanged.
    for (uint32_t value = 0; value <= PulseMixerDevice::Maximum; ++value)
        ASSERT_EQ(PulseMixerDevice::ToMixerValue(PulseMixerDevice::ToSinkVolume(value)), value);
    EXPECT_EQ(PulseMixerDevice::ToSinkVolume(PulseMixerDevice::Maximum), PA_VOLUME_NORM);
    // One and a half times the norm is 98304, which is clamped to the mixer's maximum.
    EXPECT_EQ(PulseMixerDevice::ToMixerValue(PA_VOLUME_NORM * 3 / 2), PulseMixerDevice::Maximum);
}

TEST_F(VolumeFunctionsTest, SliderPositionsOfTheSinkVolume) {
    // The step is 65535 / 7 = 9362, and from position 2 on each begins one above a multiple of it:
    // 9363 is 2, 18725 is 3, 56173 is 7. The ends are special: 1 still counts as 0, and 65535, one
    // past 7 * 9362 = 65534, stays at 7.
    const PositionCase cases[] = {{0, 0},     {1, 0},     {2, 1},     {9362, 1},  {9363, 2},  {18724, 2},
                                  {18725, 3}, {28086, 3}, {28087, 4}, {37448, 4}, {37449, 5}, {46810, 5},
                                  {46811, 6}, {56172, 6}, {56173, 7}, {65535, 7}};
    for (const PositionCase& c : cases) {
        speakers.SetValue(c.volume);
        // The server tells of the change a moment after pactl has made it.
        EXPECT_TRUE(WaitUntil([&] { return GetMasterVolume() == c.volume; })) << "volume " << c.volume;
        EXPECT_EQ(GetVolumeSliderPosition(), c.position) << "volume " << c.volume;
    }
    EXPECT_EQ(GetVolumeStep(), 9362u);
    // Louder than 100 % is the top of the slider.
    speakers.SetRaw({PA_VOLUME_NORM * 3 / 2});
    EXPECT_TRUE(WaitUntil([] { return GetMasterVolume() == 65535u; }));
    EXPECT_EQ(GetVolumeSliderPosition(), 7);
    // The loudest channel is the volume.
    speakers.SetRaw({PulseMixerDevice::ToSinkVolume(9362), PulseMixerDevice::ToSinkVolume(30000)});
    EXPECT_TRUE(WaitUntil([] { return GetMasterVolume() == 30000u; }));
    EXPECT_TRUE(debug.isEmpty()) << debug.join(QLatin1Char('|')).toStdString();
}

TEST_F(VolumeFunctionsTest, SetWritesOnlyBelowTheMaximumAndKeepsTheBalance) {
    speakers.SetValue(30000);
    ASSERT_TRUE(WaitUntil([] { return GetMasterVolume() == 30000u; }));
    // The result is the control's maximum, not the volume set. A request at or above that maximum
    // writes nothing, which is why the volume is still 30000 after both calls.
    EXPECT_EQ(SetMasterVolume(65535), 65535u);
    EXPECT_EQ(SetMasterVolume(70000), 65535u);
    EXPECT_EQ(GetMasterVolume(), 30000u);
    EXPECT_EQ(SetMasterVolume(65534), 65535u);
    // Counts at once here, and on the server once it has carried the request out.
    EXPECT_EQ(GetMasterVolume(), 65534u);
    // Mixer value 65534 becomes sink volume 65535 on both channels, one below the norm.
    const QList<uint32_t> loudest{PA_VOLUME_NORM - 1, PA_VOLUME_NORM - 1};
    EXPECT_TRUE(WaitUntil([&] { return speakers.Raw() == loudest; })) << speakers.Raw().value(0);

    // The channels start at 32768 and 16384, two to one. Asking for 65535 / 4 = 16383 halves the
    // loudest, and the other must follow to about 8192. Rounding between the scales may move
    // either by one.
    speakers.SetRaw({PA_VOLUME_NORM / 2, PA_VOLUME_NORM / 4});
    ASSERT_TRUE(WaitUntil([] { return GetMasterVolume() == PulseMixerDevice::ToMixerValue(PA_VOLUME_NORM / 2); }));
    SetMasterVolume(65535 / 4);
    ASSERT_TRUE(WaitUntil([&] { return speakers.Raw().value(0) < PA_VOLUME_NORM / 2; }));
    const QList<uint32_t> raw = speakers.Raw();
    ASSERT_EQ(raw.size(), 2);
    EXPECT_NEAR(raw[0], PA_VOLUME_NORM / 4, 1);
    EXPECT_NEAR(raw[1], PA_VOLUME_NORM / 8, 1);
}

class ScriptedVolumeTest : public VolumeFunctionsTest {
protected:
    // The factory may build a new mixer for each call, but all of them refer to the fixture's one
    // script, so its value and recorded writes outlast any single mixer.
    void SetUp() override {
        VolumeFunctionsTest::SetUp();
        SetMixerDeviceFactory([this] { return std::make_unique<ScriptedMixer>(script); });
    }
    ScriptedMixer::Script script;
};

TEST_F(ScriptedVolumeTest, SliderPositionsForAMaximumOf70) {
    // Here the step is exactly 10, so 7 * 10 reaches the maximum with nothing left over. A value
    // of 71 lies outside the control's range and gives position 0.
    const PositionCase cases[] = {{0, 0},  {1, 0},  {2, 1},  {10, 1}, {11, 2}, {20, 2}, {21, 3}, {30, 3}, {31, 4},
                                  {40, 4}, {41, 5}, {50, 5}, {51, 6}, {60, 6}, {61, 7}, {70, 7}, {71, 0}};
    for (const PositionCase& c : cases) {
        script.value = c.volume;
        EXPECT_EQ(GetVolumeSliderPosition(), c.position) << "volume " << c.volume;
    }
    EXPECT_EQ(GetVolumeStep(), 10u);
    EXPECT_EQ(SetMasterVolume(70), 70u);
    EXPECT_EQ(SetMasterVolume(69), 70u);
    // Setting 70 left no write, since it is not below the maximum; 69 is the single one.
    EXPECT_EQ(script.writes, QList<uint32_t>{69});
}

TEST_F(ScriptedVolumeTest, EachFailingStepSaysWhichAndKeepsTheCache) {
    struct FailureCase {
        ScriptedMixer::Step failAt;
        const char* getText;  // what GetMasterVolume says
        const char* setText;  // what SetMasterVolume and GetVolumeStep say
    };
    // A failing read has no setText because setting the volume and asking for the step need only
    // the control's bounds: the maximum of 70 is still learned and the write goes through.
    const FailureCase cases[] = {
        {ScriptedMixer::Step::Open, "mixerOpen() failed", "mixerOpen() failed"},
        {ScriptedMixer::Step::Line, "mixerGetLineInfo() failed", "mixerGetLineInfo() failed"},
        {ScriptedMixer::Step::Control, "mixerGetLineControls() failed", "mixerGetLineControls() failed"},
        {ScriptedMixer::Step::Read, "mixerGetControlDetails() failed", nullptr},
    };
    for (const FailureCase& c : cases) {
        // Empties the cache so that no case profits from the bounds an earlier one learned. The
        // fresh script drops the earlier writes too.
        ResetVolumeFunctions();
        script = {};
        script.value = 35;
        script.failAt = c.failAt;
        debug.clear();
        EXPECT_EQ(GetMasterVolume(), VolumeReadFailed);
        EXPECT_EQ(debug, QStringList{QString::fromLatin1(c.getText)});
        debug.clear();
        // Before the first success the cache is empty: step 0, maximum 0, nothing written.
        const uint32_t expectedMaximum = c.setText ? 0 : 70;
        EXPECT_EQ(SetMasterVolume(20), expectedMaximum);
        // Gives 0 / 7 = 0 while no bounds are known, and 70 / 7 = 10 when only the read fails.
        EXPECT_EQ(GetVolumeStep(), expectedMaximum / 7);
        EXPECT_EQ(GetVolumeSliderPosition(), 0);
        EXPECT_EQ(script.writes, c.setText ? QList<uint32_t>{} : QList<uint32_t>{20});
        if (c.setText) {
            EXPECT_EQ(debug.first(), QString::fromLatin1(c.setText));
        }
    }
    // A cache filled once stays when the mixer goes away.
    ResetVolumeFunctions();
    script = {};
    // This call succeeds and fills the cache with the maximum of 70; the calls after it can no
    // longer open the mixer.
    EXPECT_EQ(GetVolumeStep(), 10u);
    script.failAt = ScriptedMixer::Step::Open;
    EXPECT_EQ(GetVolumeStep(), 10u);
    // The result comes from the cached maximum, although the mixer cannot be opened to write the
    // 5.
    EXPECT_EQ(SetMasterVolume(5), 70u);
}

TEST_F(VolumeFunctionsTest, NoSoundServer) {
    // Goes out of scope at the end of the test body, so the environment is restored before
    // TearDown and the next test.
    NoSoundServer none;
    EXPECT_EQ(GetMasterVolume(), VolumeReadFailed);
    EXPECT_EQ(GetVolumeStep(), 0u);
    EXPECT_EQ(SetMasterVolume(100), 0u);
    EXPECT_EQ(GetVolumeSliderPosition(), 0);
    EXPECT_EQ(debug.size(), 5);
    // removeDuplicates returns how many entries it took out: four of the five go, which proves
    // that all carried the same text. Five messages from four calls also mean that at least one
    // call reports more than once.
    EXPECT_EQ(debug.removeDuplicates(), 4);
    EXPECT_EQ(debug, QStringList{"mixerOpen() failed"});
}

}  // namespace
}  // namespace kiroda::test
