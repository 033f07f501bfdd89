// A private system bus standing in for the system bus, with python3-dbusmock's logind
// template on it, for the session watcher's tests. The bus is shared by the whole test
// program because Qt binds its system bus connection only once; each test gets a fresh
// logind mock.
#pragma once

#include "platform/DebugOutput.h"
#include "platform/SessionEvents.h"
#include "platform/SessionWatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <unistd.h>

namespace kiroda::test {

inline const QString Service = QStringLiteral("org.freedesktop.login1");
inline const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
inline const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
// The control interface dbusmock adds to its objects, through which tests add sessions, emit
// signals and change properties.
inline const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
inline const QString OwnSession = QStringLiteral("kiroda1");
inline const QString OtherSession = QStringLiteral("kiroda2");
inline const QString ThirdSession = QStringLiteral("kiroda3");
inline constexpr int EventWaitMs = 5000;
inline constexpr int ProcessWaitMs = 10000;

// The id goes into the path unescaped, so it may hold only letters, digits and underscores:
// kiroda1 gives /org/freedesktop/login1/session/kiroda1.
inline QString SessionPathOf(const QString& id) { return QStringLiteral("/org/freedesktop/login1/session/") + id; }


// Starts the private bus on first use; returns why it is not there, or nothing.
QString BringUpPrivateSystemBus();
// Empty if the daemon gave no address. The mock's process receives it in its environment.
QString PrivateSystemBusAddress();
// The private system bus's dbus-daemon.
qint64 PrivateSystemBusPid();
// A connection of our own for driving the mock, apart from the watcher's.
QDBusConnection MockControl();
// The same for a private session bus, where the desktop portal lives.
QString BringUpPrivateSessionBus();
QString PrivateSessionBusAddress();
QDBusConnection SessionMockControl();

// One event reduced to type and code, so that a test can compare a whole recorded sequence with an
// expected one.
struct Received {
    EventType type;
    uint32_t code;
    bool operator==(const Received&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it in failure messages: a session
// change with code 7 prints as Session(7).
inline void PrintTo(const Received& received, std::ostream* out) {
    *out << (received.type == EventType::SessionChange ? "Session(" : "Power(") << received.code << ")";
}

constexpr Received Session(uint32_t code) { return {EventType::SessionChange, code}; }
constexpr Received Power(uint32_t code) { return {EventType::PowerBroadcast, code}; }

// Stands in for the dialog: records what it is told.
class EventRecorder : public QObject {
public:
    std::vector<Received> received;
    // Optional; runs inside event() once the suspend is already in received, and before the sender
    // of a directly sent event gets control back.
    std::function<void()> onSuspend;

protected:
    // The event type decides the cast, so each type must be posted with its matching class. Other
    // events go on to QObject, which needs them for its own work.
    bool event(QEvent* event) override {
        if (event->type() == ToQEventType(EventType::SessionChange)) {
            received.push_back(Session(static_cast<SessionChangeEvent*>(event)->code));
            return true;
        }
        if (event->type() == ToQEventType(EventType::PowerBroadcast)) {
            const uint32_t code = static_cast<PowerBroadcastEvent*>(event)->code;
            received.push_back(Power(code));
            if (code == PBT_APMSUSPEND && onSuspend) onSuspend();
            return true;
        }
        return QObject::event(event);
    }
};

// The four texts of a logind inhibitor entry. Equality compares all of them, so a changed reason
// text makes an expectation fail.
struct Inhibitor {
    QString what, who, why, mode;
    bool operator==(const Inhibitor&) const = default;
};

inline void PrintTo(const Inhibitor& inhibitor, std::ostream* out) {
    *out << "{" << inhibitor.what.toStdString() << ", " << inhibitor.who.toStdString() << ", "
         << inhibitor.why.toStdString() << ", " << inhibitor.mode.toStdString() << "}";
}

// In logind a delay lock postpones sleep for a limited time, whereas a block lock prevents it.
inline const Inhibitor OurInhibitor{QStringLiteral("sleep"), QStringLiteral("Kiroda"),
                                    QStringLiteral("Closing a running recording before sleep"),
                                    QStringLiteral("delay")};

// Base for tests that need the private system bus but no logind on it. It also hides the session
// id of the surrounding login and collects debug texts for the test to inspect.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString error = BringUpPrivateSystemBus();
        // A failed ASSERT returns from this function only, so a derived SetUp must check
        // HasFatalFailure before going on.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        savedSessionId_ = qgetenv("XDG_SESSION_ID");
        // qgetenv gives an empty array for both an unset and an empty variable; this flag lets
        // TearDown restore the right one.
        hadSessionId_ = qEnvironmentVariableIsSet("XDG_SESSION_ID");
        qunsetenv("XDG_SESSION_ID");
        SetDebugSink([this](const QString& text) { debugLines_.push_back(text); });
    }

    void TearDown() override {
        // The sink captures this fixture, so it must be gone before the fixture is destroyed.
        SetDebugSink({});
        if (hadSessionId_)
            qputenv("XDG_SESSION_ID", savedSessionId_);
        else
            qunsetenv("XDG_SESSION_ID");
    }

