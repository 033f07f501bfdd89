// Start-up and shutdown of the main window, the remembered mode and the recording folders.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "library/RecordingStore.h"
#include "platform/DebugOutput.h"
#include "platform/SettingsStore.h"
#include "skin/CHoverButton.h"
#include "tests/controller/Fakes.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSlider>
#include <QFile>
#include <QKeyEvent>
#include <QTextStream>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

// Takes the main window through start-up and closing over the fakes and checks the remembered
// mode, the order of initialisation, the control positions and the recording folders. Start builds
// and initialises the dialog without showing it, while the sinks gather user messages and debug
// text and rig.log gathers the calls made to the parts. What a test wants found at start-up, such
// as a stored mode or a missing detector, must be set before Start. A separate test at the end
// covers the timestamped file names without a dialog.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) {
            messages << m.text;
            events << QStringLiteral("message");
        });
        SetDebugSink([this](const QString& t) { debug << t; });
    }
    void TearDown() override {
        // The dialog is destroyed while the sinks are still set, so messages from its shutdown are
        // still collected.
        dialog.reset();
        SetMessageSink({});
        SetDebugSink({});
    }
    MainDlg& Start() {
        // Tests that start more than once reset the dialog first; otherwise the new one would be
        // constructed while the old one still lives.
        dialog = std::make_unique<MainDlg>(rig.Parts(), MainDlgOptions{0, QString()});
        dialog->OnInitDialog();
        return *dialog;
    }
    // Writes the settings file directly instead of through WriteModeState, so that values that are
    // no valid mode can be planted.
    void WriteRawModeState(const QString& value) {
        QDir().mkpath(home.ConfigHome() + QStringLiteral("/Borvane"));
        QFile file(SettingsStore::FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The temporary stream flushes into the file when it is destroyed at the end of this
        // statement, before the file is closed.
        QTextStream(&file) << "[General]\nModeState=" << value << "\n";
        file.close();
        // The settings cache tells files apart by time and size; make every write new.
        static int writes = 0;
        // Setting the time needs an open file, and ReadWrite keeps the contents where WriteOnly
        // would truncate them.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The first write is dated 101 seconds back and the second 102, so two values of equal
        // length written in the same second still differ in time.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-100 - ++writes), QFileDevice::FileModificationTime);
    }

    TestHome home;
    Rig rig;
    std::unique_ptr<MainDlg> dialog;
    QStringList messages;
    QStringList debug;
    QStringList events;
};

TEST_F(StartupTest, InitialisesInOrderAndEntersTheRememberedMode) {
    rig.tracker.available = false;
    WriteModeState(RecordingMode::Photo);
    // The list's first reload comes after the detector's message.
    Start();
    EXPECT_EQ(debug, (QStringList{"Load MicArray lib fail", "Can not get MicArray"}));
    EXPECT_EQ(messages, QStringList{"Can not load libfacedetect.so and tracing function will be disabled "});
    // Taken once into a variable, because Take empties the log and the text is needed for the
    // failure message too.
    const QString made = rig.log.Take();
    // The preview has to start before the list is reloaded and set to its first item.
    EXPECT_TRUE(MadeInOrder(made, QStringLiteral("PP.Start L.Reload(4) L.First"))) << made.toStdString();
    EXPECT_TRUE(rig.photoPreview.live);
    EXPECT_EQ(dialog->Mode(), RecordingMode::Photo);
    EXPECT_EQ(dialog->Activity(), ActivityState::Idle);
    EXPECT_TRUE(dialog->Button(IDC_PHOTO)->IsLatched());
    EXPECT_EQ(dialog->PositionSlider()->maximum(), 1000);
}

TEST_F(StartupTest, MicArrayFound) {
    rig.micArray.loaded = rig.micArray.present = true;
    Start();
    // With the array found, the two debug lines of the previous test must not appear.
    EXPECT_TRUE(debug.isEmpty());
    dialog->OnRecord();
    EXPECT_TRUE(rig.log.Take().contains(QStringLiteral("AR.Start(AudioSolo,1)")));
    dialog.reset();
    // The array's library is unloaded once, when the dialog is destroyed, so the check follows the
    // reset.
    EXPECT_EQ(rig.micArray.unloads, 1);
}

