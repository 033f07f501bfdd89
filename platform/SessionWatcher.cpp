#include "platform/SessionWatcher.h"

#include "platform/DebugOutput.h"
#include "platform/SessionEvents.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <unistd.h>

#include <utility>

namespace kiroda {
namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString AutoSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");

// Returns the object path a GetSession-like reply carries, or an empty string.
QString ObjectPathFrom(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
}

// Values of a{sv} arrive unwrapped, those of a Get reply inside a QDBusVariant.
QVariant Unwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}  // namespace

SessionWatcher::SessionWatcher(QObject* target, QObject* parent)
    : QObject(parent), target(target), bus(QStringLiteral("kiroda-session-watcher-unconnected")) {}

SessionWatcher::~SessionWatcher() {
    Stop();
}

bool SessionWatcher::Start() {
    if (running) return true;

    bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        OutputDebugString(
            QStringLiteral("SessionWatcher: no system bus (%1); running without session and power "
                           "notifications")
                .arg(bus.lastError().message()));
        return false;
    }
    // logind is usually running; if not, the bus may still be able to start it.
    QDBusConnectionInterface* busInterface = bus.interface();
    if (busInterface == nullptr || (!busInterface->isServiceRegistered(Service).value() &&
                                    !busInterface->startService(Service).isValid())) {
        OutputDebugString(
            QStringLiteral("SessionWatcher: logind is not on the system bus; running without session "
                           "and power notifications"));
        return false;
    }

    ++generation;
    running = true;

    // QtDBus connects a bus signal to a slot by the slot's signature only, so these
    // connections (and their disconnections in Stop) name their slots with SLOT().
    bus.connect(Service, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), this,
                SLOT(OnPrepareForSleep(bool)));

    sessionPath = FindSessionPath();
    if (sessionPath.isEmpty()) {
        OutputDebugString(
            QStringLiteral("SessionWatcher: no logind session found for this process; running without "
                           "session notifications"));
    } else {
        // Connect before reading Active so no change falls between the two.
        bus.connect(Service, sessionPath, PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(OnSessionPropertiesChanged(QString, QVariantMap, QStringList)));
        bus.connect(Service, sessionPath, SessionInterface, QStringLiteral("Lock"), this,
                    SLOT(OnSessionLock()));
        bus.connect(Service, sessionPath, SessionInterface, QStringLiteral("Unlock"), this,
                    SLOT(OnSessionUnlock()));
        if (const auto active = GetSessionProperty(sessionPath, QStringLiteral("Active")))
            lastActive = active->toBool();
    }

    // Taken synchronously so a suspend right after start-up already waits for us.
    sleepDelay = TakeInhibitFd(bus.call(MakeInhibitCall()));
    return true;
}

void SessionWatcher::Stop() {
    if (!running) return;
    running = false;
    ++generation;

    bus.disconnect(Service, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), this,
                   SLOT(OnPrepareForSleep(bool)));
    if (!sessionPath.isEmpty()) {
        bus.disconnect(Service, sessionPath, PropertiesInterface, QStringLiteral("PropertiesChanged"),
                       this, SLOT(OnSessionPropertiesChanged(QString, QVariantMap, QStringList)));
        bus.disconnect(Service, sessionPath, SessionInterface, QStringLiteral("Lock"), this,
                       SLOT(OnSessionLock()));
        bus.disconnect(Service, sessionPath, SessionInterface, QStringLiteral("Unlock"), this,
                       SLOT(OnSessionUnlock()));
    }
    sessionPath.clear();
    lastActive.reset();
    sleepDelay.Reset();
}

// Our own session, in the order logind itself resolves it: by process, by the session
// id the login manager gave us, then logind's "auto" alias for the caller's session.
QString SessionWatcher::FindSessionPath() {
    auto byPid = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface,
                                                QStringLiteral("GetSessionByPID"));
    byPid << static_cast<uint>(::getpid());
    QString path = ObjectPathFrom(bus.call(byPid));
    if (!path.isEmpty() && IsSessionObject(path)) return path;

    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (!sessionId.isEmpty()) {
        auto byId = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface,
                                                   QStringLiteral("GetSession"));
        byId << sessionId;
        path = ObjectPathFrom(bus.call(byId));
        if (!path.isEmpty() && IsSessionObject(path)) return path;
    }

    // logind emits the session's signals on its real path only, never on the alias, so
    // look the real one up by the alias's Id.
    if (const auto id = GetSessionProperty(AutoSessionPath, QStringLiteral("Id"))) {
        auto byId = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface,
                                                   QStringLiteral("GetSession"));
        byId << id->toString();
        path = ObjectPathFrom(bus.call(byId));
        if (!path.isEmpty() && IsSessionObject(path)) return path;
    }
    return {};
}

