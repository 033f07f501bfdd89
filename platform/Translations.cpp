#include "platform/Translations.h"

#include "platform/KnownFolders.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace kiroda {

Translations::Translations(const QStringList& languages) {
    const QString folder = ProgramFolder() + QStringLiteral("translations");
    for (const QString& name : languages) {
        const QLocale locale(name);
        // English is the program's own: a later language in the list must not replace it.
        if (locale.language() == QLocale::English) return;
        if (locale.language() == QLocale::C) continue;  // "C", or a name Qt does not know
        // "de-DE" is looked for as kiroda_de_DE.qm, then kiroda_de.qm.
        if (!program.load(locale, QStringLiteral("kiroda"), QStringLiteral("_"), folder)) continue;
        language = QLocale::languageToCode(locale.language());
        // Without Qt's own (no qt6-translations-l10n) its buttons stay English.
        static_cast<void>(qt.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        return;
    }
}

void Translations::Install() {
    if (language.isEmpty()) return;
    if (!qt.isEmpty()) QCoreApplication::installTranslator(&qt);
    QCoreApplication::installTranslator(&program);
}

}  // namespace kiroda
