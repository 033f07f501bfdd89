/*
 * Writes a shell script and talks to it through files beside it, named as the script plus a
 * suffix. The setters leave files that the script looks for as it runs, so they belong before the
 * run they are meant for; only Release is for one already waiting. The getters read what the
 * script left. The files stay, so a setting holds for later runs too.
 */
#include "tests/support/RecordingTool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace kiroda::test {
namespace {

// Everything it is handed goes into the log as data, NUL-separated.
constexpr char Script[] = R"sh(#!/bin/sh
me="$0"
: > "$me.log.new"
for argument in "$@"; do printf '%s\0' "$argument" >> "$me.log.new"; done
mv "$me.log.new" "$me.log"
echo run >> "$me.runs"
[ -f "$me.copy" ] && cp "$(cat "$me.copy")" "$me.seen"
[ -f "$me.out" ] && cat "$me.out"
if [ -f "$me.hold" ]; then
  while [ ! -f "$me.go" ]; do sleep 0.05; done
fi
[ -f "$me.crash" ] && kill -9 $$
exit "$(cat "$me.exit" 2>/dev/null || echo 0)"
)sh";

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
}

// A missing file reads as empty, so Runs() is 0 before the first run.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

RecordingTool::RecordingTool(const QString& folder, const QString& name) : folder(folder), name(name) {
    WriteFile(Path(), Script);
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void RecordingTool::SetExitCode(int code) { WriteFile(Extra(".exit"), QByteArray::number(code)); }
void RecordingTool::HoldRuns() { WriteFile(Extra(".hold"), {}); }
void RecordingTool::Release() { WriteFile(Extra(".go"), {}); }
void RecordingTool::SetOutput(const QByteArray& text) { WriteFile(Extra(".out"), text); }
void RecordingTool::CrashRuns() { WriteFile(Extra(".crash"), {}); }
void RecordingTool::CopyOnStart(const QString& file) { WriteFile(Extra(".copy"), QFile::encodeName(file)); }

// The script counts a run after moving its finished log into place, so once the count has risen
// the arguments are complete.
int RecordingTool::Runs() const { return ReadFile(Extra(".runs")).count('\n'); }

QStringList RecordingTool::Arguments() const {
    QStringList arguments;
    for (const QByteArray& argument : RawArguments()) arguments << QString::fromUtf8(argument);
    return arguments;
}

QList<QByteArray> RecordingTool::RawArguments() const {
    // Two arguments "a" and "b" are logged as a, NUL, b, NUL and split into three pieces, the last
    // one empty. Without a log the split gives a single empty piece, and the list ends up empty.
    QList<QByteArray> arguments = ReadFile(Extra(".log")).split('\0');
    arguments.removeLast();  // after the last terminator
    return arguments;
}

// The copy is made after the run is counted, so a risen Runs() alone doesn't mean it is there.
QString RecordingTool::Seen() const { return QString::fromUtf8(ReadFile(Extra(".seen"))); }

ToolFolder::ToolFolder() {
    path = std::make_unique<ScopedEnv>("PATH", QFile::encodeName(dir.path()) + ':' + qgetenv("PATH"));
}

}  // namespace kiroda::test
