#include "tests/support/SoundServer.h"

#include "tests/support/ChildProcess.h"

#include <QFile>
#include <QThread>

#include <csignal>

namespace kiroda::test {

SoundServer::Kind SoundServer::KindFromEnvironment() {
    return qgetenv("KIRODA_TEST_SOUND_SERVER") == "pipewire" ? Kind::PipeWire : Kind::PulseAudio;
}

SoundServer::SoundServer(Kind kind) : kind(kind) {}

SoundServer::~SoundServer() { Stop(); }

bool SoundServer::Start() {
    if (daemon.state() == QProcess::Running) return true;
    const QString dir = runtime.path();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", (dir + QStringLiteral("/pulse")).toLocal8Bit());
    qunsetenv("PULSE_SERVER");

    DieWithParent(bus);
    bus.setProgram(QStringLiteral("dbus-daemon"));
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + dir + QStringLiteral("/bus")});
    bus.start();
    if (bus.waitForStarted(5000) && bus.waitForReadyRead(5000))
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    return kind == Kind::PipeWire ? StartPipeWire() : StartPulseAudio();
}

bool SoundServer::StartPulseAudio() {
    QFile script(runtime.path() + QStringLiteral("/default.pa"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write("load-module module-native-protocol-unix\n"
                 "load-module module-null-sink sink_name=speakers\n"
                 "load-module module-sine-source source_name=microphone frequency=440\n"
                 "set-default-sink speakers\n"
                 "set-default-source microphone\n");
    script.close();
    StartProcess(daemon, QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                  QStringLiteral("--log-level=error"), QStringLiteral("-F"), script.fileName()});
    return daemon.waitForStarted(5000) && WaitUntilAnswering();
}

// PipeWire, its session manager and its PulseAudio server; the speakers and the
// microphone are null sinks made through the PulseAudio server, as a user would.
bool SoundServer::StartPipeWire() {
    StartProcess(daemon, QStringLiteral("pipewire"), {});
    if (!daemon.waitForStarted(5000)) return false;
    StartProcess(sessionManager, QStringLiteral("wireplumber"), {});
    StartProcess(pulseServer, QStringLiteral("pipewire-pulse"), {});
    if (!pulseServer.waitForStarted(5000) || !WaitUntilAnswering()) return false;
    bool ok = false;
    Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=speakers")}, &ok);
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
    for (int i = 0; i < 100; ++i) {
        bool ok = false;
        Pactl({QStringLiteral("info")}, &ok);
        if (ok) return true;
        QThread::msleep(50);
    }
    return false;
}

void SoundServer::StartProcess(QProcess& process, const QString& program, const QStringList& arguments) {
    DieWithParent(process);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
}

void SoundServer::Freeze(bool frozen) {
    for (QProcess* process : {&daemon, &sessionManager, &pulseServer})
        if (process->state() == QProcess::Running) ::kill(static_cast<pid_t>(process->processId()), frozen ? SIGSTOP : SIGCONT);
}

void SoundServer::Stop() {
    Freeze(false);
    for (QProcess* process : {&pulseServer, &sessionManager, &daemon, &bus}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

QString SoundServer::Pactl(const QStringList& arguments, bool* ok) const {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    const bool done = pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit &&
                      pactl.exitCode() == 0;
    if (ok) *ok = done;
    return done ? QString::fromUtf8(pactl.readAllStandardOutput()) : QString();
}

SoundServer& SoundServer::Shared() {
    static SoundServer server;
    server.Start();
    return server;
}

ServerHang::ServerHang(std::chrono::milliseconds longest) {
    SoundServer::Shared().Freeze(true);
    thawer = std::thread([this, longest] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, longest, [this] { return thawed; });
        thawed = true;
        SoundServer::Shared().Freeze(false);
    });
}

void ServerHang::Thaw() {
    {
        std::lock_guard lock(mutex);
        thawed = true;
    }
    changed.notify_all();
    if (thawer.joinable()) thawer.join();
}

}  // namespace kiroda::test
