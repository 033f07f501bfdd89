// The main window without a mouse: Tab through the controls, the keys of the buttons,
// the list and the menus, and what a screen reader is told of each control.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "controller/PopupMenus.h"
#include "core/ControlIds.h"
#include "platform/MessageBox.h"
#include "skin/CHoverButton.h"
#include "skin/SkinBitmaps.h"
#include "tests/controller/Fakes.h"
#include "tests/support/RecordingTool.h"
#include "tests/support/TestHome.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kiroda::test {
namespace {

// Drives the main window by key presses and accessibility calls over the fakes in rig, then checks
// the focus, the activity, the log of the fakes or the accessible tree. There is no window until a
// test calls Start, so that comes first in each test. Keys go to the control that holds the focus
// inside the window, so a test moves the focus first and then presses. Texts sent to the message
// sink gather in messages. ScreenReaderTest builds on the same fixture and adds lookups of
// accessible interfaces by control id.
class KeyboardTest : public ::testing::Test {
protected:
    // The sink is set before a window exists, so a message raised while the window starts is
    // caught as well.
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own menu->close(), so a menu still open is
        // closed here, ahead of the window it belongs to.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        dialog.reset();
        // The sink's lambda holds this fixture, so it must go before the fixture does. It goes
        // after the window, so messages from the window's destruction still have a place to land.
        SetMessageSink({});
    }
    MainDlg& Start(RecordingMode mode = RecordingMode::Solo) {
        // The start mode is written before the window is built, so the window comes up in it
        // without a call to SelectMode.
        WriteModeState(mode);
        dialog = std::make_unique<MainDlg>(rig.Parts(), MainDlgOptions{0, QString()});
        dialog->OnInitDialog();
        dialog->show();
        dialog->move(0, 100);  // a menu fits right of its control on the small screen
        dialog->activateWindow();
        // A window must be active for setFocus to deliver focus events, and the tests of focus and
        // its ring rest on those.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // Empties the log of what starting up wrote, so a later Take returns just what the test
        // caused.
        rig.log.Take();
        return *dialog;
    }
    // Gives 0 for no widget and also for a widget without the id property, so a Tab stop on an
    // unnumbered widget shows up as 0 in the order.
    static int IdOf(const QWidget* widget) { return widget ? widget->property(ControlIdProperty).toInt() : 0; }
    // Asks the window, not the application: an open menu does not change the answer, which stays
    // the control beneath it.
    QWidget* Focus() const { return dialog->focusWidget(); }
    // Presses the key where the focus is, as the keyboard does.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const { QTest::keyClick(Focus(), key, modifiers); }
    // Jumps straight to the control but gives Tab as the reason, so the control takes it as focus
    // from the keyboard.
    void FocusByTab(int id) const { dialog->Control(id)->setFocus(Qt::TabFocusReason); }
    QListView* List() const { return qobject_cast<QListView*>(dialog->Control(IDC_LIST)); }
    // Null when no popup is open, and also when the open popup is not a menu.
    static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    // Members are destroyed in reverse order, so the home folder outlasts the fakes, and the fakes
    // outlast the window that was handed their parts.
    TestHome home;
    Rig rig;
    std::unique_ptr<MainDlg> dialog;
    QStringList messages;
};

TEST_F(KeyboardTest, TabGoesThroughEveryControlInReadingOrderFromTheList) {
    Start();
    EXPECT_EQ(IdOf(Focus()), IDC_LIST) << "the focus starts on the list";
    // Starts with the control after the list and ends with the list, so 18 Tabs make one full
    // round and leave the focus where the backward walk begins.
    const std::vector<int> order{IDC_POSITION, IDC_BACKWARD,    IDC_STOP,   IDC_RECORD,        IDC_PLAY,   IDC_FORWARD,
                                 IDC_MUTE,     IDC_VOLUME_DOWN, IDC_VOLUME, IDC_VOLUME_UP,     IDC_DEVICE, IDC_SHARE,
                                 IDC_SOLO,     IDC_CONFERENCE,  IDC_VIDEO,  IDC_VIDEO_TRACING, IDC_PHOTO,  IDC_LIST};
    std::vector<int> forward, backward;
    for (size_t i = 0; i < order.size(); ++i) {
        Key(Qt::Key_Tab);
        forward.push_back(IdOf(Focus()));
    }
    EXPECT_EQ(forward, order);
    for (size_t i = 0; i < order.size(); ++i) {
        // Shift+Tab reaches a widget as Backtab with Shift held, so that is what is sent.
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(IdOf(Focus()));
    }
    // Going back from the list, the first stop is Photo, so the reversed order skips the list
    // (rbegin() + 1) and runs from Photo to the position control: 17 stops. The list is appended
    // as the 18th.
    std::vector<int> reversed(order.rbegin() + 1, order.rend());
    reversed.push_back(IDC_LIST);
    EXPECT_EQ(backward, reversed);
}