TEST_F(StartupTest, RememberedModeValues) {
    // A null value means that no settings file is written. Whole numbers from 0 to 4 are modes and
    // anything else falls back to Solo: 5 is one past Photo, 4294967296 is 2 to the power 32 and
    // does not fit 32 bits, and 2.5 must not be cut down to 2, which is Video.
    const std::pair<const char*, RecordingMode> cases[] = {
        {nullptr, RecordingMode::Solo},      {"1", RecordingMode::Conference}, {"3", RecordingMode::VideoTracing},
        {"abc", RecordingMode::Solo},        {"5", RecordingMode::Solo},       {"-1", RecordingMode::Solo},
        {"4294967296", RecordingMode::Solo}, {"2.5", RecordingMode::Solo},     {"", RecordingMode::Solo}};
    for (const auto& [value, mode] : cases) {
        SCOPED_TRACE(value ? value : "(missing)");
        // Clears away the previous round's value, which the missing case in particular depends on.
        QFile::remove(SettingsStore::FilePath());
        if (value) WriteRawModeState(QString::fromLatin1(value));
        Start();
        EXPECT_EQ(dialog->Mode(), mode);
        dialog.reset();
        // The next value is planted behind the program's back, after what it wrote.
        ASSERT_TRUE(SettingsStore::Flush(std::chrono::seconds(5)));
    }
}

TEST_F(StartupTest, ClosingStoresTheModeAndClosesTheRecording) {
    Start();
    dialog->SelectMode(RecordingMode::Conference);
    dialog->OnRecord();
    rig.log.Take();
    // Closes the window while a recording is running, so the close has both to stop the recorder
    // and to store the mode.
    dialog->reject();
    EXPECT_EQ(ReadModeState(), 1u);
    EXPECT_TRUE(rig.log.Take().startsWith(QStringLiteral("MX.Set(0) AR.Stop")));
    // Mode changes alone are not written.
    dialog.reset();
    Start();
    dialog->SelectMode(RecordingMode::Video);
    // Still 1, the Conference stored by the earlier close, although the window is now in Video.
    EXPECT_EQ(ReadModeState(), 1u);
}

// The settings menu's device commands open their sheet over the main window, whatever
// they return, and the devices go with the window.
TEST_F(StartupTest, DeviceCommandsShowTheirSheetOverTheWindowAndTheWindowReleasesThem) {
    Start();
    // Success, S_FALSE and a failure are tried in turn. A failed sheet must not keep later
    // commands from opening theirs, so three rounds give six entries.
    for (HRESULT result : {S_OK, S_FALSE, E_FAIL}) {
        rig.devices.result = result;
        dialog->OnWebcamProperty();
        dialog->OnMicrophoneProperty();
    }
    EXPECT_EQ(rig.devices.shown.join(QLatin1Char(' ')),
              QStringLiteral("Webcam Microphone Webcam Microphone Webcam Microphone"));
    EXPECT_EQ(rig.devices.lastOwner, dialog.get());
    // The devices are kept while the window lives, even after a command has failed.
    EXPECT_EQ(rig.devices.releases, 0);
    dialog->reject();
    // At least one, since closing may release more than once.
    EXPECT_GE(rig.devices.releases, 1);
}

TEST_F(StartupTest, ClosingWhileTracingPlaybackStopsTheWorkerFirst) {
    WriteModeState(RecordingMode::VideoTracing);
    Start();
    rig.list.selected = 0;
    // Playing in the Video Tracing mode starts the tracing worker, which the assertion below
    // confirms before the window is closed.
    dialog->OnPlay();
    ASSERT_TRUE(dialog->PlaybackTracing());
    dialog->reject();
    EXPECT_FALSE(dialog->PlaybackTracing());
    // The worker ends in its own time after being told to stop, so its running count is waited for
    // and not read once.
    EXPECT_TRUE(WaitUntil([this] { return rig.tracker.running.load() == 0; }));
}

TEST_F(StartupTest, EscapeAndEnterDoNothing) {
    // The window must be shown, or the visibility check below would say nothing.
    Start().show();
    // By default a QDialog closes on Escape and presses its default button on Enter, so the dialog
    // has to swallow these keys itself.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.get(), &press);
        EXPECT_TRUE(dialog->isVisible()) << key;
    }
}

