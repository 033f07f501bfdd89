// The sleep delay lock around a suspend, and the watcher's start and stop.
#include "tests/platform/LogindRig.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>

#include <string>
#include <utility>

#include <signal.h>

namespace kiroda::test {
namespace {

// ---- sleep ---------------------------------------------------------------------------

using SleepTest = LogindTest;

TEST_F(SleepTest, SuspendIsHandledBeforeTheDelayLockGoes) {
    AddSession(OwnSession, true);
    qputenv("XDG_SESSION_ID", OwnSession.toUtf8());
    EventRecorder recorder;
    SessionWatcher& watcher = MakeWatcher(&recorder);
    ASSERT_TRUE(StartAndWait(watcher));
    EXPECT_TRUE(watcher.HoldsSleepDelay());
    EXPECT_EQ(ListInhibitors(), std::vector<Inhibitor>{OurInhibitor});

    std::optional<bool> heldDuringHandler;
    std::vector<Inhibitor> inhibitorsDuringHandler;
    recorder.onSuspend = [&] {
        heldDuringHandler = watcher.HoldsSleepDelay();
        inhibitorsDuringHandler = ListInhibitors();
    };
    PrepareForSleep(true);
    ASSERT_TRUE(WaitUntil([&] { return heldDuringHandler.has_value(); }));
    EXPECT_TRUE(*heldDuringHandler);
    EXPECT_EQ(inhibitorsDuringHandler, std::vector<Inhibitor>{OurInhibitor});
    EXPECT_FALSE(watcher.HoldsSleepDelay());
    EXPECT_TRUE(WaitForInhibitors({})) << "the delay lock stayed with logind";

    PrepareForSleep(false);
    ASSERT_TRUE(WaitUntil([&] { return watcher.HoldsSleepDelay(); }));
    EXPECT_TRUE(WaitForInhibitors({OurInhibitor}));
    EXPECT_EQ(recorder.received, (std::vector<Received>{Power(PBT_APMSUSPEND), Power(PBT_APMRESUMESUSPEND)}));

    // A second round works the same way.
    PrepareForSleep(true);
    PrepareForSleep(false);
    WaitForCount(recorder, 4);
    ASSERT_TRUE(WaitUntil([&] { return watcher.HoldsSleepDelay(); }));
    EXPECT_TRUE(WaitForInhibitors({OurInhibitor}));
}

TEST_F(SleepTest, WatcherDeletedBySuspendHandler) {
    EventRecorder recorder;
    MakeWatcher(&recorder);
    ASSERT_TRUE(StartAndWait(*watcher_));
    bool handled = false;
    recorder.onSuspend = [&] {
        watcher_.reset();
        handled = true;
    };
    PrepareForSleep(true);
    ASSERT_TRUE(WaitUntil([&] { return handled; }));
    EXPECT_TRUE(WaitForInhibitors({}));
}

// ---- start and stop ------------------------------------------------------------------

using LifetimeTest = LogindTest;

TEST_F(LifetimeTest, StopReleasesAndSilences) {
    AddSession(OwnSession, true);
    qputenv("XDG_SESSION_ID", OwnSession.toUtf8());
    EventRecorder stopped;
    EventRecorder running;
    SessionWatcher& watcher = MakeWatcher(&stopped);
    SessionWatcher other(&running);
    ASSERT_TRUE(StartAndWait(watcher));
    ASSERT_TRUE(watcher.Start());  // a second Start must not subscribe twice
    ASSERT_TRUE(StartAndWait(other));
    EXPECT_TRUE(WaitForInhibitors({OurInhibitor, OurInhibitor}));

    Lock(OwnSession);
    WaitForCount(running, 1);
    WaitForCount(stopped, 1);
    EXPECT_EQ(stopped.received, std::vector<Received>{Session(WTS_SESSION_LOCK)});

    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_FALSE(watcher.HoldsSleepDelay());
    EXPECT_TRUE(WaitForInhibitors({OurInhibitor}));
    Unlock(OwnSession);
    PrepareForSleep(true);
    PrepareForSleep(false);
    // Both watchers hear the same signals in the same order, so once `other` has them
    // the stopped one would have, too.
    WaitForCount(running, 4);
    EXPECT_EQ(stopped.received, std::vector<Received>{Session(WTS_SESSION_LOCK)});
    watcher.Stop();
}

TEST_F(LifetimeTest, TargetGoneBeforeNotifications) {
    AddSession(OwnSession, true);
    qputenv("XDG_SESSION_ID", OwnSession.toUtf8());
    auto target = std::make_unique<EventRecorder>();
    EventRecorder witness;
    SessionWatcher& watcher = MakeWatcher(target.get());
    SessionWatcher other(&witness);
    ASSERT_TRUE(StartAndWait(watcher));
    ASSERT_TRUE(StartAndWait(other));
    target.reset();

    SetSessionProperty(OwnSession, QStringLiteral("Active"), false);
    Lock(OwnSession);
    PrepareForSleep(true);
    WaitForCount(witness, 3);
    EXPECT_FALSE(watcher.HoldsSleepDelay());  // released all the same
}

// A process of the bus stopped (SIGSTOP) for the length of a scope.
class Stopped {
public:
    explicit Stopped(qint64 pid) : pid(pid) { ::kill(pid_t(pid), SIGSTOP); }
    ~Stopped() { Resume(); }
    void Resume() {
        if (pid > 0) ::kill(pid_t(std::exchange(pid, 0)), SIGCONT);
    }

private:
    qint64 pid;
};

// logind or the bus itself not answering (its process stopped) holds neither the
// watcher's start nor its stop; once they answer again, the watcher works, and what
// an earlier start asked for is given back.
TEST_F(LifetimeTest, AHungLogindOrBusHoldsNothing) {
    AddSession(OwnSession, true);
    qputenv("XDG_SESSION_ID", OwnSession.toUtf8());
    const std::pair<const char*, qint64> hung[] = {{"logind", mock_.Pid()}, {"the bus", PrivateSystemBusPid()}};
    for (const auto& [name, pid] : hung) {
        SCOPED_TRACE(name);
        EventRecorder recorder;
        SessionWatcher watcher(&recorder);
        {
            Stopped stopped(pid);
            QElapsedTimer call;
            call.start();
            ASSERT_TRUE(watcher.Start());
            EXPECT_LT(call.elapsed(), CommandBoundMs);
            RunFor(200);
            call.restart();
            watcher.Stop();
            EXPECT_LT(call.elapsed(), CommandBoundMs);
            call.restart();
            ASSERT_TRUE(watcher.Start());
            EXPECT_LT(call.elapsed(), CommandBoundMs);
            RunFor(200);
            EXPECT_FALSE(watcher.IsReady());
        }
        ASSERT_TRUE(WaitUntil([&] { return watcher.IsReady(); }));
        EXPECT_TRUE(watcher.IsRunning());
        EXPECT_TRUE(watcher.HoldsSleepDelay());
        EXPECT_EQ(watcher.SessionPath(), SessionPathOf(OwnSession));
        EXPECT_TRUE(WaitForInhibitors({OurInhibitor})) << "the stopped start's delay lock was kept";
        Lock(OwnSession);
        WaitForCount(recorder, 1);
        EXPECT_EQ(recorder.received, std::vector<Received>{Session(WTS_SESSION_LOCK)});
        watcher.Stop();
        EXPECT_TRUE(WaitForInhibitors({}));
    }
}

using NoLogindTest = BusTest;

TEST_F(NoLogindTest, StartFailsQuietly) {
    // The bus lets go of the name of a logind mock that an earlier test stopped a moment
    // after the mock has gone.
    QElapsedTimer gone;
    gone.start();
    while (MockControl().interface()->isServiceRegistered(Service) && gone.elapsed() < ProcessWaitMs)
        QThread::msleep(10);
    ASSERT_FALSE(MockControl().interface()->isServiceRegistered(Service));
    EventRecorder recorder;
    SessionWatcher watcher(&recorder);
    // Found out without waiting: the start only asks.
    EXPECT_TRUE(watcher.Start());
    EXPECT_TRUE(WaitUntil([&] { return watcher.IsReady(); }));
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_FALSE(watcher.HoldsSleepDelay());
    EXPECT_EQ(debugLines_.size(), 1U);
    watcher.Stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.received.empty());
}

}  // namespace
}  // namespace kiroda::test