// GetSession may hand out a path for an id that has no session behind it.
bool SessionWatcher::IsSessionObject(const QString& path) {
    return GetSessionProperty(path, QStringLiteral("Active")).has_value();
}

std::optional<QVariant> SessionWatcher::GetSessionProperty(const QString& path, const QString& name) {
    auto get = QDBusMessage::createMethodCall(Service, path, PropertiesInterface, QStringLiteral("Get"));
    get << SessionInterface << name;
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return Unwrapped(reply.arguments().constFirst());
}

void SessionWatcher::OnSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                const QStringList& invalidated) {
    if (interfaceName != SessionInterface) return;
    const auto it = changed.constFind(QStringLiteral("Active"));
    if (it != changed.constEnd()) {
        SetActive(Unwrapped(it.value()).toBool());
    } else if (invalidated.contains(QStringLiteral("Active"))) {
        if (const auto active = GetSessionProperty(sessionPath, QStringLiteral("Active")))
            SetActive(active->toBool());
    }
}

// logind repeats unchanged values at times; the dialog hears only of real changes.
void SessionWatcher::SetActive(bool active) {
    if (lastActive == active) return;
    lastActive = active;
    PostToTarget(new SessionChangeEvent(active ? WTS_CONSOLE_CONNECT : WTS_CONSOLE_DISCONNECT));
}

void SessionWatcher::OnSessionLock() {
    PostToTarget(new SessionChangeEvent(WTS_SESSION_LOCK));
}

void SessionWatcher::OnSessionUnlock() {
    PostToTarget(new SessionChangeEvent(WTS_SESSION_UNLOCK));
}

void SessionWatcher::OnPrepareForSleep(bool start) {
    if (!running) return;
    if (start) {
        // Sent, not posted: logind waits for the delay lock, and the lock goes only once
        // the dialog has closed a running recording.
        if (target) {
            const QPointer<SessionWatcher> self(this);
            PowerBroadcastEvent suspend(PBT_APMSUSPEND);
            QCoreApplication::sendEvent(target, &suspend);
            if (!self) return;
        }
        sleepDelay.Reset();
    } else {
        PostToTarget(new PowerBroadcastEvent(PBT_APMRESUMESUSPEND));
        RequestSleepDelayAsync();
    }
}

QDBusMessage SessionWatcher::MakeInhibitCall() const {
    auto inhibit =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << QStringLiteral("Kiroda")
            << QStringLiteral("Closing a running recording before sleep") << QStringLiteral("delay");
    return inhibit;
}

// Not waited for: the UI thread keeps running while logind settles after the resume.
void SessionWatcher::RequestSleepDelayAsync() {
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(MakeInhibitCall()), this);
    const std::uint64_t asked = generation;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, asked](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                UniqueFd fd = TakeInhibitFd(finished->reply());
                // Dropped (and so released) if we were stopped meanwhile or already hold one.
                if (asked == generation && running && !sleepDelay.IsValid())
                    sleepDelay = std::move(fd);
            });
}

UniqueFd SessionWatcher::TakeInhibitFd(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        OutputDebugString(
            QStringLiteral("SessionWatcher: no sleep delay lock from logind: %1").arg(reply.errorMessage()));
        return {};
    }
    const auto received = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    // The reply's copy closes with the reply; ours stays open until released.
    UniqueFd fd = UniqueFd::CopyOf(received.isValid() ? received.fileDescriptor() : -1);
    if (!fd.IsValid())
        OutputDebugString(
            QStringLiteral("SessionWatcher: logind's sleep delay lock came without a usable descriptor"));
    return fd;
}

void SessionWatcher::PostToTarget(QEvent* event) {
    if (target)
        QCoreApplication::postEvent(target, event);
    else
        delete event;
}

}  // namespace kiroda
