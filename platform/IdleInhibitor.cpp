/*
 * Keeps the session from going idle during a recording by asking both logind and the desktop
 * portal over D-Bus, without waiting for either. logind answers with a file descriptor that is the
 * lock, the portal with the path of a request object that has to be closed. Since an answer can
 * arrive after Release, each question remembers the generation it was sent under, and an answer
 * from an older one is given up at once.
 */
#include "platform/IdleInhibitor.h"

#include "platform/DebugOutput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace kiroda {
namespace {

const QString Reason = QStringLiteral("Recording");

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString PortalRequest = QStringLiteral("org.freedesktop.portal.Request");
// The portal's flags: 4 suspend, 8 idle.
constexpr uint SuspendAndIdle = 4 | 8;

// Runs done with the reply of an asynchronous call once it arrives.
void WhenAnswered(QObject* context, QDBusConnection bus, const QDBusMessage& call,
                  std::function<void(const QDBusMessage&)> done) {
    // The watcher is a child of the context, so done does not run once the context is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         // Deleted later, because the watcher is still emitting the signal that
                         // led here.
                         finished->deleteLater();
                         done(finished->reply());
                     });
}

// Callers take the first argument unchecked after this, so a reply without arguments counts as no
// answer.
bool IsAnswer(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

}  // namespace

IdleInhibitor::IdleInhibitor(QObject* parent) : QObject(parent) {}

IdleInhibitor::~IdleInhibitor() { Release(); }

void IdleInhibitor::Hold() {
    // Holds are not counted: after two in a row, one Release ends both.
    if (held_) return;
    held_ = true;
    // If this makes the generation 5, Release makes it 6 and the next Hold 7, so an answer to a
    // question from 5 cannot pass for the current one.
    ++generation_;
    RequestLogindLock();
    RequestPortalInhibit();
}

void IdleInhibitor::Release() {
    if (!held_) return;
    held_ = false;
    ++generation_;
    // logind drops the lock when the last copy of its descriptor is closed; no call is needed.
    logindLock_.Reset();
    // The member is emptied as its path is handed on, so the same request is not closed twice.
    if (HoldsPortalRequest()) ClosePortalRequest(std::exchange(portalRequest_, QString()));
}

void IdleInhibitor::RequestLogindLock() {
    // Without a system bus there is no logind to ask (the session watcher has said so).
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    auto inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("idle") << QStringLiteral("Kiroda") << Reason << QStringLiteral("block");
    const std::uint64_t generation = generation_;
    WhenAnswered(this, bus, inhibit, [this, generation](const QDBusMessage& reply) {
        if (!IsAnswer(reply)) {
            OutputDebugString(QStringLiteral("IdleInhibitor: no idle lock from logind: %1").arg(reply.errorMessage()));
            return;
        }
        const auto received = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        // The descriptor in the reply belongs to the Qt object, which closes it when it goes, so
        // the lock needs a copy of its own.
        UniqueFd lock = UniqueFd::CopyOf(received.isValid() ? received.fileDescriptor() : -1);
        // A lock for a recording that has ended closes here, as it goes out of scope.
        if (Current(generation)) logindLock_ = std::move(lock);
    });
}

void IdleInhibitor::RequestPortalInhibit() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto inhibit = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInhibit, QStringLiteral("Inhibit"));
    // Qt picks the D-Bus type from the C++ type, so the flags, 4 | 8 = 12, must stay an unsigned
    // int to match the portal's signature.
    inhibit << QString() << SuspendAndIdle << QVariantMap{{QStringLiteral("reason"), Reason}};
    const std::uint64_t generation = generation_;
    WhenAnswered(this, bus, inhibit, [this, generation](const QDBusMessage& reply) {
        // No portal on this desktop: logind's lock is all there is.
        if (!IsAnswer(reply)) return;
        const QString request = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        // A reply whose first argument is not an object path comes out empty here and leaves
        // nothing to close.
        if (request.isEmpty()) return;
        // A request does not end by being forgotten as a descriptor does, so one that arrives too
        // late has to be closed explicitly.
        if (Current(generation))
            portalRequest_ = request;
        else
            ClosePortalRequest(request);
    });
}

// Sent without a watcher: whether the portal carried it out is not looked at.
void IdleInhibitor::ClosePortalRequest(const QString& path) {
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(PortalService, path, PortalRequest, QStringLiteral("Close")));
}

}  // namespace kiroda
