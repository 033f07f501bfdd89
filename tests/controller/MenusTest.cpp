// The popup menus of the main window, where they open, what they offer in each mode and
// where their commands go; F1 and the program's help.
#include "controller/CAboutDlg.h"
#include "controller/HelpOpener.h"
#include "controller/MainDlg.h"
#include "controller/PopupMenus.h"
#include "core/ControlIds.h"
#include "platform/DebugOutput.h"
#include "skin/CHoverButton.h"
#include "tests/controller/Fakes.h"
#include "tests/support/RecordingTool.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

using Items = std::vector<std::pair<int, QString>>;

// Opens the main window's popup menus with mouse events on a MainDlg built over the fakes in rig,
// and checks what they offer, where they land and which operation a command reaches. Open delivers
// the click and returns the popup Qt reports as active, Item finds an entry by the id in its
// action data, and Choose clicks it and lets the event loop run. SetUp collects messages and
// empties the call log, so a test sees what it caused itself. HelpTest extends the fixture with a
// help file and recording desktop tools to follow F1.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the dialog is made, so that messages from its start-up are collected
        // too. The lambda captures this and must be replaced before the fixture goes.
        SetMessageSink([this](const Message& m) { messages << m.text; });
        SetDebugSink([](const QString&) {});  // the debug trace stays off the test's output
        // The same folder receives the recording tools and the help file in the tests below; the
        // path is handed over with a trailing slash.
        dialog = std::make_unique<MainDlg>(rig.Parts(), MainDlgOptions{0, programFolder.Path() + QLatin1Char('/')});
        dialog->OnInitDialog();
        dialog->show();
        // Start-up logs calls of its own. Take empties the log, so later comparisons can be exact.
        rig.log.Take();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave its menu open; it is closed before the
        // dialog goes.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        // The dialog goes while the sinks are still set, so what it reports on its way out still
        // has somewhere to go.
        dialog.reset();
        SetMessageSink({});
        SetDebugSink({});
    }
    // Opens the menu with the mouse, as a user does: a click on its button, a right
    // click on the list; clickPoint is where on the screen the click was made.
    QMenu* Open(int menuId) {
        if (menuId == IDR_LIST_MENU) {
            clickPoint = cursor;
            QCursor::setPos(cursor);
            // The local point (10, 10) and the screen position are independent of each other here.
            // The menu is expected at the screen position, which is (300, 500).
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), QCursor::pos());
            // A scroll area receives its mouse and context menu events through its viewport.
            // sendEvent delivers before it returns, so the popup can be looked up straight
            // afterwards.
            QApplication::sendEvent(List()->viewport(), &click);
        } else {
            // Any id other than those of the list and device menus is taken as the share menu.
            CHoverButton* button = dialog->Button(menuId == IDR_DEVICE_MENU ? IDC_DEVICE : IDC_SHARE);
            const QPoint inside(12, 20);
            // The point lies away from the button's corners, so a menu aligned to the button
            // instead of the click would fail the position check.
            clickPoint = button->mapToGlobal(inside);
            QTest::mouseClick(button, Qt::LeftButton, {}, inside);
        }
        // Null when no popup is open or the active one is not a QMenu.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Keeps the menu's order. A separator would show up as id 0 with an empty text, so comparing
    // the whole vector also catches additions.
    static Items ItemsOf(const QMenu* menu) {
        Items items;
        for (const QAction* action : menu->actions()) items.emplace_back(action->data().toInt(), action->text());
        return items;
    }
    // Null when no action carries the id. An action without data reads as 0, so 0 cannot be looked
    // up reliably.
    static QAction* Item(const QMenu* menu, int id) {
        for (QAction* action : menu->actions())
            if (action->data().toInt() == id) return action;
        return nullptr;
    }
    // Chooses the item with the mouse, as a user does; the command follows the menu's end.
    void Choose(QMenu* menu, int id) {
        // actionGeometry is in the menu's own coordinates, so its centre can be clicked without
        // mapping. The item must exist, since the result of Item is not checked.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Item(menu, id)).center());
        QCoreApplication::processEvents();
    }
    QListView* List() const { return qobject_cast<QListView*>(dialog->Control(IDC_LIST)); }

    TestHome home;
    ToolFolder programFolder;
    Rig rig;
    // Declared after the folders and rig, so it would be destroyed before the parts it works with
    // even without the reset in TearDown.
    std::unique_ptr<MainDlg> dialog;
    QStringList messages;
    const QPoint cursor{300, 500};
    // Set by Open on each call; the position checks compare the menu with it.
    QPoint clickPoint;
};

