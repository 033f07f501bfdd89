#pragma once

#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace kiroda {

// The program's texts in the user's language: kiroda_<language>.qm from the translations
// folder beside the program, with Qt's own texts (the buttons of a message box) in the
// same language. The first of the user's languages that is English or has a
// translation wins; with none, nothing is loaded and the texts stay the program's English.
class Translations {
public:
    explicit Translations(const QStringList& languages = QLocale().uiLanguages());
    // Makes the loaded language the application's; the texts shown from then on are in it.
    void Install();
    // The language loaded ("de"), empty for the program's English.
    QString Language() const { return language; }

private:
    QTranslator program;
    QTranslator qt;
    QString language;
};

}  // namespace kiroda
