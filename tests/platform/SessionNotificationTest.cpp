// What the session watcher posts for logind's signals, and which session it watches.
#include "tests/platform/LogindRig.h"

#include <QCoreApplication>

#include <string>

namespace kiroda::test {
namespace {

// ---- notifications -------------------------------------------------------------------

enum class Step {
    ActiveTrue,
    ActiveFalse,
    // Changes a property of the watched session other than Active; the case that uses it expects
    // no event.
    LockedHintTrue,
    Lock,
    Unlock,
    OtherSessionLock,
    OtherSessionInactive,
    ActiveFalseInvalidated,  // the value changes and the signal only names the property
    Sleep,
    Resume,
};

// One row of the table: the state the watcher finds at its start, the steps sent in order, and the
// events that must arrive in that same order. The Lock that closes each run is not listed in
// expected, because the test body appends its event itself.
struct NotificationCase {
    // Also the suffix of the generated test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    bool startsActive;
    std::vector<Step> steps;
    std::vector<Received> expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the case as
// raw bytes.
void PrintTo(const NotificationCase& testCase, std::ostream* out) { *out << testCase.name; }

class NotificationTest : public LogindTest, public ::testing::WithParamInterface<NotificationCase> {
protected:
    void Run(Step step) {
        switch (step) {
        case Step::ActiveTrue: SetSessionProperty(OwnSession, QStringLiteral("Active"), true); break;
        case Step::ActiveFalse: SetSessionProperty(OwnSession, QStringLiteral("Active"), false); break;
        case Step::LockedHintTrue: SetSessionProperty(OwnSession, QStringLiteral("LockedHint"), true); break;
        case Step::Lock: Lock(OwnSession); break;
        case Step::Unlock: Unlock(OwnSession); break;
        case Step::OtherSessionLock: Lock(OtherSession); break;
        case Step::OtherSessionInactive: SetSessionProperty(OtherSession, QStringLiteral("Active"), false); break;
        case Step::ActiveFalseInvalidated:
            // The mock's method body is Python that writes the property table directly, so the
            // value changes without the change being announced. It takes one boolean and returns
            // nothing.
            Call(SessionPathOf(OwnSession), MockInterface, QStringLiteral("AddMethod"),
                 {SessionInterface, QStringLiteral("QuietlySetActive"), QStringLiteral("b"), QString(),
                  QStringLiteral("self.props['org.freedesktop.login1.Session']['Active'] = args[0]")});
            Call(SessionPathOf(OwnSession), SessionInterface, QStringLiteral("QuietlySetActive"), {false});
            // The map of changed values is empty and Active stands only in the list of invalidated
            // names. The signal therefore doesn't carry the new value, and the watcher has to read
            // the property to learn that it is false.
            EmitSignal(SessionPathOf(OwnSession), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
                       {SessionInterface, QVariantMap{}, QStringList{QStringLiteral("Active")}});
            break;
        case Step::Sleep: PrepareForSleep(true); break;
        case Step::Resume: PrepareForSleep(false); break;
        }
    }
};

TEST_P(NotificationTest, PostsWhatChanged) {
    const NotificationCase& testCase = GetParam();
    // The sessions and the environment variable must be in place before the watcher starts, since
    // it looks for its session then. startsActive is the baseline for later changes: starting from
    // true, a step that sets true again must post nothing.
    AddSession(OwnSession, testCase.startsActive);
    AddSession(OtherSession, true);
    qputenv("XDG_SESSION_ID", OwnSession.toUtf8());
    EventRecorder recorder;
    ASSERT_TRUE(StartAndWait(MakeWatcher(&recorder)));

    for (const Step step : testCase.steps) Run(step);
    // What the watcher asks logind again comes after what the mock sends meanwhile.
    WaitForCount(recorder, testCase.expected.size());
    // Everything the mock sent before this Lock reaches us before it, so it fences off
    // events that should not have come.
    Lock(OwnSession);
    // A copy, because the parameter is const and shared; the closing Lock's event is added to it.
    // For OtherPropertyIgnored the list is then just the one lock event.
    std::vector<Received> expected = testCase.expected;
    expected.push_back(Session(WTS_SESSION_LOCK));
    WaitForCount(recorder, expected.size());
    // Compares the whole list, so a surplus event, a missing one or a wrong order fails.
    EXPECT_EQ(recorder.received, expected);
}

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
        NotificationCase{"StartsInactiveThenConnects", false, {Step::ActiveTrue}, {Session(WTS_CONSOLE_CONNECT)}},
        NotificationCase{"LockAndUnlock",
                         true,
                         {Step::Lock, Step::Unlock},
                         {Session(WTS_SESSION_LOCK), Session(WTS_SESSION_UNLOCK)}},
        NotificationCase{"OtherPropertyIgnored", true, {Step::LockedHintTrue}, {}},
        NotificationCase{"OtherSessionIgnored", true, {Step::OtherSessionLock, Step::OtherSessionInactive}, {}},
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
    const char* name;
    // When true, the test gives the mock a GetSessionByPID that answers with ThirdSession.
    bool byPidAnswers;                    // logind knows this process (real logind; the mock does not)
    std::optional<QString> xdgSessionId;  // what the login manager put in the environment
    std::optional<QString> autoAliasOf;   // the session logind's "auto" alias stands for
    QString expected;                     // empty: none found
};

void PrintTo(const ResolutionCase& testCase, std::ostream* out) { *out << testCase.name; }

class SessionResolutionTest : public LogindTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(SessionResolutionTest, WatchesOwnSession) {
    const ResolutionCase& testCase = GetParam();
    AddSession(OwnSession, true);
    AddSession(OtherSession, true);
    AddSession(ThirdSession, true);
    if (testCase.byPidAnswers) {
        // The two arg calls fill in ThirdSession and this process's id. A call with any other pid
        // gets a path ending in wrongpid, for which no session was added, so asking about the
        // wrong process can't pass as success.
        Call(ManagerPath, MockInterface, QStringLiteral("AddMethod"),
             {ManagerInterface, QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
              QStringLiteral("ret = '/org/freedesktop/login1/session/' + ('%1' if args[0] == %2 else 'wrongpid')")
                  .arg(ThirdSession)
                  .arg(::getpid())});
    }
    if (testCase.xdgSessionId) qputenv("XDG_SESSION_ID", testCase.xdgSessionId->toUtf8());
    if (testCase.autoAliasOf) {
        // The alias is a session object with a path of its own, and only its Id property names the
        // real session. The watcher must go on from that Id to the real path: in AutoAlias the
        // expected path is OtherSession's, not the one ending in auto.
        AddSession(QStringLiteral("auto"), true);
        SetSessionProperty(QStringLiteral("auto"), QStringLiteral("Id"), *testCase.autoAliasOf);
    }

