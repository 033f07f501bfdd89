// The idle inhibitor held while a recording runs: logind's idle block lock on the mocked
// logind, and the desktop portal's Inhibit on a mocked portal on a private session bus.
#include "platform/IdleInhibitor.h"
#include "tests/platform/LogindRig.h"

#include <QDBusObjectPath>
#include <QElapsedTimer>

namespace kiroda::test {
namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const Inhibitor IdleLock{QStringLiteral("idle"), QStringLiteral("Kiroda"), QStringLiteral("Recording"),
                         QStringLiteral("block")};

// Each Inhibit makes a Request object of its own, which Close ends.
const char InhibitCode[] =
    "self.requests = getattr(self, 'requests', 0) + 1\n"
    "path = '/org/freedesktop/portal/desktop/request/kiroda/r%d' % self.requests\n"
    "self.AddObject(path, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])\n"
    "ret = dbus.ObjectPath(path)\n";

class IdleInhibitorTest : public LogindTest {
protected:
    void SetUp() override {
        LogindTest::SetUp();
        if (HasFatalFailure()) return;
        const QString error = BringUpPrivateSessionBus();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void TearDown() override {
        inhibitor_.Release();
        portal_.Stop(ProcessWaitMs);
        LogindTest::TearDown();
    }

    void StartPortal() {
        ChildOptions options;
        options.environment << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + PrivateSessionBusAddress();
        options.out = ChildStream::Discard;
        ASSERT_TRUE(portal_.Start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), PortalService, PortalPath, PortalInhibit}, options))
            << portal_.Error().toStdString();
        ASSERT_TRUE(WaitUntil(
            [this] {
                return !portal_.Running() ||
                       PortalCall(PortalPath, MockInterface, QStringLiteral("AddMethod"),
                                  {PortalInhibit, QStringLiteral("Inhibit"), QStringLiteral("sua{sv}"),
                                   QStringLiteral("o"), QString::fromLatin1(InhibitCode)})
                               .type() == QDBusMessage::ReplyMessage;
            },
            ProcessWaitMs));
    }

    static QDBusMessage PortalCall(const QString& path, const QString& interfaceName, const QString& method,
                                   const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(PortalService, path, interfaceName, method);
        call.setArguments(arguments);
        return SessionMockControl().call(call, QDBus::Block, 2000);
    }

    // The mock's log of one method on one object: the arguments of each call.
    static std::vector<QVariantList> CallsOf(const QString& path, const QString& method) {
        std::vector<QVariantList> calls;
        const QDBusMessage reply = PortalCall(path, MockInterface, QStringLiteral("GetMethodCalls"), {method});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return calls;
        const auto list = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong time = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> time >> arguments;
            list.endStructure();
            calls.push_back(arguments);
        }
        list.endArray();
        return calls;
    }

    static QString RequestPath(int n) {
        return QStringLiteral("/org/freedesktop/portal/desktop/request/kiroda/r%1").arg(n);
    }
    static bool Closed(int n) { return CallsOf(RequestPath(n), QStringLiteral("Close")).size() == 1; }

    IdleInhibitor inhibitor_;
    ChildProcess portal_;
};

// No portal on the session bus: logind's lock alone, held while recording, gone after;
// a second Hold takes no second lock.
TEST_F(IdleInhibitorTest, LogindIdleLockIsHeldWhileHeldAndGoneAfter) {
    EXPECT_EQ(ListInhibitors(), std::vector<Inhibitor>{});
    QElapsedTimer clock;
    clock.start();
    inhibitor_.Hold();
    inhibitor_.Hold();
    // Asked for, not waited for.
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_TRUE(inhibitor_.IsHeld());
    EXPECT_TRUE(WaitUntil([this] { return inhibitor_.HoldsLogindLock(); }));
    EXPECT_EQ(ListInhibitors(), std::vector<Inhibitor>{IdleLock});
    EXPECT_FALSE(inhibitor_.HoldsPortalRequest());

    inhibitor_.Release();
    EXPECT_FALSE(inhibitor_.IsHeld());
    EXPECT_TRUE(WaitForInhibitors({}));

    // Held again for the next recording.
    inhibitor_.Hold();
    EXPECT_TRUE(WaitForInhibitors({IdleLock}));
    inhibitor_.Release();
    EXPECT_TRUE(WaitForInhibitors({}));
}

// A recording that ends before the bus has answered leaves nothing behind.
TEST_F(IdleInhibitorTest, LocksThatArriveAfterTheEndAreGivenBack) {
    StartPortal();
    inhibitor_.Hold();
    inhibitor_.Release();
    inhibitor_.Hold();
    inhibitor_.Release();
    EXPECT_TRUE(WaitUntil([] { return Closed(1) && Closed(2); }));
    RunFor(500);  // late answers have arrived
    EXPECT_EQ(ListInhibitors(), std::vector<Inhibitor>{});
    EXPECT_FALSE(inhibitor_.HoldsLogindLock());
    EXPECT_FALSE(inhibitor_.HoldsPortalRequest());
}

// With the portal: it is asked to inhibit suspend and idle (4 | 8) with a reason, beside
// logind's lock, and its request is closed when the recording ends.
TEST_F(IdleInhibitorTest, PortalInhibitsSuspendAndIdleUntilReleased) {
    StartPortal();
    inhibitor_.Hold();
    ASSERT_TRUE(WaitUntil([this] { return inhibitor_.HoldsPortalRequest() && inhibitor_.HoldsLogindLock(); }));
    const std::vector<QVariantList> calls = CallsOf(PortalPath, QStringLiteral("Inhibit"));
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 3);
    EXPECT_EQ(calls[0][1].toUInt(), 12u);
    EXPECT_EQ(qdbus_cast<QVariantMap>(calls[0][2]).value(QStringLiteral("reason")).toString(),
              QStringLiteral("Recording"));
    EXPECT_EQ(ListInhibitors(), std::vector<Inhibitor>{IdleLock});
    EXPECT_FALSE(Closed(1));

    inhibitor_.Release();
    EXPECT_TRUE(WaitUntil([] { return Closed(1); }));
    EXPECT_TRUE(WaitForInhibitors({}));
}

}  // namespace
}  // namespace kiroda::test
