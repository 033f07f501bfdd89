/*
 * Starts two dbus-daemon processes, one reached as the system bus and one as the session bus, and
 * gives tests their addresses, errors and control connections through free functions. The first
 * bus function called builds both in one static object: the daemons start and their addresses go
 * into the environment, and only then is a connection opened. Failures are kept as text, which the
 * BringUp functions return, empty meaning success. Those two functions also set the flag that
 * makes the global test environment stop the daemons after the last test.
 */
#include "tests/platform/LogindRig.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace kiroda::test {

QCoreApplication* EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // QCoreApplication keeps references to argc and argv, so both must live as long as the
        // application does.
        static int argc = 1;
        static char name[] = "session_watcher_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    return QCoreApplication::instance();
}

namespace {

// A dbus-daemon on a socket in a private folder, reached as the system bus or as the
// session bus.
class PrivateBus {
public:
    // Qt finds connections by name across the whole process, so with one shared name the second
    // bus would get the first one's connection.
    explicit PrivateBus(QDBusConnection::BusType type)
        : type_(type),
          controlName_(type == QDBusConnection::SystemBus ? QStringLiteral("kiroda-test-control")
                                                          : QStringLiteral("kiroda-test-session-control")) {
        Launch();
    }

    bool IsUp() const { return error_.isEmpty(); }
    const QString& Error() const { return error_; }
    const QString& Address() const { return address_; }
    qint64 Pid() const { return daemon_.Pid(); }
    // A connection of our own for driving the mock, apart from the watcher's.
    QDBusConnection Control() const { return QDBusConnection(controlName_); }

    void Shutdown() {
        QDBusConnection::disconnectFromBus(controlName_);
        daemon_.Stop(ProcessWaitMs);
    }

    // Qt reads the addresses of both buses at its first connection to either, so every
    // private bus is launched before any is connected.
    void Connect() {
        // A failed launch keeps its own message; there is no daemon to connect to.
        if (!error_.isEmpty()) return;
        QDBusConnection control = QDBusConnection::connectToBus(address_, controlName_);
        if (!control.isConnected()) {
            error_ = QStringLiteral("cannot connect to the private bus: ") + control.lastError().message();
            return;
        }
        // This is where Qt's own connection gets bound. Had something bound it earlier, Qt would
        // return that older connection, and the two ids would differ.
        const QDBusConnection bus =
            type_ == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
        if (BusId(bus) != BusId(control))
            error_ = QStringLiteral("the bus connection was made before the private bus was set up");
    }

private:
    void Launch() {
        EnsureApplication();
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no temporary folder");
            return;
        }
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            error_ = QStringLiteral("cannot write ") + config;
            return;
        }
        // No service folders: nothing may be activated, so a missing logind stays missing.
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(dir_.filePath(QStringLiteral("bus_socket")))
                       .toUtf8());
        // Closing flushes the buffered text, so the daemon reads a complete configuration.
        file.close();

        // Without forking, the daemon stays our direct child, so Pid and Stop act on the daemon
        // itself.
        daemon_.Start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        address_ = QString::fromUtf8(daemon_.FirstLine(ProcessWaitMs));
        if (address_.isEmpty()) {
            error_ =
                QStringLiteral("dbus-daemon gave no address: ") + daemon_.Error() + QString::fromUtf8(daemon_.Errors());
            daemon_.Stop(ProcessWaitMs);
            return;
        }

        // Must be in place before anything in this process touches a bus.
        qputenv(type_ == QDBusConnection::SystemBus ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
                address_.toUtf8());
    }

    static QString BusId(const QDBusConnection& connection) {
        const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }

    QDBusConnection::BusType type_;
    QString controlName_;
    // Declared before daemon_ and so destroyed after it: the folder with the socket outlasts the
    // process using it.
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/kiroda-sw-XXXXXX")};
    ChildProcess daemon_;
    QString address_;
    QString error_;
};

// The system bus for logind and the session bus for the desktop portal, brought up together.
struct PrivateBuses {
    static PrivateBuses& Instance() {
        static PrivateBuses buses;
        return buses;
    }
    PrivateBus system{QDBusConnection::SystemBus};
    PrivateBus session{QDBusConnection::SessionBus};

private:
    // Member initialisation has already launched both daemons, so both address variables are set
    // when the body makes the first connection.
    PrivateBuses() {
        system.Connect();
        session.Connect();
    }
};

class BusEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Without this check, a run that used no bus would start both here just to stop them.
        if (!started) return;
        PrivateBuses::Instance().system.Shutdown();
        PrivateBuses::Instance().session.Shutdown();
    }
    static inline bool started = false;
};
// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const busEnvironment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

}  // namespace

QString BringUpPrivateSystemBus() {
    BusEnvironment::started = true;
    // A failed start is not tried again: later calls return the same stored text.
    return PrivateBuses::Instance().system.Error();
}

QString PrivateSystemBusAddress() { return PrivateBuses::Instance().system.Address(); }

qint64 PrivateSystemBusPid() { return PrivateBuses::Instance().system.Pid(); }

QDBusConnection MockControl() { return PrivateBuses::Instance().system.Control(); }

QString BringUpPrivateSessionBus() {
    BusEnvironment::started = true;
    // Reports the session bus alone; the system bus may have failed while this one is up, and the
    // reverse.
    return PrivateBuses::Instance().session.Error();
}

QString PrivateSessionBusAddress() { return PrivateBuses::Instance().session.Address(); }

QDBusConnection SessionMockControl() { return PrivateBuses::Instance().session.Control(); }

}  // namespace kiroda::test
