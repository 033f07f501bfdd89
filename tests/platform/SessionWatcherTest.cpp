// SessionWatcher against python3-dbusmock's logind template on a private bus that
// stands in for the system bus. Each test gets a fresh logind mock; the bus is shared
// by the whole process because Qt binds its system bus connection only once.

#include "platform/DebugOutput.h"
#include "platform/Events.h"
#include "platform/SessionWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kiroda {
namespace {

// These are logind's public D-Bus names; the mock answers to the same ones, so the watcher runs
// unchanged against it.
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
// Dbusmock's own control interface, offered next to the imitated ones. Calls to it add sessions,
// change properties and send signals.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kOwnSession = QStringLiteral("kiroda1");
const QString kOtherSession = QStringLiteral("kiroda2");
const QString kThirdSession = QStringLiteral("kiroda3");
// An upper limit, not a fixed pause: waits end as soon as their condition holds.
constexpr int kEventWaitMs = 5000;
constexpr int kProcessWaitMs = 10000;

// Plain joining is enough because the ids used here consist of letters and digits, which a D-Bus
// object path accepts without escaping.
QString SessionPathOf(const QString& id) {
    return QStringLiteral("/org/freedesktop/login1/session/") + id;
}

// Polls like QTRY_*: runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kEventWaitMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is checked first, so one that already holds returns true without running the
    // event loop.
    while (!condition()) {
        // One last look after the deadline, since the condition may have come true during the
        // previous pass.
        if (deadline.hasExpired()) return condition();
        // D-Bus signals and posted events reach their receivers in this thread through the event
        // loop; a plain sleep would keep them waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A short pause keeps the loop from using a whole processor core.
        QThread::msleep(2);
    }
    return true;
}

// Helpers die with the test binary even if it crashes, so nothing keeps ctest waiting.
void DieWithParent(QProcess& process) {
    // The modifier runs in the child between fork and exec, and the setting survives the exec.
    // Linux sends the signal when the thread that started the child ends, so helpers should be
    // started from a thread that lives as long as the tests.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void StopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    // A polite SIGTERM comes first. SIGKILL follows if the process is still there after 10
    // seconds, and the second wait collects it.
    process.terminate();
    if (!process.waitForFinished(kProcessWaitMs)) {
        process.kill();
        process.waitForFinished(kProcessWaitMs);
    }
}

