#include "app/CommandLine.h"

#include "platform/Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace kiroda {
namespace {

// The options QGuiApplication and QApplication take out of the arguments themselves.
const char* const QtValueOptions[] = {"platform",      "platformpluginpath",
                                      "platformtheme", "plugin",
                                      "qmljsdebugger", "qwindowgeometry",
                                      "geometry",      "qwindowicon",
                                      "icon",          "qwindowtitle",
                                      "title",         "session",
                                      "display",       "name",
                                      "style",         "stylesheet"};
const char* const QtFlagOptions[] = {"reverse", "nograb", "dograb", "widgetcount", "testability"};

void AddQtOptions(QCommandLineParser& parser) {
    for (const char* name : QtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : QtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// What the program prints before it ends.
struct Answer {
    int exitCode;
    std::FILE* stream;
    QString text;
};

// Nothing when the program goes on to open its window.
std::optional<Answer> Read(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options come with one dash ("-platform xcb"), so one dash starts a long name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Records talks and conferences as sound or video, and takes photos."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    AddQtOptions(parser);

    const QString program = QStringLiteral("kiroda");
    if (!parser.parse(arguments)) {
        return Answer{2, stderr,
                      QCoreApplication::translate("CommandLine", "%1: %2\nTry '%1 --help' for more information.\n")
                          .arg(program, parser.errorText())};
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Qt's German help ends without a line break.
        QString text = parser.helpText();
        if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
        return Answer{0, stdout, text};
    }
    if (parser.isSet(version)) {
        return Answer{0, stdout, QStringLiteral("Kiroda %1\n").arg(QStringLiteral(KIRODA_VERSION))};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Answer{2, stderr,
                      QCoreApplication::translate(
                          "CommandLine", "%1: Unexpected argument '%2'.\nTry '%1 --help' for more information.\n")
                          .arg(program, parser.positionalArguments().constFirst())};
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!Read(arguments)) return std::nullopt;
    // The program ends here. An application object without a window lets the answer be
    // read again in the user's language, Qt's own words ("Usage:", "Options:") too; its
    // first argument is the name the usage line shows.
    char name[] = "kiroda";
    char* coreArguments[] = {name, nullptr};
    int count = 1;
    QCoreApplication core(count, coreArguments);
    Translations translations;
    translations.Install();
    const Answer answer = *Read(arguments);
    std::fputs(answer.text.toLocal8Bit().constData(), answer.stream);
    return answer.exitCode;
}

}  // namespace kiroda
