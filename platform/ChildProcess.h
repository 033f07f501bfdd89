#pragma once

#include <QObject>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;

namespace kiroda {

// A program started with an argument list (never through a shell), in a session of its
// own, with nothing of ours open in it but the standard streams. Its end is reported
// without blocking. Destroying the object leaves the program running: a mail client or an
// uploader outlives the window that started it.
class ChildProcess : public QObject {
    Q_OBJECT
public:
    explicit ChildProcess(QObject* parent = nullptr);
    ~ChildProcess() override;

    enum class Output { Inherit, Read };
    // Starts program (looked up on PATH when it holds no '/') with arguments. Returns 0,
    // or the error number of a program that could not be started. With Output::Read what
    // it writes to its standard output is kept for Output().
    int Start(const QString& program, const QStringList& arguments, Output output = Output::Inherit);
    pid_t Pid() const { return pid; }
    // What the program has written so far, when started with Output::Read.
    QByteArray ReadOutput() const;

Q_SIGNALS:
    // exitCode is -1 when a signal ended the program.
    void Finished(int exitCode);

private:
    void Reap();

    pid_t pid = -1;
    int pidFd = -1;
    int outputFd = -1;  // a memory file: the program never waits on us reading it
    QSocketNotifier* exitNotifier = nullptr;
};

}  // namespace kiroda
