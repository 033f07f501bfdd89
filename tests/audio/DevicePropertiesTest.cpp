// The webcam's and the microphone's sheets against the test rig: its camera, whose
// colour balance shows in the preview, and the private sound server's microphone.
#include "audio/DevicePropertyGraph.h"
#include "audio/DevicePropertySheet.h"
#include "capture/VideoRecorder.h"
#include "platform/MessageBox.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/controller/Fakes.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace kiroda {
namespace {

using test::ScopedEnv;
using test::SoundServer;
using test::WaitUntil;

// Runs the action on each sheet that opens while it lives, then closes that sheet.
class WhenSheetOpens {
public:
    // Showing a sheet blocks its caller until the sheet closes, so the action has to come from a
    // timer that the sheet's own event loop serves. The object must therefore exist before the
    // command that opens the sheet is called.
    explicit WhenSheetOpens(std::function<void(DevicePropertySheet&)> action) {
        QObject::connect(&poll, &QTimer::timeout, [this, action] {
            auto* sheet = qobject_cast<DevicePropertySheet*>(QApplication::activeModalWidget());
            // The action may run the event loop itself; the sheet it works on is not new.
            if (!sheet || sheet == current) return;
            // Set before the action starts: while the action waits, the timer fires again with the
            // same sheet still modal, and only this assignment makes the check above turn that
            // call away.
            current = sheet;
            ++opened;
            action(*sheet);
            // Closing the sheet lets the blocked command return to the test. A failed ASSERT
            // inside the action only leaves the action, so the sheet is closed in that case too.
            sheet->accept();
        });
        poll.start(20);
    }
    int opened = 0;

private:
    QTimer poll;
    // Becomes null when the sheet is destroyed, so a later sheet that happens to get the same
    // address still counts as a new one.
    QPointer<DevicePropertySheet> current;
};

// The rig camera's probes, each logged by its device provider.
std::atomic<int> cameraProbes{0};
// A GStreamer log function sees the messages of all categories and may be called from any thread.
// It therefore filters by category and text, and the counter it raises is atomic.
void CountProbes(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
                 GstDebugMessage* message, gpointer) {
    if (g_str_equal(gst_debug_category_get_name(category), "kirodafakeprovider") &&
        g_str_has_prefix(gst_debug_message_get(message), "announcing camera"))
        ++cameraProbes;
}

// Runs one pactl command on the rig's microphone and returns what it prints. The tests read the
// server this way to check a setting without relying on the sheet that made it.
QString Source(const QString& command) { return SoundServer::Shared().Pactl({command, QStringLiteral("microphone")}); }

// pactl prints a percentage for each channel, as in "front-left: 26214 / 40% / -23.88 dB", which
// gives the entry 40 here. A mono source yields one entry, a stereo source two.
QList<int> VolumePercents() {
    QList<int> percents;
    const QString text = Source(QStringLiteral("get-source-volume"));
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("(\\d+)%")).globalMatch(text))
        percents << m.captured(1).toInt();
    return percents;
}

// Takes the rig's only microphone away for the life of the object.
class NoMicrophone {
public:
    NoMicrophone() {
        const QString modules =
            SoundServer::Shared().Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        // The short list has one module per line with tab-separated columns, the index first. The
        // index is looked up on each use because a module that is loaded again gets a new one.
        for (const QString& line : modules.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("module-sine-source")))
                SoundServer::Shared().Pactl({QStringLiteral("unload-module"), line.section(QLatin1Char('\t'), 0, 0)});
    }
    ~NoMicrophone() {
        SoundServer& server = SoundServer::Shared();
        // The source comes back under its old name, so Source() and later tests reach it as
        // before.
        server.Pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                      QStringLiteral("source_name=microphone"), QStringLiteral("frequency=440")});
        // A source that is loaded again need not become the default by itself, so it is made the
        // default explicitly.
        server.Pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    }
};

class DevicePropertiesTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The framework is set up first, and the threshold then lets
    // the provider's messages up to info level through to CountProbes, without which no probe
    // would be counted.
    static void SetUpTestSuite() {
        EnsureMediaFramework();
        gst_debug_set_active(TRUE);
        gst_debug_set_threshold_for_name("kirodafakeprovider", GST_LEVEL_INFO);
        gst_debug_add_log_function(CountProbes, nullptr, nullptr);
    }
    void SetUp() override {
        ASSERT_TRUE(SoundServer::Shared().Start());
        // The sink keeps a pointer to this fixture, so TearDown has to take it away before the
        // messages vector is destroyed.
        SetMessageSink([this](const Message& m) { messages.push_back(m); });
    }
    void TearDown() override { SetMessageSink({}); }

    static std::vector<QSlider*> Sliders(DevicePropertySheet& sheet) {
        std::vector<QSlider*> sliders;
        for (QSlider* slider : sheet.findChildren<QSlider*>()) sliders.push_back(slider);
        return sliders;
    }
    // Gives null when the sheet has no control of that name or shows it as something other than a
    // slider, which is why callers assert on the result.
    static QSlider* Slider(DevicePropertySheet& sheet, const char* name) {
        return qobject_cast<QSlider*>(sheet.ControlWidget(QString::fromLatin1(name)));
    }

    test::TestHome home;
    // Declared before the graph, so the fake camera is there when the graph is made and, as
    // members are destroyed in reverse order, still there when the graph goes. Tests override the
    // variable for a while to take the camera away.
    ScopedEnv camera{"KIRODA_FAKE_CAMERA", "pattern:ball"};
    QWidget owner;
    DevicePropertyGraph devices;
    std::vector<Message> messages;
};

TEST_F(DevicePropertiesTest, TheCameraSheetListsWhatTheCameraOffers) {
    WhenSheetOpens check([&](DevicePropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Capture Filter"));
        EXPECT_EQ(sheet.parentWidget(), &owner);
        EXPECT_TRUE(sheet.isModal());
        for (const char* name : {"Brightness", "Contrast", "Saturation", "Hue"}) {
            QSlider* slider = Slider(sheet, name);
            ASSERT_NE(slider, nullptr) << name;
            EXPECT_EQ(slider->minimum(), -100) << name;
            EXPECT_EQ(slider->maximum(), 100) << name;
            EXPECT_EQ(slider->value(), 0) << name;
        }
        // The four named sliders are all there are: a fifth control would fail here, although the
        // loop above would not notice it.
        EXPECT_EQ(Sliders(sheet).size(), 4u);
        EXPECT_TRUE(sheet.DefaultsButton()->isEnabled());
    });
    EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_OK);
    EXPECT_EQ(check.opened, 1);
    EXPECT_TRUE(messages.empty());
}

// Weighs each pixel's blue, green and red bytes into one brightness and averages over the picture.
// A pure red pixel (0, 0, 255) counts as 0.299 * 255, about 76. Without a picture the result is
// -1, which no real picture can give, so callers can wait for a value of at least 0.
double MeanLuminance(VideoRecorder& recorder) {
    int32_t size = 0;
    if (!recorder.GetImageSize(size) || size <= 0) return -1;
    std::vector<uint8_t> bgr(static_cast<size_t>(size));
    if (!recorder.GetImage(bgr.data())) return -1;
    double sum = 0;
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) sum += 0.114 * bgr[i] + 0.587 * bgr[i + 1] + 0.299 * bgr[i + 2];
    return sum / double(bgr.size() / 3);
}

TEST_F(DevicePropertiesTest, BrightnessChangesThePreviewLiveAndDefaultsRestoreIt) {
    test::PictureArea area;
    VideoRecorder recorder;
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    double before = -1;
    // The preview delivers pictures only some time after it starts. The first one gives the
    // brightness that the later ones are compared with.
    ASSERT_TRUE(WaitUntil([&] { return (before = MeanLuminance(recorder)) >= 0; }, 10000));

    WhenSheetOpens adjust([&](DevicePropertySheet& sheet) {
        QSlider* brightness = Slider(sheet, "Brightness");
        ASSERT_NE(brightness, nullptr);
        brightness->setValue(60);
        double brighter = -1;
        // The picture is compared with its own earlier brightness, so the test needs no fixed
        // value for the pattern. With 20 before, it must rise above 80 and, after Defaults, come
        // back to between 10 and 30. The wait is needed because a new setting shows only in a
        // later picture.
        EXPECT_TRUE(WaitUntil([&] { return (brighter = MeanLuminance(recorder)) > before + 60; }, 10000))
            << before << " → " << brighter;
        sheet.DefaultsButton()->click();
        EXPECT_EQ(brightness->value(), 0);
        double back = -1;
        EXPECT_TRUE(WaitUntil([&] { return std::abs((back = MeanLuminance(recorder)) - before) < 10; }, 10000))
            << before << " → " << back;
        EXPECT_EQ(sheet.Status(), QString());
    });
    EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_OK);
    EXPECT_EQ(adjust.opened, 1);
    // The preview is let go while the picture area whose windows it was given still exists.
    recorder.ReleaseGraph();
}