TEST_F(KeyboardTest, TheFocusRingShowsOnlyForFocusFromTheKeyboard) {
    Start();
    CHoverButton* record = dialog->Button(IDC_RECORD);
    // The bare skin bitmap is the look without a ring. Both images are converted to one format, so
    // the comparison turns on the pixels alone.
    const QImage face = LoadSkinBitmap(160).toImage().convertToFormat(QImage::Format_RGB32);
    auto look = [record] { return record->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    struct Case {
        Qt::FocusReason reason;
        bool ring;
    };
    for (const Case& c : {Case{Qt::TabFocusReason, true}, Case{Qt::MouseFocusReason, false},
                          Case{Qt::BacktabFocusReason, true}, Case{Qt::OtherFocusReason, false}}) {
        SCOPED_TRACE(c.reason);
        // Setting the focus on a widget that already has it sends no event, so the new reason
        // would go unseen. Moving to the list first makes each case a real change of focus.
        List()->setFocus(Qt::OtherFocusReason);
        record->setFocus(c.reason);
        EXPECT_EQ(record->FocusRingShown(), c.ring);
        EXPECT_EQ(look() != face, c.ring);
    }
    // A mouse click leaves the focus where it was, and the skin looks as it always did.
    List()->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(dialog->Button(IDC_STOP), Qt::LeftButton, {}, QPoint(9, 8));
    EXPECT_EQ(Focus(), List());
    EXPECT_EQ(look(), face);
}

TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedButton) {
    Start();
    // The steps build on each other: Space starts the recording that Return on Stop then ends.
    // Return is the main key and Enter the keypad's, so both are covered.
    FocusByTab(IDC_RECORD);
    Key(Qt::Key_Space);
    EXPECT_EQ(dialog->Activity(), ActivityState::Recording);
    FocusByTab(IDC_STOP);
    Key(Qt::Key_Return);
    EXPECT_EQ(dialog->Activity(), ActivityState::Idle);
    FocusByTab(IDC_VIDEO);
    Key(Qt::Key_Enter);
    EXPECT_EQ(dialog->Mode(), RecordingMode::Video);
}

TEST_F(KeyboardTest, ReturnOnTheListOpensAndDeleteDeletesAsTheMenuDoes) {
    Start();
    rig.list.selected = 1;
    List()->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Return);
    EXPECT_EQ(dialog->Activity(), ActivityState::Playing);
    EXPECT_EQ(rig.audioPlayer.file, QStringLiteral("/r/b"));
    // Drops what opening the recording logged. Delete must then leave exactly one entry and raise
    // no message, although playback has just been started.
    rig.log.Take();
    Key(Qt::Key_Delete);
    EXPECT_EQ(rig.log.Take(), QStringLiteral("L.Delete"));
    EXPECT_TRUE(messages.isEmpty());
}

