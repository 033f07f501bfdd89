/*
 * Starts a sound server and a session bus as child processes and steers them with pactl. Start
 * first points the test program's own environment at the private runtime folder, because the
 * children and each later pactl inherit it. Then come the bus, the server and a wait until it
 * answers. Shared hands out one instance, and ServerHang freezes that instance and thaws it from a
 * thread of its own.
 */
#include "tests/support/SoundServer.h"

#include <QFile>
#include <QThread>

#include <csignal>

namespace kiroda::test {

SoundServer::Kind SoundServer::KindFromEnvironment() {
    // Any other value, or none, means PulseAudio.
    return qgetenv("KIRODA_TEST_SOUND_SERVER") == "pipewire" ? Kind::PipeWire : Kind::PulseAudio;
}

SoundServer::SoundServer(Kind kind) : kind(kind) {}

SoundServer::~SoundServer() { Stop(); }

bool SoundServer::Start() {
    // The daemon alone decides, so a second call is cheap and one after the daemon has ended
    // starts everything again.
    if (daemon.Running()) return true;
    const QString dir = runtime.path();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", (dir + QStringLiteral("/pulse")).toLocal8Bit());
    // A value left here would take precedence over the runtime folder and lead clients to another
    // server.
    qunsetenv("PULSE_SERVER");

    const bool busUp =
        bus.Start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:path=") + dir + QStringLiteral("/bus")});
    // The bus keeps its output captured, unlike the servers, as its address is read from there. It
    // is set before the server starts, so that the server inherits it.
    if (busUp) qputenv("DBUS_SESSION_BUS_ADDRESS", bus.FirstLine(5000));
    return kind == Kind::PipeWire ? StartPipeWire() : StartPulseAudio();
}

bool SoundServer::StartPulseAudio() {
    QFile script(runtime.path() + QStringLiteral("/default.pa"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(
        "load-module module-native-protocol-unix\n"
        "load-module module-null-sink sink_name=speakers\n"
        "load-module module-sine-source source_name=microphone frequency=440\n"
        "set-default-sink speakers\n"
        "set-default-source microphone\n");
    // Closing flushes the buffered text, so the daemon reads the whole script.
    script.close();
    return StartProcess(daemon, QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                         QStringLiteral("--log-level=error"), QStringLiteral("-F"), script.fileName()}) &&
           WaitUntilAnswering();
}

// PipeWire, its session manager and its PulseAudio server; the speakers and the
// microphone are null sinks made through the PulseAudio server, as a user would.
bool SoundServer::StartPipeWire() {
    // The daemon comes first, since the other two are its clients.
    if (!StartProcess(daemon, QStringLiteral("pipewire"), {})) return false;
    StartProcess(sessionManager, QStringLiteral("wireplumber"), {});
    if (!StartProcess(pulseServer, QStringLiteral("pipewire-pulse"), {}) || !WaitUntilAnswering()) return false;
    bool ok = false;
    Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=speakers")},
          &ok);
    if (!ok) return false;
    Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
           QStringLiteral("media.class=Audio/Source/Virtual"), QStringLiteral("sink_name=microphone")});
    // The sink appears once the session manager has seen it.
    for (int i = 0; i < 100; ++i) {
        Pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}, &ok);
        if (ok && Pactl({QStringLiteral("get-default-sink")}).trimmed() == QStringLiteral("speakers")) break;
        QThread::msleep(50);
    }
    Pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    return ok;
}

bool SoundServer::WaitUntilAnswering() {
    // A started process doesn't listen yet. The pauses add up to 5 s, and the pactl runs come on
    // top.
    for (int i = 0; i < 100; ++i) {
        bool ok = false;
        Pactl({QStringLiteral("info")}, &ok);
        if (ok) return true;
        QThread::msleep(50);
    }
    return false;
}

bool SoundServer::StartProcess(ChildProcess& process, const QString& program, const QStringList& arguments) {
    ChildOptions options;
    options.out = ChildStream::Discard;
    // The server's messages show up among the test's own.
    options.err = ChildStream::Inherit;
    return process.Start(program, arguments, options);
}

void SoundServer::Freeze(bool frozen) {
    for (ChildProcess* process : {&daemon, &sessionManager, &pulseServer}) process->Signal(frozen ? SIGSTOP : SIGCONT);
}

void SoundServer::Stop() {
    // A stopped process can't act on SIGTERM, so a frozen server would sit out its 3 s and be
    // killed.
    Freeze(false);
    // Clients end before the daemon they talk to, and the bus goes last.
    for (ChildProcess* process : {&pulseServer, &sessionManager, &daemon, &bus}) process->Stop(3000);
}

QString SoundServer::Pactl(const QStringList& arguments, bool* ok) const {
    const RunResult pactl = Run(QStringLiteral("pactl"), arguments, 5000);
    const bool done = pactl.exitCode == 0;
    // Many commands print nothing when they succeed, so only ok tells that from a failure.
    if (ok) *ok = done;
    return done ? QString::fromUtf8(pactl.out) : QString();
}

SoundServer& SoundServer::Shared() {
    static SoundServer server;
    // The result is dropped: a caller gets the server even when it didn't start.
    server.Start();
    return server;
}

ServerHang::ServerHang(std::chrono::milliseconds longest) {
    // Frozen before the thread exists, so the server has been told to stop by the time the
    // constructor returns.
    SoundServer::Shared().Freeze(true);
    thawer = std::thread([this, longest] {
        std::unique_lock lock(mutex);
        // The condition is checked before waiting, so a Thaw that comes before the thread gets
        // here isn't missed.
        changed.wait_for(lock, longest, [this] { return thawed; });
        thawed = true;
        SoundServer::Shared().Freeze(false);
    });
}

void ServerHang::Thaw() {
    {
        // Let go before the join, because the thread needs the mutex to wake up; holding it would
        // lock both for good.
        std::lock_guard lock(mutex);
        thawed = true;
    }
    changed.notify_all();
    // The destructor calls this again after an explicit Thaw and then finds nothing to join.
    if (thawer.joinable()) thawer.join();
}

}  // namespace kiroda::test
