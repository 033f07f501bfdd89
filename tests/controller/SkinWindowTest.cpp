// The main window's skin as a user sees it: background, faces, photo, names for screen readers.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "platform/MessageBox.h"
#include "skin/CHoverButton.h"
#include "skin/SkinBitmaps.h"
#include "tests/controller/Fakes.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmapCache>

#include <gtest/gtest.h>

// Resource registration lives in the global namespace.
static void RemoveSkinBitmaps() {
    // Unregisters the bitmaps for the whole process, so a test that calls this must call
    // RestoreSkinBitmaps before it ends or later tests run without a skin.
    Q_CLEANUP_RESOURCE(skin_bitmaps);
    QPixmapCache::clear();  // what was unpacked before is gone too
}
static void RestoreSkinBitmaps() { Q_INIT_RESOURCE(skin_bitmaps); }

namespace kiroda::test {
namespace {

// Starts the main window in a chosen mode over the fakes and compares single pixels, sizes and
// names with what is expected. Start must come before At, which draws the dialog anew on each
// call.
class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
    }
    void TearDown() override {
        // The dialog goes before the sink is cleared, so a late message still reaches the list.
        dialog.reset();
        SetMessageSink({});
    }
    MainDlg& Start(RecordingMode mode) {
        // The mode is stored before the dialog exists, because it is read back while the dialog
        // initialises.
        WriteModeState(mode);
        dialog = std::make_unique<MainDlg>(rig.Parts(), MainDlgOptions{0, QString()});
        dialog->OnInitDialog();
        dialog->show();
        return *dialog;
    }
    // Coordinates are window pixels and index the grabbed image directly, which expects a scale
    // factor of 1.
    QColor At(int x, int y) const { return QColor(dialog->grab().toImage().pixel(x, y)); }

    TestHome home;
    Rig rig;
    std::unique_ptr<MainDlg> dialog;
    QStringList messages;
};

// Takes the expected colour from the bitmap itself, so redrawn artwork does not break the
// comparison.
QColor FacePixel(int id, int x, int y) { return QColor(LoadSkinBitmap(id).toImage().pixel(x, y)); }

TEST_F(SkinWindowTest, TheBackgroundFramesTheWindowAndTheList) {
    Start(RecordingMode::Solo);
    EXPECT_EQ(dialog->size(), QSize(622, 415));
    EXPECT_EQ(At(0, 200), QColor(Qt::white));
    EXPECT_EQ(At(155, 60), QColor(247, 247, 247));
    EXPECT_EQ(At(10, 200), QColor(Qt::black));  // the list's frame
    EXPECT_EQ(At(80, 115), QColor(Qt::black));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SkinWindowTest, TheCurrentModesButtonShowsItsPressedFace) {
    Start(RecordingMode::Video);
    // Each pair holds a mode button's left edge and the bitmap it should show; the edges are 70
    // pixels apart. The third, at x = 355, is Video and is the one expected pressed. The sample is
    // taken 24, 40 inside the button, so for Solo it is window pixel (239, 50).
    const std::pair<int, int> faces[] = {{215, 300}, {285, 301}, {355, 166}, {425, 303}, {495, 155}};
    for (const auto& [x, id] : faces) EXPECT_EQ(At(x + 24, 10 + 40), FacePixel(id, 24, 40)) << id;
}

TEST_F(SkinWindowTest, APhotoIsShownInItsOwnProportions) {
    rig.list.items = {home.Documents() + QStringLiteral("/wide.jpg")};
    QDir().mkpath(home.Documents());
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(240, 40, 40));
    ASSERT_TRUE(photo.save(rig.list.items[0], "JPEG"));
    Start(RecordingMode::Photo);
    // OnPlay works on the selected item, so the selection is set first.
    rig.list.selected = 0;
    dialog->OnPlay();
    ASSERT_EQ(dialog->Activity(), ActivityState::Playing);
    // 800 x 600 in 431 x 251: 334 x 251 from x = 48 of the picture area.
    EXPECT_GT(At(160 + 215, 80 + 125).red(), 200);
    // Just inside the photo's left edge at 48 and near its top, which shows that it fills the full
    // height. The limit of 200 against a red of 240 leaves room for JPEG loss.
    EXPECT_GT(At(160 + 50, 80 + 5).red(), 200);
    // Two pixels left of the photo, in the black bar.
    EXPECT_EQ(At(160 + 46, 80 + 125), QColor(Qt::black));
    // The right edge is 48 + 334 = 382, so 384 lies in the bar on the other side.
    EXPECT_EQ(At(160 + 384, 80 + 125), QColor(Qt::black));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(SkinWindowTest, EveryControlHasANameForScreenReaders) {
    Start(RecordingMode::Solo);
    const std::pair<int, const char*> names[] = {{IDC_SOLO, "Solo"},
                                                 {IDC_CONFERENCE, "Conference"},
                                                 {IDC_VIDEO, "Video"},
                                                 {IDC_VIDEO_TRACING, "Video Tracing"},
                                                 {IDC_PHOTO, "Photo"},
                                                 {IDC_RECORD, "Record"},
                                                 {IDC_STOP, "Stop"},
                                                 {IDC_PLAY, "Play"},
                                                 {IDC_BACKWARD, "Backward"},
                                                 {IDC_FORWARD, "Forward"},
                                                 {IDC_VOLUME_DOWN, "Volume down"},
                                                 {IDC_VOLUME_UP, "Volume up"},
                                                 {IDC_MUTE, "Mute"},
                                                 {IDC_DEVICE, "Settings"},
                                                 {IDC_SHARE, "Share"},
                                                 {IDC_LIST, "Recordings"},
                                                 {IDC_POSITION, "Position"},
                                                 {IDC_VOLUME, "Volume"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(dialog->Control(id)->accessibleName(), QString::fromLatin1(name)) << id;
    // Nothing of it shows: no text, no tip.
    EXPECT_TRUE(dialog->Button(IDC_SOLO)->text().isEmpty());
    EXPECT_TRUE(dialog->Button(IDC_SOLO)->toolTip().isEmpty());
}

TEST_F(SkinWindowTest, AMissingBackgroundIsToldAtEveryResizeAndTheWindowStaysAsItIs) {
    // Removed before the dialog is made, so the very first load of the background already fails.
    RemoveSkinBitmaps();
    Start(RecordingMode::Solo);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error loading bitmap")});
    const QSize before = dialog->size();
    // The size 622 x 415 comes from the background, so without the bitmap the window keeps another
    // one.
    EXPECT_NE(before, QSize(622, 415));
    // The size has to differ really, since a resize to the same size brings no resize event and so
    // no new attempt to load.
    dialog->resize(before + QSize(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(messages.size(), 2);
    RestoreSkinBitmaps();
    dialog->resize(before);
    QApplication::processEvents();
    // The size asked for was the old one, but with the bitmap back the resize loads it and the
    // window takes the background's size.
    EXPECT_EQ(dialog->size(), QSize(622, 415));
    // Still the two messages from before: a successful load adds none.
    EXPECT_EQ(messages.size(), 2);
}

}  // namespace
}  // namespace kiroda::test
