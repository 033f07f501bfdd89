// The process's device watch against the rig: the test camera, which its provider can
// only probe, and the private sound server's microphones, which its provider follows.
// Devices come and go between lookups, without a pause; each lookup must see the devices
// of that moment, the first in the order their provider lists them.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "media/DeviceWatch.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestHome.h"

namespace kiroda::test {
namespace {

constexpr const char* Camera = "Video/Source";
constexpr const char* Microphone = "Audio/Source";

std::string NameOf(GstDevice* device) {
    if (!device) return "none";
    const CharsRef name(gst_device_get_display_name(device));
    return name ? name.get() : "";
}

class DeviceWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SoundServer::Shared().Start()); }

    static QString Pactl(const QStringList& arguments) { return SoundServer::Shared().Pactl(arguments).trimmed(); }
    // The module index, to unload it again.
    static QString AddMicrophone(const char* name) {
        return Pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                      QStringLiteral("source_name=") + QLatin1String(name),
                      QStringLiteral("source_properties=device.description=") + QLatin1String(name)});
    }
    static void RemoveModule(QString& index) {
        if (!index.isEmpty()) Pactl({QStringLiteral("unload-module"), std::exchange(index, QString())});
    }
};

TEST_F(DeviceWatchTest, EachLookupSeesTheDevicesOfThatMoment) {
    QString ours;  // the module of a microphone the test adds, to take it away again
    struct Step {
        const char* change;
        std::function<void()> apply;
        const char* deviceClass;
        const char* first;  // its name; "none"
    };
    const Step steps[] = {
        {"no camera", [] { qputenv("KIRODA_FAKE_CAMERA", ""); }, Camera, "none"},
        {"a camera appears", [] { qputenv("KIRODA_FAKE_CAMERA", "pattern:ball"); }, Camera, "Kiroda Test Camera"},
        {"the camera is asked for again", [] {}, Camera, "Kiroda Test Camera"},
        {"the camera goes", [] { qunsetenv("KIRODA_FAKE_CAMERA"); }, Camera, "none"},
        {"the server's microphone", [] {}, Microphone, "Sine source at 440 Hz"},
        {"a second microphone appears", [] { AddMicrophone("second"); }, Microphone, "Sine source at 440 Hz"},
        {"both go, the speakers' monitor is left",
         [] {
             Pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")});
         },
         Microphone, "none"},
        {"a microphone appears", [&] { ours = AddMicrophone("microphone"); }, Microphone, "microphone"},
        {"it goes", [&] { RemoveModule(ours); }, Microphone, "none"},
        {"it comes back", [&] { ours = AddMicrophone("microphone"); }, Microphone, "microphone"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        const DeviceRef device = DeviceWatch::Shared().FirstDevice(step.deviceClass);
        EXPECT_EQ(NameOf(device.get()), step.first);
        EXPECT_TRUE(!device || gst_device_has_classes(device.get(), step.deviceClass));
    }
    qunsetenv("KIRODA_FAKE_CAMERA");
}

// A hung sound server still has its sources: the lookup names the microphone its
// provider follows at once, and when the provider has heard that the last one went, the
// probe that would look again is not waited for.
TEST_F(DeviceWatchTest, AHungServerHoldsNoLookup) {
    QString ours = AddMicrophone("hung");
    ASSERT_TRUE(DeviceWatch::Shared().FirstDevice(Microphone));
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool found;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"every microphone went before it hung",
         [] {
             Pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")});
             std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the provider hears of it
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        ServerHang hang(std::chrono::seconds(5));
        QElapsedTimer clock;
        clock.start();
        const DeviceRef device = DeviceWatch::Shared().FirstDevice(Microphone);
        EXPECT_LT(clock.elapsed(), 100);
        EXPECT_EQ(bool(device), c.found);
    }
    AddMicrophone("microphone");
}

}  // namespace
}  // namespace kiroda::test
