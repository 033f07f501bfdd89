#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace kiroda {
namespace {

// The options QGuiApplication and QApplication take out of the arguments themselves.
const char* const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                       "qwindowgeometry", "geometry", "qwindowicon", "icon", "qwindowtitle",
                                       "title", "session", "display", "name", "style", "stylesheet"};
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

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    // Qt's own options come with one dash ("-platform xcb"), so one dash starts a long name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Records talks and conferences as sound or video, and takes photos."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    AddQtOptions(parser);

    const QString program = QStringLiteral("kiroda");
    if (!parser.parse(arguments)) {
        Print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, parser.errorText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object Qt knows no program name for the usage line.
        Print(stdout, parser.helpText().replace(QStringLiteral("<executable_name>"), program));
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("Kiroda %1\n").arg(QStringLiteral(KIRODA_VERSION)));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, QStringLiteral("%1: Unexpected argument '%2'.\nTry '%1 --help' for more information.\n")
                          .arg(program, parser.positionalArguments().constFirst()));
        return 2;
    }
    return std::nullopt;
}

}  // namespace kiroda