QCoreApplication* EnsureApplication() {
    // An application made elsewhere in the process is used as it is, because Qt allows one at a
    // time.
    if (QCoreApplication::instance() == nullptr) {
        // QCoreApplication keeps references to argc and argv, so they have to live as long as the
        // application, hence static.
        static int argc = 1;
        static char name[] = "session_watcher_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    return QCoreApplication::instance();
}

// A dbus-daemon on a socket in a private folder, reached as the system bus.
class PrivateSystemBus {
public:
    // The daemon starts at the first call and not when the program loads, so merely listing the
    // tests starts no process.
    static PrivateSystemBus& Instance() {
        static PrivateSystemBus bus;
        return bus;
    }

    // An empty error text is the sole sign of success, so a failing step in the constructor must
    // set error_.
    bool IsUp() const { return error_.isEmpty(); }
    const QString& Error() const { return error_; }
    const QString& Address() const { return address_; }
    // A connection of our own for driving the mock, apart from the watcher's.
    QDBusConnection Control() const { return QDBusConnection(QStringLiteral("kiroda-test-control")); }

    // The named connection is closed before the daemon goes, so it does not see its bus vanish.
    void Shutdown() {
        QDBusConnection::disconnectFromBus(QStringLiteral("kiroda-test-control"));
        StopProcess(daemon_);
    }

private:
    // The steps depend on one another: folder, configuration, daemon, address, environment
    // variable, connections. A failure stores its reason and returns, and BusTest::SetUp shows
    // that text.
    PrivateSystemBus() {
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
        file.write(
            QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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
                .arg(dir_.filePath(QStringLiteral("system_bus_socket")))
                .toUtf8());
        // Closing writes the buffered text out; the daemon started next must find the complete
        // file.
        file.close();

        DieWithParent(daemon_);
        // With --nofork the daemon stays our direct child, so StopProcess and the death signal
        // reach it. --print-address writes the address to standard output, where it is read below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
        const QDeadlineTimer deadline(kProcessWaitMs);
        // Three things end this loop: a full line, the daemon's exit, or 10 seconds. Waiting in
        // slices of 100 ms lets the other two be noticed soon.
        while (!daemon_.canReadLine() && daemon_.state() != QProcess::NotRunning && !deadline.hasExpired())
            daemon_.waitForReadyRead(100);
        // If nothing was printed, readLine gives an empty array and the branch below handles that.
        // trimmed() removes the line break, which is no part of the address.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) {
            error_ = QStringLiteral("dbus-daemon gave no address: ") +
                     QString::fromUtf8(daemon_.readAllStandardError());
            // A daemon that runs but printed no address is of no use to the tests, so it is
            // stopped here.
            StopProcess(daemon_);
            return;
        }

        // Must be in place before anything in this process touches the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        QDBusConnection control =
            QDBusConnection::connectToBus(address_, QStringLiteral("kiroda-test-control"));
        // connectToBus returns an object even when it fails, so the state has to be asked for.
        if (!control.isConnected()) {
            error_ = QStringLiteral("cannot connect to the private bus: ") + control.lastError().message();
            return;
        }
        // Qt opens its system bus connection once and keeps it. Had something used it before the
        // variable was set, the watcher would talk to another bus; differing ids reveal that.
        if (BusId(QDBusConnection::systemBus()) != BusId(control))
            error_ = QStringLiteral("the system bus connection was made before the private bus was set up");
    }

    static QString BusId(const QDBusConnection& connection) {
        // GetId is answered by the bus daemon itself with an id of its own, so two connections
        // with equal ids lead to the same daemon.
        const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        // A failed call gives an empty string, which differs from the id of the working control
        // connection and so counts as a mismatch.
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }

    // XXXXXX is replaced with random characters, and the folder is removed with the object.
    // Members are destroyed in reverse order, so the folder outlives daemon_, whose socket lies in
    // it.
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/kiroda-sw-XXXXXX")};
    QProcess daemon_;
    QString address_;
    QString error_;
};

// Its TearDown runs once after the last test, while the application object still exists. Leaving
// this to static destruction would make the order uncertain.
class BusEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Without this check, a run in which no bus test took part would start the daemon just to
        // stop it.
        if (started) PrivateSystemBus::Instance().Shutdown();
    }
    // Set by BusTest::SetUp before it first asks for the bus.
    static inline bool started = false;
};
// googletest takes ownership of the object and deletes it. Registering from a variable's
// initializer makes it work without a main function of our own.
[[maybe_unused]] ::testing::Environment* const busEnvironment =
    ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// One event as the target saw it. Type and code are compared together, because the code numbers of
// the two event types are separate sets.
struct Received {
    EventType type;
    uint32_t code;
    bool operator==(const Received&) const = default;
};

// Used in failure messages. There are two kinds here, so whatever is not a session change is shown
// as power.
void PrintTo(const Received& received, std::ostream* out) {
    *out << (received.type == EventType::SessionChange ? "Session(" : "Power(") << received.code << ")";
}

constexpr Received Session(uint32_t code) {
    return {EventType::SessionChange, code};
}
constexpr Received Power(uint32_t code) {
    return {EventType::PowerBroadcast, code};
}

// Stands in for the dialog: records what it is told.
class EventRecorder : public QObject {
public:
    // In order of arrival; the tests compare the order as well as the contents.
    std::vector<Received> received;
    // Optional hook that runs inside the delivery of a suspend event, so it sees the watcher as a
    // real handler would.
    std::function<void()> onSuspend;

protected:
    // The type is checked before the cast, since QEvent carries no other sign of its real class.
    // Returning true marks the event as handled.
    bool event(QEvent* event) override {
        if (event->type() == ToQEventType(EventType::SessionChange)) {
            received.push_back(Session(static_cast<SessionChangeEvent*>(event)->code));
            return true;
        }
        if (event->type() == ToQEventType(EventType::PowerBroadcast)) {
            const uint32_t code = static_cast<PowerBroadcastEvent*>(event)->code;
            received.push_back(Power(code));
            // The event is recorded before the hook runs, so it is in the list whatever the hook
            // does, even if it destroys the watcher.
            if (code == PBT_APMSUSPEND && onSuspend) onSuspend();
            return true;
        }
        // Other events must reach QObject, which needs them for things such as deleteLater.
        return QObject::event(event);
    }
};

