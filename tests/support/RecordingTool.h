#pragma once

#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kiroda::test {

// A stand-in for an outside program (xdg-email, an uploader): a shell script that writes
// its exact arguments to a log, then waits until the test lets it go (when told to) and
// ends with the exit code it was given. It never evaluates what it gets.
class RecordingTool {
public:
    // Made in folder, under name.
    RecordingTool(const QString& folder, const QString& name);

    QString Path() const { return folder + QLatin1Char('/') + name; }
    void SetExitCode(int code);
    // What the next runs print on standard output.
    void SetOutput(const QByteArray& text);
    // Runs from now on wait for Release() before they end.
    void HoldRuns();
    void Release();
    // Instead of exiting, the next runs end by a signal.
    void CrashRuns();
    // A file the tool copies to its folder as "<name>.seen" when it starts.
    void CopyOnStart(const QString& file);

    int Runs() const;
    // The arguments of the last run.
    QStringList Arguments() const;
    // The same as the bytes the program got.
    QList<QByteArray> RawArguments() const;
    QString Seen() const;

private:
    QString Extra(const char* suffix) const { return Path() + QLatin1String(suffix); }
    QString folder;
    QString name;
};

// A folder of tools put first on PATH for the life of the object.
class ToolFolder {
public:
    ToolFolder();
    QString Path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    std::unique_ptr<ScopedEnv> path;
};

}  // namespace kiroda::test
