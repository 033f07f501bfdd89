/*
 * Runs a program by fork and exec and keeps what it writes in memory files, which can be read
 * while it runs or after it ended and never block it as a full pipe would. Start returns once the
 * exec has succeeded or failed, learning which through a pipe. From then on pid is above zero
 * until Wait reaps the program, and the other calls take that as their sign that there is
 * something to signal or wait for. Stop and Kill both end in Wait, and Run puts the whole sequence
 * together.
 */
#include "tests/support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

extern char** environ;

namespace kiroda::test {
namespace {

// Null-terminated C strings over texts that live as long as the list.
class CStrings {
public:
    void Add(QByteArray text) { texts.push_back(std::move(text)); }
    // The pointers are rebuilt at each call and hold only until the texts next change.
    char** Get() {
        pointers.clear();
        for (QByteArray& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
    std::vector<QByteArray> texts;

private:
    std::vector<char*> pointers;
};

// Our environment with the given NAME=value entries set over it.
CStrings EnvironmentWith(const QStringList& changes) {
    CStrings environment;
    for (char** entry = environ; *entry; ++entry) environment.Add(*entry);
    for (const QString& change : changes) {
        const QByteArray text = change.toLocal8Bit();
        const qsizetype equals = text.indexOf('=');
        // An entry without a name or without an equals sign is ignored. NAME= is accepted and sets
        // an empty value; it doesn't remove the variable.
        if (equals <= 0) continue;
        // The equals sign stays in the compared text, so PATH= doesn't also remove PATHEXT=.
        const QByteArray name = text.left(equals + 1);
        std::erase_if(environment.texts, [&](const QByteArray& entry) { return entry.startsWith(name); });
        environment.Add(text);
    }
    return environment;
}

int MemoryFile(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

// Resetting to -1 makes a second call do nothing, so callers needn't track what is open.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// In the forked child: only calls that are safe between fork and exec. A failure is
// written to report as its error number. Nothing to read on the standard input.
[[noreturn]] void BecomeProgram(pid_t parent, int report, const char* path, char** argv, char** envp,
                                const char* folder, int null, int out, int err) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the test program ended before the line above
    // A null folder keeps the current one, and a negative out or err leaves that stream inherited.
    // The copies made by dup2 don't carry the close-on-exec flag, so they survive the exec.
    if ((folder && ::chdir(folder) != 0) || ::dup2(null, STDIN_FILENO) < 0 ||
        (out >= 0 && ::dup2(out, STDOUT_FILENO) < 0) || (err >= 0 && ::dup2(err, STDERR_FILENO) < 0)) {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
    // Nothing else of the test program's stays open in the program.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(path, argv, envp);
    // Reached only when execve failed. The report pipe can still be written because the
    // descriptors were marked to close at exec, not closed at once.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
    Kill();
    CloseFd(outFd);
    CloseFd(errFd);
}

bool ChildProcess::Start(const QString& program, const QStringList& arguments, const ChildOptions& options) {
    // A program that has ended but was not yet reaped by Wait still counts as running here.
    if (pid > 0) {
        error = QStringLiteral("already running");
        return false;
    }
    exitCode = -1;
    error.clear();
    // execve doesn't search PATH, so a bare name is looked up first, in this process's PATH and
    // not in the one given in options. A relative path with a slash is resolved after the change
    // to the working folder.
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        error = program + QStringLiteral(": not found");
        return false;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    CStrings argv;
    argv.Add(QFile::encodeName(program));
    for (const QString& argument : arguments) argv.Add(argument.toLocal8Bit());
    CStrings environment = EnvironmentWith(options.environment);
    const QByteArray folder = QFile::encodeName(options.workingFolder);

    // The output of an earlier run stays readable until this point.
    CloseFd(outFd);
    CloseFd(errFd);
    // Opened for reading and writing because it serves as standard input and as the target of
    // discarded output.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Gives the descriptor the child should use, or -1 to inherit. Only a captured stream is also
    // stored in the member, for reading later.
    auto target = [null](ChildStream stream, int& captured, const char* name) {
        if (stream == ChildStream::Inherit) return -1;
        if (stream == ChildStream::Discard) return null;
        captured = MemoryFile(name);
        return captured;
    };
    const int out = target(options.out, outFd, "child-stdout");
    const int err = target(options.err, errFd, "child-stderr");
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(null);
        return false;
    }

    // Taken before the fork: asked for in the child, it could already name the process that
    // adopted it.
    const pid_t parent = ::getpid();
    const pid_t started = ::fork();
    if (started == 0)
        BecomeProgram(parent, report[1], nativePath.constData(), argv.Get(), environment.Get(),
                      folder.isEmpty() ? nullptr : folder.constData(), null, out, err);
    // Saved before the closes, which may change errno. The write end must be closed here too, or
    // the read below would never see the end of the pipe.
    const int forkError = errno;
    ::close(report[1]);
    ::close(null);
    if (started < 0) {
        ::close(report[0]);
        error = QString::fromLocal8Bit(std::strerror(forkError));
        return false;
    }
    // The report's end closes at exec; an error number comes before when it failed.
    int childError = 0;
    ssize_t got = 0;
    do got = ::read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Set before the failure is handled because Wait does nothing without a pid. The failed child
    // is reaped there, so Start can be called again.
    pid = started;
    if (got == sizeof childError) {
        Wait(5000);
        error = program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(childError));
        return false;
    }
    // This stays -1 where the kernel offers no process descriptors; Wait then looks every few
    // milliseconds.
    pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return true;
}

bool ChildProcess::Running() const {
    if (pid <= 0) return false;
    siginfo_t info{};
    // WNOWAIT leaves an ended program unreaped, so its exit code is still there for Wait. si_pid
    // stays zero while nothing has ended.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// True means that no program is left to wait for, also when none was started. The deadline is
// checked after waitpid, so a timeout of 0 still looks once.
bool ChildProcess::Wait(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (pid > 0) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) {
            // A program ended by a signal, or one whose status can't be had, gives -1.
            exitCode = reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid = -1;
            CloseFd(pidFd);
            return true;
        }
        if (deadline.hasExpired()) return false;
        // Without a process descriptor: look again shortly.
        pollfd ended{pidFd, POLLIN, 0};
        const int wait = static_cast<int>(deadline.remainingTime());
        ::poll(pidFd >= 0 ? &ended : nullptr, pidFd >= 0 ? 1 : 0, pidFd >= 0 ? wait : std::min(wait, 5));
    }
    return true;
}

void ChildProcess::Signal(int signal) const {
    // An unreaped program keeps its process id, so after this check the signal can't reach a
    // stranger that was given the same number.
    if (Running()) ::kill(pid, signal);
}

void ChildProcess::Stop(int timeoutMs) {
    if (pid <= 0) return;
    Signal(SIGTERM);
    if (!Wait(timeoutMs)) Kill();
}

void ChildProcess::Kill() {
    if (pid <= 0) return;
    Signal(SIGKILL);
    Wait(10000);
}

// Empty when the time runs out or the program ends without completing a line; an unfinished last
// line is not returned.
QByteArray ChildProcess::FirstLine(int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const bool running = Running();  // before reading: what an ended program wrote is all there
        const QByteArray out = Output();
        if (out.contains('\n')) return out.left(out.indexOf('\n')).trimmed();
        if (!running || deadline.hasExpired()) return {};
        ::usleep(10000);
    }
}

QByteArray ChildProcess::ReadAll(int fd) {
    QByteArray bytes;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return bytes;
    bytes.resize(info.st_size);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // pread leaves the file position alone. The child shares that position through its copied
        // descriptor, so a plain read would move the place where it writes next.
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (got <= 0) break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

RunResult Run(const QString& program, const QStringList& arguments, int timeoutMs, const ChildOptions& options) {
    ChildProcess child;
    // A failed start is reported like a failed run: code -1, no output, and the reason in place of
    // the error output.
    if (!child.Start(program, arguments, options)) return {-1, {}, child.Error().toLocal8Bit()};
    // After a timeout the program is killed, and what it had written until then is still returned.
    if (!child.Wait(timeoutMs)) child.Kill();
    return {child.ExitCode(), child.Output(), child.Errors()};
}

RunResult RunGstLaunch(const QStringList& arguments, int timeoutMs) {
    ChildOptions options;
    const QString registry = qEnvironmentVariable("GST_REGISTRY");
    options.environment = {QStringLiteral("GST_PLUGIN_PATH=")};
    // The tool sees other plugins than the tests do, so it gets a registry file of its own, such
    // as reg.tools beside reg, and doesn't rewrite theirs.
    if (!registry.isEmpty()) options.environment << QStringLiteral("GST_REGISTRY=%1.tools").arg(registry);
    return Run(QStringLiteral("gst-launch-1.0"), arguments, timeoutMs, options);
}

}  // namespace kiroda::test