// The text fields of one entry in logind's list. The user and process ids are left out because
// they differ from run to run.
struct Inhibitor {
    QString what, who, why, mode;
    bool operator==(const Inhibitor&) const = default;
};

void PrintTo(const Inhibitor& inhibitor, std::ostream* out) {
    *out << "{" << inhibitor.what.toStdString() << ", " << inhibitor.who.toStdString() << ", "
         << inhibitor.why.toStdString() << ", " << inhibitor.mode.toStdString() << "}";
}

// These texts have to match what SessionWatcher passes to logind word for word; changing them
// there means changing them here.
const Inhibitor kOurInhibitor{QStringLiteral("sleep"), QStringLiteral("Kiroda"),
                              QStringLiteral("Closing a running recording before sleep"),
                              QStringLiteral("delay")};

class BusTest : public ::testing::Test {
protected:
    // The bus is shared, but the environment variable and the debug sink are set up anew for each
    // test and put back in TearDown.
    void SetUp() override {
        // Set before Instance() is called, so the bus is shut down at the end even if the
        // assertion below fails.
        BusEnvironment::started = true;
        ASSERT_TRUE(PrivateSystemBus::Instance().IsUp())
            << PrivateSystemBus::Instance().Error().toStdString();
        savedSessionId_ = qgetenv("XDG_SESSION_ID");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so its
        // presence is remembered separately.
        hadSessionId_ = qEnvironmentVariableIsSet("XDG_SESSION_ID");
        // The session id of the person running the tests must not lead the watcher; tests that
        // need one set it themselves.
        qunsetenv("XDG_SESSION_ID");
        SetDebugSink([this](const QString& text) { debugLines_.push_back(text); });
    }

    void TearDown() override {
        // The sink points to this fixture, which is destroyed after each test.
        SetDebugSink({});
        if (hadSessionId_)
            qputenv("XDG_SESSION_ID", savedSessionId_);
        else
            qunsetenv("XDG_SESSION_ID");
    }