TEST_F(DevicePropertiesTest, TheCameraRemovedWhileItsSheetIsOpenKeepsItsValuesAndTheSheetSaysSo) {
    WhenSheetOpens unplug([&](DevicePropertySheet& sheet) {
        // Takes the camera away under the open sheet. The next change is refused, so the slider
        // must go back to 0 instead of staying at the 40 it was given.
        qunsetenv("KIRODA_FAKE_CAMERA");
        QSlider* brightness = Slider(sheet, "Brightness");
        ASSERT_NE(brightness, nullptr);
        brightness->setValue(40);
        EXPECT_EQ(brightness->value(), 0);
        EXPECT_EQ(sheet.Status(), QStringLiteral("Brightness: the device did not take the new setting."));
        // Defaults must also get through without the camera. Nothing is checked after it except
        // that the sheet still closes normally.
        sheet.DefaultsButton()->click();
        qputenv("KIRODA_FAKE_CAMERA", "pattern:ball");
    });
    EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_OK);
    EXPECT_EQ(unplug.opened, 1);
}

TEST_F(DevicePropertiesTest, TheMicrophoneSheetSetsTheSourceVolumeAndMuteOnTheServer) {
    WhenSheetOpens adjust([&](DevicePropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Audio Capture Filter"));
        const std::vector<QSlider*> volumes = Sliders(sheet);
        ASSERT_FALSE(volumes.empty());
        for (QSlider* volume : volumes) {
            EXPECT_EQ(volume->maximum(), 100);
            volume->setValue(40);
        }
        // Asks the server itself, since the sliders would show 40 even if the setting had never
        // reached it.
        for (int percent : VolumePercents()) EXPECT_EQ(percent, 40);
        auto* mute = qobject_cast<QCheckBox*>(sheet.ControlWidget(QStringLiteral("Mute")));
        ASSERT_NE(mute, nullptr);
        EXPECT_FALSE(mute->isChecked());
        mute->click();
        EXPECT_EQ(Source(QStringLiteral("get-source-mute")).trimmed(), QStringLiteral("Mute: yes"));

        // Changes made elsewhere reach the sheet.
        SoundServer::Shared().Pactl(
            {QStringLiteral("set-source-volume"), QStringLiteral("microphone"), QStringLiteral("70%")});
        SoundServer::Shared().Pactl(
            {QStringLiteral("set-source-mute"), QStringLiteral("microphone"), QStringLiteral("0")});
        // Changes made by another client arrive through the event loop some time later, so the
        // sheet is given time to follow them. A direct comparison would come too early.
        EXPECT_TRUE(WaitUntil([&] { return volumes.front()->value() == 70 && !mute->isChecked(); }, 5000));

        // For a microphone the defaults are full volume and no mute. Since the tests share one
        // server, this also undoes what this test changed.
        sheet.DefaultsButton()->click();
        for (int percent : VolumePercents()) EXPECT_EQ(percent, 100);
        EXPECT_EQ(Source(QStringLiteral("get-source-mute")).trimmed(), QStringLiteral("Mute: no"));
        EXPECT_EQ(sheet.Status(), QString());
    });
    EXPECT_EQ(devices.ShowMicrophoneProperties(&owner), S_OK);
    EXPECT_EQ(adjust.opened, 1);
}