// Where a menu opened without the mouse stands: its bottom left corner at the place.
TEST_F(KeyboardTest, MenusOpenedWithoutTheMouseStandOnTheirControl) {
    Start(RecordingMode::Photo);
    // Despite its name, this is the control's own top left corner on the screen; a menu standing
    // above the control has its lower edge there.
    auto above = [this](int id) { return dialog->Control(id)->mapToGlobal(QPoint()); };
    auto listMiddle = [this] { return List()->viewport()->mapToGlobal(List()->viewport()->rect().center()); };
    struct Case {
        const char* how;
        int control;
        std::function<void()> open;
        int firstItem;
    };
    // Builds a step to run later. The key and modifiers are copied because the step outlives this
    // call, and the focus is looked up when it runs, after the loop has set it.
    auto key = [this](Qt::Key k, Qt::KeyboardModifiers m = {}) { return [this, k, m] { Key(k, m); }; };
    const Case cases[] = {
        {"Shift+F10 on share", IDC_SHARE, key(Qt::Key_F10, Qt::ShiftModifier), ID_ATTACH_TO_MAIL},
        {"menu key on settings", IDC_DEVICE, key(Qt::Key_Menu), ID_WEBCAM_PROPERTY},
        {"Space on share", IDC_SHARE, key(Qt::Key_Space), ID_ATTACH_TO_MAIL},
        {"Enter on settings", IDC_DEVICE, key(Qt::Key_Return), ID_WEBCAM_PROPERTY},
        {"Shift+F10 on the list", IDC_LIST, key(Qt::Key_F10, Qt::ShiftModifier), ID_DELETE},
        {"the menu key's event on the list", IDC_LIST,
         [this] {
             // The event carries a point near the list's corner, while the menu is expected at the
             // middle, so a menu placed by the event's position fails.
             const QPoint at(1, 1);
             QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, List()->mapToGlobal(at));
             QApplication::sendEvent(List(), &menuKey);
         },
         ID_DELETE},
        {"a screen reader's press of share", IDC_SHARE,
         [this] {
             QAccessibleInterface* share = QAccessible::queryAccessibleInterface(dialog->Button(IDC_SHARE));
             share->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
             // The menu may open only after doAction has returned, so this case waits for it. The
             // other cases expect the menu as soon as their step returns.
             WaitUntil([] { return OpenMenu() != nullptr; }, 5000);
         },
         ID_ATTACH_TO_MAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        FocusByTab(c.control);
        c.open();
        QMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        const QPoint place = c.control == IDC_LIST ? listMiddle() : above(c.control);
        // QRect's bottom is the last row inside it: a menu with top 40 and height 60 has bottom
        // 99. Adding 1 gives 100, the edge that must meet the place.
        EXPECT_EQ(menu->geometry().bottomLeft() + QPoint(0, 1), place);
        ASSERT_NE(menu->activeAction(), nullptr) << "the first item is ready for Enter";
        EXPECT_EQ(menu->activeAction()->data().toInt(), c.firstItem);
        menu->close();
        // Lets events left over from closing the menu run before the next case moves the focus.
        QCoreApplication::processEvents();
    }
}

class ScreenReaderTest : public KeyboardTest {
protected:
    // Qt keeps one interface per object and owns it, so callers must not delete it, and two
    // lookups can be compared by pointer.
    static QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
    QAccessibleInterface* Control(int id) const { return Of(dialog->Control(id)); }
    // A snapshot, so the tests ask again after each step.
    QAccessible::State State(int id) const { return Control(id)->state(); }
    QString Name(int id) const { return Control(id)->text(QAccessible::Name); }
};

TEST_F(ScreenReaderTest, TheCurrentModeIsCheckedAndTheOthersAreNot) {
    Start(RecordingMode::Conference);
    // The index is the RecordingMode value, and the loop below runs to RecordingModeCount, so a
    // new mode needs its entry here at the same position.
    const int modes[] = {IDC_SOLO, IDC_CONFERENCE, IDC_VIDEO, IDC_VIDEO_TRACING, IDC_PHOTO};
    // Mode 1 is the one the window started in, so selecting it again must keep it checked; mode 4
    // is a real change.
    for (int current : {1, 4}) {
        dialog->SelectMode(RecordingMode(current));
        for (int m = 0; m < RecordingModeCount; ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(Control(modes[m])->role(), QAccessible::Button);
            EXPECT_TRUE(State(modes[m]).checkable);
            EXPECT_EQ(State(modes[m]).checked, m == current);
        }
    }
}

TEST_F(ScreenReaderTest, RecordIsPressedWhileRecordingAndMuteCheckedWhileMuted) {
    Start();
    EXPECT_FALSE(State(IDC_RECORD).pressed);
    dialog->OnRecord();
    EXPECT_TRUE(State(IDC_RECORD).pressed);
    // Recording is told as pressed and not as checked, unlike mute, which is a checkable button.
    EXPECT_FALSE(State(IDC_RECORD).checked);
    EXPECT_EQ(Name(IDC_RECORD), QStringLiteral("Record"));
    dialog->OnStop();
    EXPECT_FALSE(State(IDC_RECORD).pressed);
    EXPECT_FALSE(State(IDC_MUTE).checked);
    dialog->ToggleMute();
    EXPECT_TRUE(State(IDC_MUTE).checkable);
    EXPECT_TRUE(State(IDC_MUTE).checked);
}

