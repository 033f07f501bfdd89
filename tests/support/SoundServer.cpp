#include "tests/support/SoundServer.h"

#include <QFile>
#include <QThread>

namespace kiroda::test {

SoundServer::SoundServer() = default;

SoundServer::~SoundServer() { Stop(); }

bool SoundServer::Start() {
    if (daemon.state() == QProcess::Running) return true;
    const QString dir = runtime.path();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    qunsetenv("PULSE_SERVER");

    bus.setProgram(QStringLiteral("dbus-daemon"));
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + dir + QStringLiteral("/bus")});
    bus.start();
    if (bus.waitForStarted(5000) && bus.waitForReadyRead(5000))
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());

    QFile script(dir + QStringLiteral("/default.pa"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write("load-module module-native-protocol-unix\n"
                 "load-module module-null-sink sink_name=speakers\n"
                 "load-module module-sine-source source_name=microphone frequency=440\n"
                 "set-default-sink speakers\n"
                 "set-default-source microphone\n");
    script.close();
    daemon.setProgram(QStringLiteral("pulseaudio"));
    daemon.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                         QStringLiteral("--log-level=error"), QStringLiteral("-F"), script.fileName()});
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start();
    if (!daemon.waitForStarted(5000)) return false;
    for (int i = 0; i < 100; ++i) {
        bool ok = false;
        Pactl({QStringLiteral("info")}, &ok);
        if (ok) return true;
        QThread::msleep(50);
    }
    return false;
}

void SoundServer::Stop() {
    for (QProcess* process : {&daemon, &bus}) {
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

}  // namespace kiroda::test