TEST_F(StartupTest, ControlsSitAtTheirPixelPositions) {
    Start().show();
    EXPECT_EQ(dialog->size(), QSize(622, 415));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kiroda"));
    // Rectangles are x, y, width and height in the window. IDC_RIGHT covers the left half of the
    // picture area, from 160 to 374, and IDC_LEFT the half from 375 on; together they are 430
    // wide, one less than IDC_WHOLE.
    const std::pair<int, QRect> cases[] = {{IDC_SOLO, {215, 10, 49, 49}},
                                           {IDC_PHOTO, {495, 10, 49, 49}},
                                           {IDC_RECORD, {230, 375, 19, 17}},
                                           {IDC_VOLUME, {380, 375, 90, 20}},
                                           {IDC_STRIP, {160, 368, 332, 33}},
                                           {IDC_SHARE, {560, 365, 39, 39}},
                                           {IDC_POSITION, {160, 340, 430, 15}},
                                           {IDC_LIST, {11, 116, 139, 279}},
                                           {IDC_WHOLE, {160, 80, 431, 251}},
                                           {IDC_RIGHT, {160, 80, 215, 251}},
                                           {IDC_LEFT, {375, 80, 215, 251}},
                                           {IDC_LOGO, {33, 5, 98, 110}},
                                           {IDC_LABEL_CONFERENCE, {283, 60, 70, 50}}};
    for (const auto& [id, rect] : cases) EXPECT_EQ(dialog->Control(id)->geometry(), rect) << id;
    // The transport buttons lie over their backing strip, so they show and take the clicks.
    EXPECT_FALSE(dialog->Control(IDC_STRIP)->isEnabled());
    // Each centre lies within the strip as well. For the record button it is (239, 383), inside
    // the strip's 160 to 491 by 368 to 400, so childAt shows which of the two is found there.
    for (int id : {IDC_BACKWARD, IDC_STOP, IDC_RECORD, IDC_PLAY, IDC_FORWARD, IDC_MUTE, IDC_VOLUME_DOWN, IDC_VOLUME})
        EXPECT_EQ(dialog->childAt(dialog->Control(id)->geometry().center()), dialog->Control(id)) << id;
}

TEST_F(StartupTest, FoldersAreMadeUnderDocuments) {
    Start();
    const QString base = home.Documents() + QStringLiteral("/Kiroda/");
    EXPECT_EQ(dialog->Store().baseFolder, base);
    for (const char* sub : {"AudioSolo", "AudioConference", "Video", "TVideo", "Photo"})
        EXPECT_TRUE(QDir(base + QLatin1String(sub)).exists()) << sub;
    // The list's folders are indexed by mode number: 2 is Video and 3 is Video Tracing, whose
    // folder is TVideo.
    EXPECT_EQ(rig.list.folders[3], base + QStringLiteral("TVideo/"));
    EXPECT_EQ(rig.list.folders[2], base + QStringLiteral("Video/"));
}

TEST_F(StartupTest, UnusableDocumentsSaysSoOnceAndRecordsNothing) {
    // A plain file where a folder must go cannot be made a folder, whatever the rights.
    for (const char* blocker : {"/Documents", "/Documents/Kiroda"}) {
        SCOPED_TRACE(blocker);
        // The previous round leaves a file or a folder at this path. remove deals with the file
        // and removeRecursively with the folder, and the one that does not apply changes nothing.
        QFile::remove(home.Documents());
        QDir(home.Documents()).removeRecursively();
        // The second case needs Documents as a real folder to put the blocking file in; the first
        // needs the path free for the file itself.
        if (QString::fromLatin1(blocker) != QStringLiteral("/Documents")) QDir().mkpath(home.Documents());
        QFile file(home.Path() + QLatin1String(blocker));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        messages.clear();
        Start();
        // Asserted, because the next line reads the first message.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("Documents")));
        EXPECT_FALSE(dialog->Store().IsUsable());
        // Start-up calls are dropped, so the empty log below shows that recording did not reach
        // any logged part.
        rig.log.Take();
        dialog->OnRecord();
        EXPECT_EQ(rig.log.Take(), QString());
        dialog.reset();
    }
}

TEST(RecordingStoreTest, TimestampedNamesNeverOverwrite) {
    TestHome home;
    const QString folder = home.Path() + QLatin1Char('/');
    // This makes a name but no file, so the name stays free and the loop below may be given it
    // again.
    const QString first = MakeTimestampedFileName(folder, QStringLiteral(".wma"));
    const QString stamp = QFileInfo(first).completeBaseName();
    EXPECT_TRUE(QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-HHmmss")).isValid()) << stamp.toStdString();
    EXPECT_LE(
        qAbs(QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-HHmmss")).secsTo(QDateTime::currentDateTime())), 2);
    // Taken names get a counter before the extension, keeping the names in recording order.
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString name = MakeTimestampedFileName(folder, QStringLiteral(".wma"));
        // Creating the file is what makes the name taken for the next round; the temporary QFile
        // closes it at once.
        QFile(name).open(QIODevice::WriteOnly);
        names << QFileInfo(name).fileName();
    }
    // The stamp yyyyMMdd-HHmmss is 8 + 1 + 6 = 15 characters long. If the clock moves on to the
    // next second during the loop, the counters differ and this check is skipped.
    if (names[0].left(15) == names[2].left(15)) {  // the same second
        EXPECT_EQ(names[1], names[0].left(15) + QStringLiteral("_1.wma"));
        EXPECT_EQ(names[2], names[0].left(15) + QStringLiteral("_2.wma"));
    }
    QStringList sorted = names;
    sorted.sort();
    // Holds with counters too, because '.' sorts before '_': the plain name comes first, then _1
    // and _2.
    EXPECT_EQ(sorted, names);
}

}  // namespace
}  // namespace kiroda::test