TEST_F(MenusTest, EachMenuHasItsItemsAndOpensWithItsBottomAtTheClick) {
    // The command ids are written as numbers, so a changed constant shows up here as a failure.
    const std::pair<int, Items> menus[] = {
        {IDR_DEVICE_MENU, {{32771, "Webcam Property"}, {32772, "Microphone Property"}}},
        {IDR_SHARE_MENU, {{32773, "Attach File(s) to Mail"}, {32774, "Upload File(s) to Flickr"}}},
        {IDR_LIST_MENU, {{32775, "delete"}}},
    };
    dialog->move(0, 100);  // the share menu fits right of its button on the small screen
    for (const auto& [id, items] : menus) {
        SCOPED_TRACE(id);
        QMenu* menu = Open(id);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(ItemsOf(menu), items);
        EXPECT_EQ(menu->geometry().left(), clickPoint.x());
        // QRect::bottom() is the last row inside the rectangle. For a click at y = 500 the menu's
        // last row is 499, hence the + 1.
        EXPECT_EQ(menu->geometry().bottom() + 1, clickPoint.y());
        EXPECT_EQ(menu->activeAction(), nullptr) << "the mouse chooses the item";
        menu->close();
    }
}

TEST_F(MenusTest, UploadCanBeChosenOnlyInPhotoModeAndLooksTheSameElsewhere) {
    for (int m = 0; m < RecordingModeCount; ++m) {
        SCOPED_TRACE(m);
        // The mode is set before the menu is opened, because the item's state is read from the
        // menu as it stands when open.
        dialog->SelectMode(RecordingMode(m));
        QMenu* menu = Open(IDR_SHARE_MENU);
        ASSERT_NE(menu, nullptr);
        const bool photo = RecordingMode(m) == RecordingMode::Photo;
        EXPECT_TRUE(Item(menu, ID_ATTACH_TO_MAIL)->isEnabled());
        EXPECT_EQ(Item(menu, ID_UPLOAD_TO_FLICKR)->isEnabled(), photo);
        // Not greyed: both items' text is drawn in the same colour.
        const QImage look = menu->grab().toImage();
        // Finds the smallest grey value in the item's rectangle, which comes from its text on a
        // lighter ground. Greyed text would raise that minimum well beyond the tolerance of 8,
        // which allows for different letters being smoothed differently. Menu coordinates are used
        // as image pixels, so this expects a scale factor of 1.
        auto darkest = [&look, menu](int id) {
            const QRect r = menu->actionGeometry(Item(menu, id));
            int value = 255;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) value = std::min(value, qGray(look.pixel(x, y)));
            return value;
        };
        EXPECT_NEAR(darkest(ID_UPLOAD_TO_FLICKR), darkest(ID_ATTACH_TO_MAIL), 8);
        if (!photo) {
            Choose(menu, ID_UPLOAD_TO_FLICKR);
            EXPECT_EQ(QApplication::activePopupWidget(), menu) << "a disabled item does not close the menu";
            EXPECT_TRUE(messages.isEmpty());
        }
        // In Photo mode nothing was chosen and elsewhere the disabled item kept the menu open, so
        // it is closed here before the next round clicks the button again.
        menu->close();
    }
}