    // What the code under test wrote through OutputDebugString during this test.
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
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // check before it starts a process.
        if (HasFatalFailure()) return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With --system the mock connects to the system bus, and this variable makes that the
        // private one.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), PrivateSystemBus::Instance().Address());
        mock_.setProcessEnvironment(environment);
        mock_.setStandardOutputFile(QProcess::nullDevice());  // the mock logs every call there
        DieWithParent(mock_);
        mock_.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                     QStringLiteral("--template"), QStringLiteral("logind")});
        ASSERT_TRUE(mock_.waitForStarted(kProcessWaitMs)) << mock_.errorString().toStdString();
        // A started process has not yet claimed its bus name, so the mock is asked until it
        // answers. TryCall is used because error replies are expected at first, and a mock that
        // has exited ends the wait early.
        const bool ready = WaitFor(
            [this] {
                return mock_.state() == QProcess::NotRunning ||
                       TryCall(kManagerPath, kManagerInterface, QStringLiteral("ListInhibitors"), {}, 500)
                               .type() == QDBusMessage::ReplyMessage;
            },
            kProcessWaitMs);
        // `ready` is also true when the mock has exited, so the process state decides here.
        ASSERT_TRUE(ready && mock_.state() == QProcess::Running)
            << "logind mock did not come up: " << mock_.readAllStandardError().toStdString();
    }

    void TearDown() override {
        // The watcher goes first, while logind is still there to talk to; then the mock, and the
        // base class last.
        watcher_.reset();
        StopProcess(mock_);
        BusTest::TearDown();
    }

    // Leaves failures to the caller. QDBus::Block waits for the reply without running the event
    // loop, so no watcher event is delivered in the middle of a helper call.
    static QDBusMessage TryCall(const QString& path, const QString& interfaceName, const QString& method,
                                const QVariantList& arguments, int timeoutMs = kEventWaitMs) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interfaceName, method);
        call.setArguments(arguments);
        return PrivateSystemBus::Instance().Control().call(call, QDBus::Block, timeoutMs);
    }

    // Like TryCall, but an error reply fails the test. EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    static QDBusMessage Call(const QString& path, const QString& interfaceName, const QString& method,
                             const QVariantList& arguments) {
        const QDBusMessage reply = TryCall(path, interfaceName, method, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }

    // The uid is cast to unsigned because Qt derives the D-Bus type from the C++ type.
    static void AddSession(const QString& id, bool active) {
        Call(kManagerPath, kMockInterface, QStringLiteral("AddSession"),
             {id, QStringLiteral("seat0"), static_cast<uint>(::getuid()), QStringLiteral("kiroda"), active});
    }

    static void EmitSignal(const QString& path, const QString& interfaceName, const QString& name,
                           const QString& signature, const QVariantList& arguments) {
        // The argument list is wrapped in one QVariant so that it travels as a single array.
        // Passed unwrapped, its elements would have to match the parameters of EmitSignal.
        Call(path, kMockInterface, QStringLiteral("EmitSignal"),
             {interfaceName, name, signature, QVariant::fromValue(arguments)});
    }

    // The mock stores the value and announces it with PropertiesChanged, also when it equals the
    // old one, which RepeatedValueOnlyOnce depends on.
    static void SetSessionProperty(const QString& id, const QString& name, const QVariant& value) {
        Call(SessionPathOf(id), kMockInterface, QStringLiteral("UpdateProperties"),
             {kSessionInterface, QVariantMap{{name, value}}});
    }

    // Lock and Unlock are signals of the session object and carry no arguments, hence the empty
    // signature and list.
    static void Lock(const QString& id) {
        EmitSignal(SessionPathOf(id), kSessionInterface, QStringLiteral("Lock"), {}, {});
    }
    static void Unlock(const QString& id) {
        EmitSignal(SessionPathOf(id), kSessionInterface, QStringLiteral("Unlock"), {}, {});
    }
    // Logind sends true before the machine sleeps and false after it has woken up.
    static void PrepareForSleep(bool start) {
        EmitSignal(kManagerPath, kManagerInterface, QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                   {start});
    }

    static std::vector<Inhibitor> ListInhibitors() {
        std::vector<Inhibitor> inhibitors;
        const QDBusMessage reply =
            Call(kManagerPath, kManagerInterface, QStringLiteral("ListInhibitors"), {});
        // A failed call has already been recorded by Call, so an empty list is enough here.
        if (reply.arguments().isEmpty()) return inhibitors;
        const auto list = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
        list.beginArray();
        while (!list.atEnd()) {
            Inhibitor inhibitor;
            uint uid = 0;
            uint pid = 0;
            list.beginStructure();
            // The fields must be read in the order in which they were sent. uid and pid are read
            // to move past them and then dropped.
            list >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
            list.endStructure();
            inhibitors.push_back(inhibitor);
        }
        list.endArray();
        return inhibitors;
    }

    // The mock drops an inhibitor when it sees the last copy of its descriptor closed.
    static bool WaitForInhibitors(const std::vector<Inhibitor>& expected) {
        // Each round asks the mock again. An empty `expected` waits until no lock is left.
        return WaitFor([&] { return ListInhibitors() == expected; });
    }

    SessionWatcher& MakeWatcher(QObject* target) {
        // The fixture owns the watcher, so a handler can destroy it through watcher_. The returned
        // reference is valid until watcher_ is reset or replaced.
        watcher_ = std::make_unique<SessionWatcher>(target);
        return *watcher_;
    }

    // Waits until the recorder holds `count` events (a bit longer, to catch extras).
    static void WaitForCount(const EventRecorder& recorder, size_t count) {
        // A timeout is not reported here, so a test has to check afterwards what it received.
        WaitFor([&] { return recorder.received.size() >= count; });
    }

    // Belongs to one test; a new process means no sessions or locks left from the test before.
    QProcess mock_;
    std::unique_ptr<SessionWatcher> watcher_;
};

// ---- notifications -------------------------------------------------------------------

enum class Step {
    // The names say what changes at logind, not what the watcher should post; that stands in the
    // case's `expected`.
    ActiveTrue,
    ActiveFalse,
    // Changes a property of our own session that the watcher has no event for.
    LockedHintTrue,
    Lock,
    Unlock,
    OtherSessionLock,
    OtherSessionInactive,
    ActiveFalseInvalidated,  // the value changes and the signal only names the property
    Sleep,
    Resume,
};

