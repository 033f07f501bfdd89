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

    // Starts program (looked up on PATH when it holds no '/') with arguments. Returns 0,
    // or the error number of a program that could not be started.
    int Start(const QString& program, const QStringList& arguments);
    pid_t Pid() const { return pid; }

Q_SIGNALS:
    // exitCode is -1 when a signal ended the program.
    void Finished(int exitCode);

private:
    void Reap();

    pid_t pid = -1;
    int pidFd = -1;
    QSocketNotifier* exitNotifier = nullptr;
};

}  // namespace kiroda