TEST_F(MenusTest, CommandsGoToTheirOperationsAndChangeNeitherModeNorActivity) {
    RecordingTool xdgEmail(programFolder.Path(), QStringLiteral("xdg-email"));
    RecordingTool uploader(programFolder.Path(), QStringLiteral("TovexUploader"));
    dialog->SelectMode(RecordingMode::Photo);
    // Changing the mode logs calls too. From here on the log holds what the menu commands cause.
    rig.log.Take();
    // Bare file names; the mail command is expected to put the mode's folder in front, giving
    // photoFolder + "a.jpg".
    rig.list.selectedNames = QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    const QString photoFolder = dialog->Store().baseFolder + QStringLiteral("Photo/");

    Choose(Open(IDR_DEVICE_MENU), ID_WEBCAM_PROPERTY);
    Choose(Open(IDR_DEVICE_MENU), ID_MICROPHONE_PROPERTY);
    EXPECT_EQ(rig.devices.shown, (QStringList{"Webcam", "Microphone"}));
    EXPECT_EQ(rig.devices.lastOwner, dialog.get());

    Choose(Open(IDR_SHARE_MENU), ID_ATTACH_TO_MAIL);
    // The tool runs as a process of its own, so its record appears some time after the click. Its
    // arguments mean nothing before that.
    ASSERT_TRUE(WaitUntil([&] { return xdgEmail.Runs() == 1; }));
    EXPECT_EQ(xdgEmail.Arguments(),
              (QStringList{"--utf8", "--attach", photoFolder + "a.jpg", "--attach", photoFolder + "b.jpg"}));

    Choose(Open(IDR_SHARE_MENU), ID_UPLOAD_TO_FLICKR);
    // Checked without waiting, so the file has to be written by the time Choose returns. The
    // uploader itself is waited for.
    EXPECT_TRUE(QFile::exists(dialog->Store().baseFolder + QStringLiteral("Kiroda.xml")));
    EXPECT_TRUE(WaitUntil([&] { return uploader.Runs() == 1; }));

    Choose(Open(IDR_LIST_MENU), ID_DELETE);
    // The comparison is exact and covers the commands above as well: none of them may have left a
    // call in the log.
    EXPECT_EQ(rig.log.Take(), QStringLiteral("L.Delete"));
    EXPECT_EQ(dialog->Mode(), RecordingMode::Photo);
    EXPECT_EQ(dialog->Activity(), ActivityState::Idle);
    EXPECT_TRUE(messages.isEmpty());
}

// Runs the same command with an empty selection and with one name. The call must reach the list
// both times, so the menu itself does not filter on the selection.
TEST_F(MenusTest, TheDeleteMenuOpensAlsoWithNothingSelected) {
    for (const QStringList& selection : {QStringList(), QStringList{QStringLiteral("a.wma")}}) {
        rig.list.selectedNames = selection;
        QMenu* menu = Open(IDR_LIST_MENU);
        ASSERT_NE(menu, nullptr);
        Choose(menu, ID_DELETE);
        EXPECT_EQ(rig.log.Take(), QStringLiteral("L.Delete"));
    }
}

TEST(AboutTest, IconNameVersionCopyrightAndOk) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kiroda"));
    QStringList texts;
    QLabel* icon = nullptr;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->property(ControlIdProperty).toInt() == IDR_MAINFRAME)
            icon = label;
        else
            texts << label->text();
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("Kiroda Version 1.0"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Copyright")));
    const QList<QPushButton*> buttons = about.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->property(ControlIdProperty).toInt(), IDOK);
    about.show();
    // click() runs the button's handler before it returns, so the result and visibility can be
    // read at once without exec().
    buttons[0]->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

// Adds the help file and two recording tools: xdg-mime gives the desktop's answer about the file
// type and xdg-open stands at the receiving end. A test sets their output or exit code first and
// then presses F1.
class HelpTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        // The guide comes from the folder named by the environment variable KIRODA_PROGRAM_DIR; if
        // it cannot be copied, the set-up fails.
        ASSERT_TRUE(
            QFile::copy(qEnvironmentVariable("KIRODA_PROGRAM_DIR") + QStringLiteral("/Kiroda Help.mht"), helpFile));
    }
    // Null while the program shows no help window of its own. The dialog must have a HelpOpener
    // child.
    HelpWindow* OwnWindow() const { return dialog->findChild<HelpOpener*>()->Window(); }
    // F1 with the focus on control id; true once the help has gone somewhere.
    bool PressF1(int id) {
        dialog->activateWindow();
        // setFocus takes effect at once only in an active window, so activation is waited for
        // first.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QWidget* control = dialog->Control(id);
        control->setFocus();
        // The spy is connected before the key press, so a signal sent during the key event itself
        // is counted too.
        QSignalSpy settled(dialog->findChild<HelpOpener*>(), &HelpOpener::Settled);
        QTest::keyClick(control, Qt::Key_F1);
        return WaitUntil([&] { return settled.count() > 0; });
    }

    // The base class is constructed first, so programFolder is ready for these initialisers.
    QString helpFile = programFolder.Path() + QStringLiteral("/Kiroda Help.mht");
    RecordingTool xdgMime{programFolder.Path(), QStringLiteral("xdg-mime")};
    RecordingTool xdgOpen{programFolder.Path(), QStringLiteral("xdg-open")};
};

