#include "platform/SessionWatcher.h"

#include "platform/DebugOutput.h"
#include "platform/LogindSignals.h"
#include "platform/SessionEvents.h"

#include <QCoreApplication>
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
constexpr char ManagerInterfaceName[] = "org.freedesktop.login1.Manager";
constexpr char SessionInterfaceName[] = "org.freedesktop.login1.Session";
constexpr char PropertiesInterfaceName[] = "org.freedesktop.DBus.Properties";
const QString ManagerInterface = QLatin1String(ManagerInterfaceName);
const QString SessionInterface = QLatin1String(SessionInterfaceName);
const QString PropertiesInterface = QLatin1String(PropertiesInterfaceName);
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
const QString AutoSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");

// Returns the object path a GetSession-like reply carries, or an empty string.
QString ObjectPathFrom(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
}

// Values of a{sv} arrive unwrapped, those of a Get reply inside a QDBusVariant.
QVariant Unwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}  // namespace

SessionWatcher::SessionWatcher(QObject* target, QObject* parent)
    : QObject(parent), target(target), bus(QStringLiteral("kiroda-session-watcher-unconnected")) {}

SessionWatcher::~SessionWatcher() { Stop(); }

bool SessionWatcher::Start() {
    if (running) return true;

    bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        OutputDebugString(QStringLiteral("SessionWatcher: no system bus (%1); running without session and power "
                                         "notifications")
                              .arg(bus.lastError().message()));
        return false;
    }
    ++generation;
    running = true;
    ready = false;
    FindLogind(true);
    return true;
}

void SessionWatcher::Stop() {
    if (!running) return;
    running = false;
    ++generation;
    managerSignals.reset();
    sessionSignals.reset();
    propertySignals.reset();
    sessionPath.clear();
    lastActive.reset();
    sleepDelay.Reset();
}

// The answer comes as an event; one for a watcher stopped meanwhile is dropped.
void SessionWatcher::Ask(const QDBusMessage& call, Answer answer) {
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    const std::uint64_t asked = generation;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, asked, answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (asked == generation && running) answer(finished->reply());
            });
}

void SessionWatcher::AskProperty(const QString& path, const QString& name, PropertyAnswer answer) {
    auto get = QDBusMessage::createMethodCall(Service, path, PropertiesInterface, QStringLiteral("Get"));
    get << SessionInterface << name;
    Ask(get, [answer = std::move(answer)](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            answer(std::nullopt);
        else
            answer(Unwrapped(reply.arguments().constFirst()));
    });
}

// logind's unique name: the signals are heard from it, and a proxy made with it asks
// the bus nothing. logind is usually running; if not, the bus may still start it.
void SessionWatcher::FindLogind(bool mayStartIt) {
    auto owner = QDBusMessage::createMethodCall(BusService, BusPath, BusService, QStringLiteral("GetNameOwner"));
    owner << Service;
    Ask(owner, [this, mayStartIt](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            WatchLogind(reply.arguments().constFirst().toString());
            return;
        }
        if (mayStartIt) {
            auto start =
                QDBusMessage::createMethodCall(BusService, BusPath, BusService, QStringLiteral("StartServiceByName"));
            start << Service << 0u;
            Ask(start, [this](const QDBusMessage&) { FindLogind(false); });
            return;
        }
        OutputDebugString(
            QStringLiteral("SessionWatcher: logind is not on the system bus; running without session "
                           "and power notifications"));
        running = false;
        ready = true;
    });
}

void SessionWatcher::WatchLogind(const QString& owner) {
    managerSignals = std::make_unique<LogindSignals>(owner, ManagerPath, ManagerInterfaceName, bus, nullptr);
    connect(managerSignals.get(), &LogindSignals::PrepareForSleep, this, &SessionWatcher::OnPrepareForSleep);
    pendingSteps = 2;
    // Asked at once, so that a suspend soon after the start already waits for us.
    RequestSleepDelay();
    // Our own session, in the order logind itself resolves it: by process, by the
    // session id the login manager gave us, then logind's "auto" alias for the caller's.
    auto byPid =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("GetSessionByPID"));
    byPid << static_cast<uint>(::getpid());
    Ask(byPid, [this](const QDBusMessage& reply) { TrySession(ObjectPathFrom(reply), [this] { FindSessionById(); }); });
}

void SessionWatcher::FindSessionById() {
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (sessionId.isEmpty()) {
        FindSessionByAlias();
        return;
    }
    auto byId = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("GetSession"));
    byId << sessionId;
    Ask(byId,
        [this](const QDBusMessage& reply) { TrySession(ObjectPathFrom(reply), [this] { FindSessionByAlias(); }); });
}