    EventRecorder recorder;
    SessionWatcher& watcher = MakeWatcher(&recorder);
    ASSERT_TRUE(StartAndWait(watcher));
    // Checked before the cases part: the sleep delay is held even when no session is found.
    EXPECT_TRUE(watcher.HoldsSleepDelay());
    if (testCase.expected.isEmpty()) {
        EXPECT_TRUE(watcher.SessionPath().isEmpty()) << watcher.SessionPath().toStdString();
        // Finding no session is no failure of the start, but it leaves exactly one debug line.
        EXPECT_EQ(debugLines_.size(), 1U);
        return;
    }
    EXPECT_EQ(watcher.SessionPath(), SessionPathOf(testCase.expected));
    // Heard on the session's real path, and only there.
    for (const QString& id : {OwnSession, OtherSession, ThirdSession}) {
        // These Locks go out before the Unlock below. Had the watcher subscribed to another
        // session too, a lock event would come first and break the comparison with the single
        // unlock.
        if (id != testCase.expected) Lock(id);
    }
    Unlock(testCase.expected);
    WaitForCount(recorder, 1);
    EXPECT_EQ(recorder.received, std::vector<Received>{Session(WTS_SESSION_UNLOCK)});
}

// The sources name different sessions wherever precedence matters, so the result shows which one
// won. In ByPidFirst the pid gives ThirdSession, the environment OwnSession and the alias
// OtherSession, and ThirdSession must be chosen. In UnknownSessionIdFallsToAuto the environment
// names a session that was never added, so the alias decides.
INSTANTIATE_TEST_SUITE_P(
    SessionWatcher, SessionResolutionTest,
    ::testing::Values(ResolutionCase{"ByPidFirst", true, OwnSession, OtherSession, ThirdSession},
                      ResolutionCase{"BySessionId", false, OtherSession, ThirdSession, OtherSession},
                      ResolutionCase{"UnknownSessionIdFallsToAuto", false, QStringLiteral("nosuch"), ThirdSession,
                                     ThirdSession},
                      ResolutionCase{"AutoAlias", false, std::nullopt, OtherSession, OtherSession},
                      ResolutionCase{"NoneFound", false, QStringLiteral("nosuch"), std::nullopt, QString()}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiroda::test