TEST_F(HelpTest, TheDesktopsProgramForMhtOpensTheHelpFile) {
    xdgMime.SetOutput("chromium.desktop\n");
    // Runs() counts over the whole test, so the first press must bring it to 1 and the second to
    // 2.
    int presses = 0;
    for (int id : {IDC_LIST, IDC_PLAY}) {
        ASSERT_TRUE(PressF1(id));
        EXPECT_EQ(xdgMime.Arguments(), (QStringList{"query", "default", "application/x-mimearchive"}));
        EXPECT_TRUE(WaitUntil([&] { return xdgOpen.Runs() == presses + 1; }));
        EXPECT_EQ(xdgOpen.Arguments(), QStringList{helpFile});
        ++presses;
    }
    EXPECT_EQ(OwnWindow(), nullptr);
}

TEST_F(HelpTest, WithoutAProgramOrWhenItFailsTheProgramShowsTheGuideItself) {
    struct Case {
        QByteArray defaultProgram;
        int openerExit;
        int openerRuns;
    };
    // Two ways to the program's own window: no default program, where xdg-open must not run at
    // all, and an opener that runs once and exits with 4. The run count carries over, which works
    // because the first case adds none.
    for (const Case& c : {Case{"", 0, 0}, Case{"chromium.desktop\n", 4, 1}}) {
        SCOPED_TRACE(c.openerExit);
        xdgMime.SetOutput(c.defaultProgram);
        xdgOpen.SetExitCode(c.openerExit);
        ASSERT_TRUE(PressF1(IDC_LIST));
        ASSERT_TRUE(WaitUntil([&] { return OwnWindow() != nullptr; }));
        EXPECT_EQ(xdgOpen.Runs(), c.openerRuns);
        EXPECT_TRUE(OwnWindow()->isVisible());
        const QSize room = OwnWindow()->screen()->availableGeometry().size();
        EXPECT_LE(OwnWindow()->width(), room.width());
        EXPECT_LE(OwnWindow()->height(), room.height()) << "the window fits the screen it opens on";
        const QString text = OwnWindow()->Browser()->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Upload File(s) to Flickr")));
        EXPECT_TRUE(text.contains(QStringLiteral("No items were selected!!")));
        // Its pictures are in the help file too.
        const QVariant picture = OwnWindow()->Browser()->document()->resource(QTextDocument::ImageResource,
                                                                              QUrl(QStringLiteral("window.png")));
        EXPECT_FALSE(picture.value<QImage>().isNull());
        OwnWindow()->close();
        QCoreApplication::processEvents();
        // The next case waits for a window to appear, and one left over from this round would
        // satisfy that wait at once.
        WaitUntil([&] { return OwnWindow() == nullptr; });
    }
}

TEST_F(HelpTest, AMissingHelpFileShowsNothing) {
    QFile::remove(helpFile);
    xdgMime.SetOutput("");
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // The key is sent directly, since PressF1 would wait for a Settled signal and this test
    // expects no activity.
    QTest::keyClick(dialog->Control(IDC_LIST), Qt::Key_F1);
    // Nothing is asked or started.
    EXPECT_TRUE(dialog->findChild<HelpOpener*>()->findChildren<QObject*>().isEmpty());
    EXPECT_EQ(OwnWindow(), nullptr);
    // The command counts as handled even though there is no file to show.
    EXPECT_TRUE(dialog->OnHelp());
}

}  // namespace
}  // namespace kiroda::test