// logind emits the session's signals on its real path only, never on the alias, so the
// real one is looked up by the alias's Id.
void SessionWatcher::FindSessionByAlias() {
    AskProperty(AutoSessionPath, QStringLiteral("Id"), [this](const std::optional<QVariant>& id) {
        if (!id) {
            NoSession();
            return;
        }
        auto byId =
            QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("GetSession"));
        byId << id->toString();
        Ask(byId, [this](const QDBusMessage& reply) { TrySession(ObjectPathFrom(reply), [this] { NoSession(); }); });
    });
}

// GetSession may hand out a path for an id that has no session behind it.
void SessionWatcher::TrySession(const QString& path, std::function<void()> otherwise) {
    if (path.isEmpty()) {
        otherwise();
        return;
    }
    AskProperty(path, QStringLiteral("Active"),
                [this, path, otherwise = std::move(otherwise)](const std::optional<QVariant>& active) {
                    if (active)
                        WatchSession(path);
                    else
                        otherwise();
                });
}

void SessionWatcher::NoSession() {
    OutputDebugString(
        QStringLiteral("SessionWatcher: no logind session found for this process; running without "
                       "session notifications"));
    StepDone();
}

// Connected before Active is read, so that no change falls between the two.
void SessionWatcher::WatchSession(const QString& path) {
    sessionPath = path;
    const QString owner = managerSignals->service();
    sessionSignals = std::make_unique<LogindSignals>(owner, path, SessionInterfaceName, bus, nullptr);
    connect(sessionSignals.get(), &LogindSignals::Lock, this, &SessionWatcher::OnSessionLock);
    connect(sessionSignals.get(), &LogindSignals::Unlock, this, &SessionWatcher::OnSessionUnlock);
    propertySignals = std::make_unique<LogindSignals>(owner, path, PropertiesInterfaceName, bus, nullptr);
    connect(propertySignals.get(), &LogindSignals::PropertiesChanged, this,
            &SessionWatcher::OnSessionPropertiesChanged);
    AskProperty(path, QStringLiteral("Active"), [this](const std::optional<QVariant>& active) {
        // The first value is the state the dialog starts in; only later changes are told.
        if (active && !lastActive) lastActive = active->toBool();
        StepDone();
    });
}

void SessionWatcher::StepDone() {
    if (pendingSteps > 0 && --pendingSteps == 0) ready = true;
}

void SessionWatcher::OnSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                const QStringList& invalidated) {
    if (interfaceName != SessionInterface) return;
    const auto it = changed.constFind(QStringLiteral("Active"));
    if (it != changed.constEnd()) {
        SetActive(Unwrapped(it.value()).toBool());
    } else if (invalidated.contains(QStringLiteral("Active"))) {
        AskProperty(sessionPath, QStringLiteral("Active"), [this](const std::optional<QVariant>& active) {
            if (active) SetActive(active->toBool());
        });
    }
}

// logind repeats unchanged values at times; the dialog hears only of real changes.
void SessionWatcher::SetActive(bool active) {
    if (lastActive == active) return;
    lastActive = active;
    PostToTarget(new SessionChangeEvent(active ? WTS_CONSOLE_CONNECT : WTS_CONSOLE_DISCONNECT));
}

void SessionWatcher::OnSessionLock() { PostToTarget(new SessionChangeEvent(WTS_SESSION_LOCK)); }

void SessionWatcher::OnSessionUnlock() { PostToTarget(new SessionChangeEvent(WTS_SESSION_UNLOCK)); }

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
        RequestSleepDelay();
    }
}

QDBusMessage SessionWatcher::MakeInhibitCall() const {
    auto inhibit = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << QStringLiteral("Kiroda")
            << QStringLiteral("Closing a running recording before sleep") << QStringLiteral("delay");
    return inhibit;
}

// Not waited for: the UI thread keeps running while logind settles after the resume.
void SessionWatcher::RequestSleepDelay() {
    Ask(MakeInhibitCall(), [this](const QDBusMessage& reply) {
        UniqueFd fd = TakeInhibitFd(reply);
        // Dropped (and so released) if we already hold one.
        if (!sleepDelay.IsValid()) sleepDelay = std::move(fd);
        StepDone();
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
        OutputDebugString(QStringLiteral("SessionWatcher: logind's sleep delay lock came without a usable descriptor"));
    return fd;
}

void SessionWatcher::PostToTarget(QEvent* event) {
    if (target)
        QCoreApplication::postEvent(target, event);
    else
        delete event;
}

}  // namespace kiroda
