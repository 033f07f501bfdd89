#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace kiroda::test {

// A program the rig starts (sound servers, buses, mocks, ffmpeg): forked and executed
// with an argument list, never through a shell. It dies with the test program even when
// that ends without cleaning up (a sanitizer's halt, a crash): one left running would
// keep ctest waiting on the output it still holds. Not QProcess: Qt starts a child on the
// parent's own memory and thread, which leaves ThreadSanitizer blind to every lock the
// parent's thread takes afterwards.
enum class ChildStream { Capture, Discard, Inherit };

struct ChildOptions {
    QStringList environment;  // NAME=value entries set over the test program's own
    QString workingFolder;    // empty: the test program's
    ChildStream out = ChildStream::Capture;
    ChildStream err = ChildStream::Capture;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Kills a program still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started; Error() says why.
    bool Start(const QString& program, const QStringList& arguments, const ChildOptions& options = {});
    // Running and not yet waited for; may be asked from any thread.
    bool Running() const;
    pid_t Pid() const { return pid; }
    // True when the program has ended within timeoutMs (then ExitCode() holds).
    bool Wait(int timeoutMs);
    void Signal(int signal) const;
    // Asks the program to end (SIGTERM), then kills it after timeoutMs.
    void Stop(int timeoutMs);
    void Kill();
    // The exit code, -1 while running, after a signal or without a start.
    int ExitCode() const { return exitCode; }
    // What the program wrote so far to a captured stream.
    QByteArray Output() const { return ReadAll(outFd); }
    QByteArray Errors() const { return ReadAll(errFd); }
    // The first line of the captured output, trimmed, once written; empty when the program
    // ends or timeoutMs passes first.
    QByteArray FirstLine(int timeoutMs) const;
    const QString& Error() const { return error; }

private:
    static QByteArray ReadAll(int fd);

    pid_t pid = -1;
    int pidFd = -1;
    int outFd = -1;  // the captured streams, in memory files
    int errFd = -1;
    int exitCode = -1;
    QString error;
};

struct RunResult {
    int exitCode = -1;  // -1: not started, ended by a signal or out of time
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end, at most timeoutMs (then it is killed).
RunResult Run(const QString& program, const QStringList& arguments, int timeoutMs, const ChildOptions& options = {});

// Runs gst-launch-1.0 with arguments. GStreamer's own tools are not built with the
// sanitizers: they get a plugin registry of their own, without the rig's camera plugin,
// whose sanitizer build aborts a program not built so that loads it (a case scanning the
// rig's registry while another case starts the tool would have it load the plugin).
RunResult RunGstLaunch(const QStringList& arguments, int timeoutMs);

}  // namespace kiroda::test