TEST_F(DevicePropertiesTest, TheSecondCommandReusesTheDeviceItFound) {
    WhenSheetOpens close([](DevicePropertySheet&) {});
    // The counter runs for the whole process and may already hold probes from earlier tests, so
    // only its growth is compared.
    const int probes = cameraProbes;
    EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_OK);
    EXPECT_GT(cameraProbes, probes);
    const int afterFirst = cameraProbes;
    EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_OK);
    EXPECT_EQ(cameraProbes, afterFirst);

    EXPECT_EQ(devices.ShowMicrophoneProperties(&owner), S_OK);
    EXPECT_EQ(close.opened, 3);
    {
        // Were devices looked for again, the camera would be missing now, and the
        // microphone that is gone would be reported.
        NoMicrophone gone;
        // An empty value takes the fake camera away as well. The sheet still opens because the
        // graph keeps the camera found by the first command.
        ScopedEnv noCamera("KIRODA_FAKE_CAMERA", "");
        EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_OK);
        EXPECT_EQ(close.opened, 4);
        // The microphone's settings are gone with it: nothing to show.
        EXPECT_EQ(devices.ShowMicrophoneProperties(&owner), E_NOINTERFACE);
    }
    EXPECT_TRUE(messages.empty());
    // Both live in the one graph, under their names.
    for (const char* name : {"Capture Filter", "Audio Capture Filter"}) {
        // gst_bin_get_by_name returns a new reference. Adopt takes it over and releases it at the
        // end of the statement, so the check leaves no reference behind.
        EXPECT_TRUE(ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(devices.Graph()), name))) << name;
    }
}

TEST_F(DevicePropertiesTest, AMissingDeviceIsReportedAndShowsNoSheet) {
    {
        // The scope ends this watcher before the next one starts. Two living watchers would both
        // act on the same sheet.
        WhenSheetOpens never([](DevicePropertySheet&) {});
        {
            ScopedEnv noCamera("KIRODA_FAKE_CAMERA", "");
            // S_FALSE stands for a device that was not found and is reported to the user.
            // E_NOINTERFACE, in the test above, is for one that was found but has no settings to
            // show.
            EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_FALSE);
        }
        {
            NoMicrophone gone;
            EXPECT_EQ(devices.ShowMicrophoneProperties(&owner), S_FALSE);
        }
        EXPECT_EQ(never.opened, 0);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Webcam device is not detected.!"));
    EXPECT_EQ(messages[1].text, QStringLiteral("Microphone device is not detected.!"));
    for (const Message& m : messages) EXPECT_EQ(m.icon, MessageIcon::Information);
    // Devices that come later are found by the next command.
    WhenSheetOpens close([](DevicePropertySheet&) {});
    // The end of the scope above brought the camera's variable back. The failed search must not be
    // remembered, or this command would fail as well.
    EXPECT_EQ(devices.ShowWebcamProperties(&owner), S_OK);
    EXPECT_EQ(close.opened, 1);
}

// The settings menu's commands open the sheets over the main window, which lets go of
// the devices when it goes.
TEST_F(DevicePropertiesTest, TheMainWindowsCommandsShowTheSheetsOverItAndReleaseThemWithIt) {
    test::Rig rig;
    MainDlg dialog({rig.list, rig.audioRecorder, rig.audioPlayer, rig.videoRecorder, rig.photoPreview, rig.videoPlayer,
                    rig.mixer, rig.tracker, rig.micArray, devices},
                   MainDlgOptions{0, QString()});
    // Called by hand because the dialog is never run modally here.
    dialog.OnInitDialog();
    QStringList captions;
    auto seen = [&](DevicePropertySheet& sheet) {
        EXPECT_EQ(sheet.parentWidget(), &dialog);
        captions << sheet.windowTitle();
    };
    {
        WhenSheetOpens webcam(seen);
        dialog.OnWebcamProperty();
    }
    {
        WhenSheetOpens microphone(seen);
        dialog.OnMicrophoneProperty();
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Capture Filter"), QStringLiteral("Audio Capture Filter")}));
    EXPECT_NE(devices.Graph(), nullptr);
    // The graph belongs to the fixture and outlives the dialog, so an empty graph afterwards shows
    // that closing the window released the devices.
    dialog.reject();
    EXPECT_EQ(devices.Graph(), nullptr);
}

}  // namespace
}  // namespace kiroda
