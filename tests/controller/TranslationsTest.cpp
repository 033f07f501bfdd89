// The window in the user's language: the German translation where the user reads German,
// the program's own English where no translation is there for the user's language.
#include "controller/MainDlg.h"
#include "controller/PopupMenus.h"
#include "core/ControlIds.h"
#include "platform/DebugOutput.h"
#include "platform/Translations.h"
#include "skin/CHoverButton.h"
#include "skin/CLabel.h"
#include "tests/controller/Fakes.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

struct LanguageCase {
    QStringList languages;  // the user's, most wanted first
    QString loaded;
    QString shareItem;      // the share menu's first item
    QString recordName;     // what a screen reader calls the Record button
    QString caption;        // the Conference mode's caption under its button
    QString nothingChosen;  // Attach with no recording selected
};

const LanguageCase languageCases[] = {
    {{"de-DE"}, "de", "Datei(en) an E-Mail anhängen", "Aufnahme", "Konferenz", "Es wurden keine Einträge ausgewählt!!"},
    {{"de"}, "de", "Datei(en) an E-Mail anhängen", "Aufnahme", "Konferenz", "Es wurden keine Einträge ausgewählt!!"},
    {{"C", "de-AT"},
     "de",
     "Datei(en) an E-Mail anhängen",
     "Aufnahme",
     "Konferenz",
     "Es wurden keine Einträge ausgewählt!!"},
    // No translation for the language: the texts are today's English ones.
    {{"ja-JP"}, "", "Attach File(s) to Mail", "Record", "Conference", "No items were selected!!"},
    {{"C"}, "", "Attach File(s) to Mail", "Record", "Conference", "No items were selected!!"},
    // English first: a German later in the list does not replace it.
    {{"en-GB", "de-DE"}, "", "Attach File(s) to Mail", "Record", "Conference", "No items were selected!!"},
};

TEST(TranslationsTest, TheWindowSpeaksTheUsersLanguageOrItsOwnEnglish) {
    TestHome home;
    SetDebugSink([](const QString&) {});
    for (const LanguageCase& c : languageCases) {
        SCOPED_TRACE(c.languages.join(QLatin1Char(':')).toStdString());
        QStringList messages;
        SetMessageSink([&messages](const Message& m) { messages << m.text; });
        Translations translations(c.languages);
        EXPECT_EQ(translations.Language(), c.loaded);
        translations.Install();
        {
            Rig rig;
            MainDlg dialog(rig.Parts(), MainDlgOptions{});
            dialog.OnInitDialog();
            dialog.show();
            EXPECT_EQ(dialog.Button(IDC_RECORD)->accessibleName(), c.recordName);
            EXPECT_EQ(static_cast<CLabel*>(dialog.Control(IDC_LABEL_CONFERENCE))->Text(), c.caption);

            dialog.Button(IDC_SHARE)->click();
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_FALSE(menu->actions().isEmpty());
            QAction* attach = menu->actions().constFirst();
            EXPECT_EQ(attach->text(), c.shareItem);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(attach).center());
            QCoreApplication::processEvents();
            EXPECT_EQ(messages, QStringList{c.nothingChosen});
        }
        SetMessageSink({});
    }
    SetDebugSink({});
}

}  // namespace
}  // namespace kiroda::test