// `startsActive` is the state the watcher finds at Start; the steps run after that.
struct NotificationCase {
    const char* name;
    bool startsActive;
    std::vector<Step> steps;
    std::vector<Received> expected;
};

// Without this overload googletest would print the bytes of the struct when a case fails.
void PrintTo(const NotificationCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class NotificationTest : public LogindTest, public ::testing::WithParamInterface<NotificationCase> {
protected:
    // The calls wait for the mock's reply, so the signals leave in the order of the steps.
    void Run(Step step) {
        switch (step) {
            case Step::ActiveTrue: SetSessionProperty(kOwnSession, QStringLiteral("Active"), true); break;
            case Step::ActiveFalse: SetSessionProperty(kOwnSession, QStringLiteral("Active"), false); break;
            // LockedHint arrives through the same PropertiesChanged signal as Active, so this step
            // checks that the property name is looked at.
            case Step::LockedHintTrue:
                SetSessionProperty(kOwnSession, QStringLiteral("LockedHint"), true);
                break;
            case Step::Lock: Lock(kOwnSession); break;
            case Step::Unlock: Unlock(kOwnSession); break;
            case Step::OtherSessionLock: Lock(kOtherSession); break;
            case Step::OtherSessionInactive:
                SetSessionProperty(kOtherSession, QStringLiteral("Active"), false);
                break;
            case Step::ActiveFalseInvalidated:
                // First of three parts: teach the mock a method that sets Active without telling
                // anyone. UpdateProperties would not do, since it announces the new value.
                Call(SessionPathOf(kOwnSession), kMockInterface, QStringLiteral("AddMethod"),
                     {kSessionInterface, QStringLiteral("QuietlySetActive"), QStringLiteral("b"), QString(),
                      QStringLiteral("self.props['org.freedesktop.login1.Session']['Active'] = args[0]")});
                Call(SessionPathOf(kOwnSession), kSessionInterface, QStringLiteral("QuietlySetActive"),
                     {false});
                // Second comes the silent change, and now the signal that lists Active as
                // invalidated but carries no value. A watcher that looks just at the changed
                // values would miss it.
                EmitSignal(SessionPathOf(kOwnSession), QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
                           {kSessionInterface, QVariantMap{}, QStringList{QStringLiteral("Active")}});
                break;
            case Step::Sleep: PrepareForSleep(true); break;
            case Step::Resume: PrepareForSleep(false); break;
        }
    }
};

TEST_P(NotificationTest, PostsWhatChanged) {
    const NotificationCase& testCase = GetParam();
    // Both sessions exist before the watcher starts, so it can resolve its own and has a foreign
    // one to ignore.
    AddSession(kOwnSession, testCase.startsActive);
    AddSession(kOtherSession, true);
    qputenv("XDG_SESSION_ID", kOwnSession.toUtf8());
    EventRecorder recorder;
    // MakeWatcher leaves the object in watcher_, so it lives on after this line.
    ASSERT_TRUE(MakeWatcher(&recorder).Start());

    for (const Step step : testCase.steps) Run(step);
    // Everything the mock sent before this Lock reaches us before it, so it fences off
    // events that should not have come.
    Lock(kOwnSession);
    // For a case that expects nothing, the list now holds one lock event, which gives the test
    // something to wait for instead of a fixed pause.
    std::vector<Received> expected = testCase.expected;
    expected.push_back(Session(WTS_SESSION_LOCK));
    WaitForCount(recorder, expected.size());
    EXPECT_EQ(recorder.received, expected);
}

// The cases for the initial state differ from the others in that they set the value Active already
// has: true on true and false on false must post nothing, while true on false posts a connect.
INSTANTIATE_TEST_SUITE_P(
    SessionWatcher, NotificationTest,
    ::testing::Values(
        NotificationCase{"InactiveDisconnects", true, {Step::ActiveFalse}, {Session(WTS_CONSOLE_DISCONNECT)}},
        NotificationCase{"ActiveAgainConnects",
                         true,
                         {Step::ActiveFalse, Step::ActiveTrue},
                         {Session(WTS_CONSOLE_DISCONNECT), Session(WTS_CONSOLE_CONNECT)}},
        NotificationCase{"RepeatedValueOnlyOnce",
                         true,
                         {Step::ActiveFalse, Step::ActiveFalse},
                         {Session(WTS_CONSOLE_DISCONNECT)}},
        NotificationCase{"InitialActiveNotReported", true, {Step::ActiveTrue}, {}},
        NotificationCase{"InitialInactiveNotReported", false, {Step::ActiveFalse}, {}},
        NotificationCase{
            "StartsInactiveThenConnects", false, {Step::ActiveTrue}, {Session(WTS_CONSOLE_CONNECT)}},
        NotificationCase{"LockAndUnlock",
                         true,
                         {Step::Lock, Step::Unlock},
                         {Session(WTS_SESSION_LOCK), Session(WTS_SESSION_UNLOCK)}},
        NotificationCase{"OtherPropertyIgnored", true, {Step::LockedHintTrue}, {}},
        NotificationCase{
            "OtherSessionIgnored", true, {Step::OtherSessionLock, Step::OtherSessionInactive}, {}},
        NotificationCase{"InvalidatedActiveReread",
                         true,
                         {Step::ActiveFalseInvalidated},
                         {Session(WTS_CONSOLE_DISCONNECT)}},
        NotificationCase{"SleepAndResume",
                         true,
                         {Step::Sleep, Step::Resume},
                         {Power(PBT_APMSUSPEND), Power(PBT_APMRESUMESUSPEND)}}),
    [](const ::testing::TestParamInfo<NotificationCase>& info) { return std::string(info.param.name); });

// ---- finding our session -------------------------------------------------------------

struct ResolutionCase {
    // The fields after the name say which ways of finding the session are open, from the pid to
    // the "auto" alias.
    const char* name;
    bool byPidAnswers;                    // logind knows this process (real logind; the mock does not)
    // nullopt leaves the variable unset, as SetUp made it; "nosuch" sets it to an id that logind
    // does not have.
    std::optional<QString> xdgSessionId;  // what the login manager put in the environment
    std::optional<QString> autoAliasOf;   // the session logind's "auto" alias stands for
    QString expected;                     // empty: none found
};

void PrintTo(const ResolutionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Adds no helpers of its own; the separate type gives these tests their own parameter table.
class SessionResolutionTest : public LogindTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(SessionResolutionTest, WatchesOwnSession) {
    const ResolutionCase& testCase = GetParam();
    // The sessions are alike apart from their ids, so the result depends on the lookup alone.
    AddSession(kOwnSession, true);
    AddSession(kOtherSession, true);
    AddSession(kThirdSession, true);
    if (testCase.byPidAnswers) {
        // %1 becomes kThirdSession and %2 our pid. The method exists on the mock just in this
        // case, and in the others the call fails and the watcher has to move on.
        Call(kManagerPath, kMockInterface, QStringLiteral("AddMethod"),
             {kManagerInterface, QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
              QStringLiteral(
                  "ret = '/org/freedesktop/login1/session/' + ('%1' if args[0] == %2 else 'wrongpid')")
                  .arg(kThirdSession)
                  .arg(::getpid())});
    }
    if (testCase.xdgSessionId) qputenv("XDG_SESSION_ID", testCase.xdgSessionId->toUtf8());
    if (testCase.autoAliasOf) {
        AddSession(QStringLiteral("auto"), true);
        // Reading Id from the object named "auto" gives the session it stands for, and the watched
        // path must be built from that.
        SetSessionProperty(QStringLiteral("auto"), QStringLiteral("Id"), *testCase.autoAliasOf);
    }

    EventRecorder recorder;
    SessionWatcher& watcher = MakeWatcher(&recorder);
    ASSERT_TRUE(watcher.Start());
    // Checked before the branch below, so it also covers the case without a session: sleep is
    // handled all the same.
    EXPECT_TRUE(watcher.HoldsSleepDelay());
    if (testCase.expected.isEmpty()) {
        EXPECT_TRUE(watcher.SessionPath().isEmpty()) << watcher.SessionPath().toStdString();
        EXPECT_EQ(debugLines_.size(), 1U);
        return;
    }
    // Signals are sent on the path of the real session, so a watcher that stayed on the alias path
    // would hear nothing.
    EXPECT_EQ(watcher.SessionPath(), SessionPathOf(testCase.expected));
    // Heard on the session's real path, and only there.
    for (const QString& id : {kOwnSession, kOtherSession, kThirdSession}) {
        // With kOtherSession expected, for example, the first and third sessions are locked.
        // Neither may show up in the recorder.
        if (id != testCase.expected) Lock(id);
    }
    Unlock(testCase.expected);
    WaitForCount(recorder, 1);
    // One unlock and nothing before it: the foreign locks were sent first and would have arrived
    // first.
    EXPECT_EQ(recorder.received, std::vector<Received>{Session(WTS_SESSION_UNLOCK)});
}

// NoneFound closes all three ways: no answer for the pid, an unknown id and no alias. Its empty
// `expected` leads to the early return in the test.
INSTANTIATE_TEST_SUITE_P(
    SessionWatcher, SessionResolutionTest,
    ::testing::Values(ResolutionCase{"ByPidFirst", true, kOwnSession, kOtherSession, kThirdSession},
                      ResolutionCase{"BySessionId", false, kOtherSession, kThirdSession, kOtherSession},
                      ResolutionCase{"UnknownSessionIdFallsToAuto", false, QStringLiteral("nosuch"),
                                     kThirdSession, kThirdSession},
                      ResolutionCase{"AutoAlias", false, std::nullopt, kOtherSession, kOtherSession},
                      ResolutionCase{"NoneFound", false, QStringLiteral("nosuch"), std::nullopt, QString()}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.name); });

// ---- sleep ---------------------------------------------------------------------------

using SleepTest = LogindTest;

// Logind waits with the suspend as long as a delay lock is held, up to a limit of its own. The
// handler's work therefore has to be finished before the watcher closes its descriptor.
TEST_F(SleepTest, SuspendIsHandledBeforeTheDelayLockGoes) {
    AddSession(kOwnSession, true);
    qputenv("XDG_SESSION_ID", kOwnSession.toUtf8());
    EventRecorder recorder;
    SessionWatcher& watcher = MakeWatcher(&recorder);
    ASSERT_TRUE(watcher.Start());
    EXPECT_TRUE(watcher.HoldsSleepDelay());
    // A direct comparison is enough here, because the lock was granted before Start returned.
    EXPECT_EQ(ListInhibitors(), std::vector<Inhibitor>{kOurInhibitor});

    std::optional<bool> heldDuringHandler;
    std::vector<Inhibitor> inhibitorsDuringHandler;
    // The hook refers to locals of this test; it can run only while the test itself runs the event
    // loop.
    recorder.onSuspend = [&] {
        heldDuringHandler = watcher.HoldsSleepDelay();
        // This call uses the control connection and blocks, so the watcher cannot go on to release
        // the lock while the list is fetched.
        inhibitorsDuringHandler = ListInhibitors();
    };
    PrepareForSleep(true);
    ASSERT_TRUE(WaitFor([&] { return heldDuringHandler.has_value(); }));
    EXPECT_TRUE(*heldDuringHandler);
    EXPECT_EQ(inhibitorsDuringHandler, std::vector<Inhibitor>{kOurInhibitor});
    // By now the handler has returned, and the watcher must have given the lock up by itself.
    EXPECT_FALSE(watcher.HoldsSleepDelay());
    EXPECT_TRUE(WaitForInhibitors({})) << "the delay lock stayed with logind";

    PrepareForSleep(false);
    // The resume signal makes the watcher ask for a new lock, because a released descriptor cannot
    // be used again.
    ASSERT_TRUE(WaitFor([&] { return watcher.HoldsSleepDelay(); }));
    EXPECT_TRUE(WaitForInhibitors({kOurInhibitor}));
    EXPECT_EQ(recorder.received, (std::vector<Received>{Power(PBT_APMSUSPEND), Power(PBT_APMRESUMESUSPEND)}));

    // A second round works the same way.
    PrepareForSleep(true);
    // Suspend and resume are sent back to back this time, so both may be waiting when the event
    // loop next runs.
    PrepareForSleep(false);
    WaitForCount(recorder, 4);
    ASSERT_TRUE(WaitFor([&] { return watcher.HoldsSleepDelay(); }));
    EXPECT_TRUE(WaitForInhibitors({kOurInhibitor}));
}

// No session is set up: sleep signals come from the manager, so the watcher handles them without
// one.
TEST_F(SleepTest, WatcherDeletedBySuspendHandler) {
    EventRecorder recorder;
    MakeWatcher(&recorder);
    ASSERT_TRUE(watcher_->Start());
    bool handled = false;
    recorder.onSuspend = [&] {
        // This runs deep inside the watcher's own call to the target. The recorder is a local of
        // the test and stays alive.
        watcher_.reset();
        handled = true;
    };
    PrepareForSleep(true);
    ASSERT_TRUE(WaitFor([&] { return handled; }));
    // No watcher is left, so an entry still listed here would mean a descriptor that was not
    // closed.
    EXPECT_TRUE(WaitForInhibitors({}));
}

// ---- start and stop ------------------------------------------------------------------

using LifetimeTest = LogindTest;

TEST_F(LifetimeTest, StopReleasesAndSilences) {
    AddSession(kOwnSession, true);
    qputenv("XDG_SESSION_ID", kOwnSession.toUtf8());
    EventRecorder stopped;
    EventRecorder running;
    SessionWatcher& watcher = MakeWatcher(&stopped);
    // A second watcher on the same bus acts as a clock: it shows when signals have arrived that
    // the stopped one must ignore.
    SessionWatcher other(&running);
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(watcher.Start());  // a second Start must not subscribe twice
    ASSERT_TRUE(other.Start());
    // The two entries are equal, so their order in the list does not matter.
    EXPECT_TRUE(WaitForInhibitors({kOurInhibitor, kOurInhibitor}));

    Lock(kOwnSession);
    WaitForCount(running, 1);
    WaitForCount(stopped, 1);
    // A doubled subscription from the repeated Start would show as two lock events.
    EXPECT_EQ(stopped.received, std::vector<Received>{Session(WTS_SESSION_LOCK)});

    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_FALSE(watcher.HoldsSleepDelay());
    // One lock is left, that of `other`; Stop must not release more than its own.
    EXPECT_TRUE(WaitForInhibitors({kOurInhibitor}));
    Unlock(kOwnSession);
    PrepareForSleep(true);
    PrepareForSleep(false);
    // Both watchers hear the same signals in the same order, so once `other` has them
    // the stopped one would have, too.
    WaitForCount(running, 4);
    // The list still holds just the lock from before Stop, although three more signals have gone
    // out.
    EXPECT_EQ(stopped.received, std::vector<Received>{Session(WTS_SESSION_LOCK)});
    watcher.Stop();
}

TEST_F(LifetimeTest, TargetGoneBeforeNotifications) {
    AddSession(kOwnSession, true);
    qputenv("XDG_SESSION_ID", kOwnSession.toUtf8());
    // Held by pointer so that the target can be destroyed in the middle of the test.
    auto target = std::make_unique<EventRecorder>();
    EventRecorder witness;
    SessionWatcher& watcher = MakeWatcher(target.get());
    SessionWatcher other(&witness);
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(other.Start());
    target.reset();

    SetSessionProperty(kOwnSession, QStringLiteral("Active"), false);
    Lock(kOwnSession);
    PrepareForSleep(true);
    // Active false, Lock and PrepareForSleep give three events.
    WaitForCount(witness, 3);
    // With no target there is nobody to wait for. Keeping the lock would hold up the suspend for
    // no reason.
    EXPECT_FALSE(watcher.HoldsSleepDelay());  // released all the same
}

using NoLogindTest = BusTest;

// The fixture is the plain BusTest, so the bus is up but no logind is on it, and the daemon has no
// service folder from which to start one.
TEST_F(NoLogindTest, StartFailsQuietly) {
    EventRecorder recorder;
    SessionWatcher watcher(&recorder);
    EXPECT_FALSE(watcher.Start());
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_FALSE(watcher.HoldsSleepDelay());
    EXPECT_EQ(debugLines_.size(), 1U);
    // Stop must also be accepted after a Start that failed.
    watcher.Stop();
    // Events that had been posted to the recorder would be delivered by this pass, so an empty
    // list afterwards means that none were.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.received.empty());
}

}  // namespace
}  // namespace kiroda