TEST_F(ScreenReaderTest, PlayIsNamedPauseWhileAPressPauses) {
    Start();
    rig.list.selected = 0;
    // Each step goes on from the state the one before left, so the order matters. The empty first
    // step checks the name before anything has played.
    const std::pair<std::function<void()>, const char*> steps[] = {
        {[] {}, "Play"},
        {[this] { dialog->OnPlay(); }, "Pause"},  // playing
        {[this] { dialog->OnPlay(); }, "Play"},   // paused
        {[this] { dialog->OnPlay(); }, "Pause"},  // playing again
        {[this] { dialog->OnStop(); }, "Play"},
    };
    for (const auto& [step, name] : steps) {
        step();
        EXPECT_EQ(Name(IDC_PLAY), QString::fromLatin1(name));
    }
    // Only what a screen reader says: the control keeps its own name, and no text shows.
    EXPECT_EQ(dialog->Button(IDC_PLAY)->accessibleName(), QStringLiteral("Play"));
    EXPECT_TRUE(dialog->Button(IDC_PLAY)->text().isEmpty());
}

TEST_F(ScreenReaderTest, EachCaptionIsTheLabelOfItsModeButton) {
    Start();
    const std::pair<int, int> captions[] = {{IDC_LABEL_SOLO, IDC_SOLO},
                                            {IDC_LABEL_CONFERENCE, IDC_CONFERENCE},
                                            {IDC_LABEL_VIDEO, IDC_VIDEO},
                                            {IDC_LABEL_VIDEO_TRACING, IDC_VIDEO_TRACING},
                                            {IDC_LABEL_PHOTO, IDC_PHOTO}};
    for (const auto& [caption, button] : captions) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(Control(caption)->role(), QAccessible::StaticText);
        EXPECT_EQ(Control(caption)->text(QAccessible::Name), Name(button));
        // The pair is asked from both ends, and each must name the other and nothing else. The
        // size is asserted first because the entry is read next.
        const auto labelFor = Control(caption)->relations(QAccessible::Labelled);
        ASSERT_EQ(labelFor.size(), 1);
        EXPECT_EQ(labelFor[0].first, Control(button));
        const auto labelledBy = Control(button)->relations(QAccessible::Label);
        ASSERT_EQ(labelledBy.size(), 1);
        EXPECT_EQ(labelledBy[0].first, Control(caption));
    }
}

TEST_F(ScreenReaderTest, TheViewsHaveNames) {
    Start(RecordingMode::Video);
    EXPECT_EQ(Name(IDC_WHOLE), QStringLiteral("Live picture"));
    EXPECT_EQ(Name(IDC_RIGHT), QStringLiteral("First face"));
    EXPECT_EQ(Name(IDC_LEFT), QStringLiteral("Second face"));
}

TEST_F(ScreenReaderTest, AnOpenMenuIsInTheTreeAmongTheProgramsWindows) {
    Start();
    QAccessibleInterface* program = Of(QApplication::instance());
    // Counted before the menu opens, so the test does not depend on how many windows the program
    // already has.
    const int before = program->childCount();
    FocusByTab(IDC_SHARE);
    Key(Qt::Key_Space);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(program->childCount(), before + 1);
    QAccessibleInterface* shown = program->child(program->indexOfChild(Of(menu)));
    ASSERT_EQ(shown, Of(menu));
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    EXPECT_EQ(shown->parent(), program);
    QStringList items;
    for (int i = 0; i < shown->childCount(); ++i) items << shown->child(i)->text(QAccessible::Name);
    EXPECT_EQ(items, (QStringList{"Attach File(s) to Mail", "Upload File(s) to Flickr"}));
    menu->close();
    // The menu may leave the tree some time after close() returns, so the count is waited for.
    EXPECT_TRUE(WaitUntil([&] { return program->childCount() == before; }, 5000));
    EXPECT_NE(program->indexOfChild(Of(dialog.get())), -1);
}

TEST_F(ScreenReaderTest, AScreenReadersPressRunsTheButtonsCommand) {
    Start();
    Control(IDC_RECORD)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(WaitUntil([this] { return dialog->Activity() == ActivityState::Recording; }, 5000));
    // value(0) gives an empty string when there are no actions, so a missing press fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(Control(IDC_RECORD)->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::pressAction());
}

}  // namespace
}  // namespace kiroda::test
