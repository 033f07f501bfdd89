/*
 * Spawns a program and learns of its end through the event loop: a process descriptor, or a timer
 * where there is none, calls Reap, which collects the exit status and emits Finished. Output goes
 * to a memory file that ReadOutput can look at while the program still runs. The pid is kept after
 * the end, so an object starts one program successfully in its life; after a failed start it may
 * try again.
 */
#include "platform/ChildProcess.h"

#include "platform/NativePath.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <spawn.h>
extern "C" {  // this glibc's header lacks the C linkage
#include <sys/pidfd.h>
}
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace kiroda {
namespace {

constexpr int PollIntervalMs = 200;

class SpawnSettings {
public:
    explicit SpawnSettings(int output) {
        posix_spawn_file_actions_init(&actions);
        if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawnattr_init(&attributes);
        // Its own session: a Ctrl+C or hang-up meant for us does not end it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        // File actions run in the order they were added: closing everything from 3 up before the
        // dup2 would take the output file away before it became standard output.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

ChildProcess::~ChildProcess() {
    // The notifier goes before the descriptor it watches is closed.
    delete exitNotifier;
    if (pidFd >= 0) ::close(pidFd);
    if (outputFd >= 0) ::close(outputFd);
}

int ChildProcess::Start(const QString& program, const QStringList& arguments, Output output) {
    if (pid > 0) return EBUSY;
    if (output == Output::Read && outputFd < 0) outputFd = ::memfd_create("child-output", MFD_CLOEXEC);
    if (output == Output::Read && outputFd < 0) return errno;
    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString& argument : arguments) texts.push_back(NativePath(argument));  // a name's own bytes
    std::vector<char*> argv;
    // The pointers lead into texts, so they are taken only after its last element is in; growing
    // it later could leave them dangling.
    for (QByteArray& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnSettings settings(output == Output::Read ? outputFd : -1);
    pid_t started = -1;
    const int error =
        program.contains(QLatin1Char('/'))
            ? posix_spawn(&started, argv[0], &settings.actions, &settings.attributes, argv.data(), environ)
            : posix_spawnp(&started, argv[0], &settings.actions, &settings.attributes, argv.data(), environ);
    // The spawn functions return the error number themselves; errno is not consulted.
    if (error != 0) return error;
    pid = started;
    pidFd = pidfd_open(pid, 0);
    if (pidFd < 0) {
        // A kernel without process descriptors: look now and then instead.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &ChildProcess::Reap);
        poll->start(PollIntervalMs);
        return 0;
    }
    // A process descriptor becomes readable when the process ends.
    exitNotifier = new QSocketNotifier(pidFd, QSocketNotifier::Read, this);
    connect(exitNotifier, &QSocketNotifier::activated, this, &ChildProcess::Reap);
    return 0;
}

QByteArray ChildProcess::ReadOutput() const {
    QByteArray bytes;
    struct stat info {};
    if (outputFd < 0 || ::fstat(outputFd, &info) != 0) return bytes;
    bytes.resize(info.st_size);
    // The program writes through the same open file and shares its offset. Reading at an explicit
    // position leaves that offset alone, where a seek and read would move the place of its next
    // write.
    const ssize_t got = ::pread(outputFd, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(got > 0 ? got : 0);
    return bytes;
}

void ChildProcess::Reap() {
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    // Still running: the timer fires whether or not the program has ended.
    if (reaped == 0) return;
    // The descriptor stays readable after the end, so the notifier is silenced before the close
    // and Reap is not called again.
    if (exitNotifier) exitNotifier->setEnabled(false);
    if (QTimer* poll = findChild<QTimer*>()) poll->stop();
    if (pidFd >= 0) ::close(pidFd);
    pidFd = -1;
    // A failed waitpid is reported as -1 too, like an end by signal.
    Q_EMIT Finished(reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace kiroda