    std::vector<QString> debugLines_;

private:
    QByteArray savedSessionId_;
    bool hadSessionId_ = false;
};

// Runs a fresh logind mock for each test.
class LogindTest : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        if (HasFatalFailure()) return;
        ChildOptions options;
        // Together with --system below, this puts the mock on the private daemon.
        options.environment << QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + PrivateSystemBusAddress();
        options.out = ChildStream::Discard;  // the mock logs every call there
        ASSERT_TRUE(mock_.Start(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                                 QStringLiteral("--template"), QStringLiteral("logind")},
                                options))
            << mock_.Error().toStdString();
        const bool ready = WaitUntil(
            [this] {
                // A mock that has died ends the wait at once instead of using up the full time.
                // Until the mock owns its name the calls fail, which is expected here, hence
                // TryCall and not Call.
                return !mock_.Running() ||
                       TryCall(ManagerPath, ManagerInterface, QStringLiteral("ListInhibitors"), {}, 500).type() ==
                           QDBusMessage::ReplyMessage;
            },
            ProcessWaitMs);
        // The wait also succeeds when the process has ended, so Running is asked again to tell the
        // two outcomes apart.
        ASSERT_TRUE(ready && mock_.Running()) << "logind mock did not come up: " << mock_.Errors().toStdString();
    }

    void TearDown() override {
        // The watcher goes first, while logind can still answer it and the debug sink is still in
        // place.
        watcher_.reset();
        mock_.Stop(ProcessWaitMs);
        BusTest::TearDown();
    }

    // Blocks until the reply or the timeout and returns errors as a message, without failing the
    // test.
    static QDBusMessage TryCall(const QString& path, const QString& interfaceName, const QString& method,
                                const QVariantList& arguments, int timeoutMs = EventWaitMs) {
        QDBusMessage call = QDBusMessage::createMethodCall(Service, path, interfaceName, method);
        call.setArguments(arguments);
        return MockControl().call(call, QDBus::Block, timeoutMs);
    }

    // Like TryCall, but an error reply fails the test. The failure is not fatal and the error
    // reply is still returned, so callers must cope with one.
    static QDBusMessage Call(const QString& path, const QString& interfaceName, const QString& method,
                             const QVariantList& arguments) {
        const QDBusMessage reply = TryCall(path, interfaceName, method, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }

    static void AddSession(const QString& id, bool active) {
        // The casts and order fix the D-Bus types the mock expects: id, seat, user id, user name,
        // active. The session belongs to the user running the tests.
        Call(ManagerPath, MockInterface, QStringLiteral("AddSession"),
             {id, QStringLiteral("seat0"), static_cast<uint>(::getuid()), QStringLiteral("kiroda"), active});
    }

    // The signal's arguments travel as a single list, with the signature telling the mock their
    // types: PrepareForSleep(true) sends "b" and a list holding true.
    static void EmitSignal(const QString& path, const QString& interfaceName, const QString& name,
                           const QString& signature, const QVariantList& arguments) {
        Call(path, MockInterface, QStringLiteral("EmitSignal"),
             {interfaceName, name, signature, QVariant::fromValue(arguments)});
    }

    // The mock stores the new value and emits PropertiesChanged for it. The session must have been
    // added first, since the call goes to its object.
    static void SetSessionProperty(const QString& id, const QString& name, const QVariant& value) {
        Call(SessionPathOf(id), MockInterface, QStringLiteral("UpdateProperties"),
             {SessionInterface, QVariantMap{{name, value}}});
    }

    // Emits the signal alone; no property of the mocked session changes with it.
    static void Lock(const QString& id) {
        EmitSignal(SessionPathOf(id), SessionInterface, QStringLiteral("Lock"), {}, {});
    }
    static void Unlock(const QString& id) {
        EmitSignal(SessionPathOf(id), SessionInterface, QStringLiteral("Unlock"), {}, {});
    }
    // logind sends true just before sleep and false after waking.
    static void PrepareForSleep(bool start) {
        EmitSignal(ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {start});
    }

    static std::vector<Inhibitor> ListInhibitors() {
        std::vector<Inhibitor> inhibitors;
        const QDBusMessage reply = Call(ManagerPath, ManagerInterface, QStringLiteral("ListInhibitors"), {});
        // An empty result can also mean a failed call, but Call has then already failed the test.
        if (reply.arguments().isEmpty()) return inhibitors;
        // Qt hands over an array of structures undecoded, so it is read here field by field.
        const auto list = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
        list.beginArray();
        while (!list.atEnd()) {
            Inhibitor inhibitor;
            uint uid = 0;
            uint pid = 0;
            list.beginStructure();
            // The fields must be read in wire order. The user and process ids are read but left
            // out of the result, as they vary from run to run.
            list >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
            list.endStructure();
            inhibitors.push_back(inhibitor);
        }
        list.endArray();
        return inhibitors;
    }

    // The mock drops an inhibitor when it sees the last copy of its descriptor closed.
    static bool WaitForInhibitors(const std::vector<Inhibitor>& expected) {
        // Compares whole lists, order included, and asks again until they match or the wait runs
        // out.
        return WaitUntil([&] { return ListInhibitors() == expected; });
    }

    // Starts a watcher and waits until logind has answered what its start asked.
    static bool StartAndWait(SessionWatcher& watcher) {
        return watcher.Start() && WaitUntil([&] { return watcher.IsReady(); });
    }

    // A second call in one test builds the new watcher before destroying the old one, and
    // references from the first call then dangle.
    SessionWatcher& MakeWatcher(QObject* target) {
        watcher_ = std::make_unique<SessionWatcher>(target);
        return *watcher_;
    }

    // Waits until the recorder holds `count` events (a bit longer, to catch extras).
    static void WaitForCount(const EventRecorder& recorder, size_t count) {
        WaitUntil([&] { return recorder.received.size() >= count; });
    }

    ChildProcess mock_;
    std::unique_ptr<SessionWatcher> watcher_;
};

}  // namespace kiroda::test
