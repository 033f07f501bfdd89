// The sleep delay lock around a suspend, and the watcher's start and stop.
#include "tests/platform/LogindRig.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>

#include <string>

namespace kiroda::test {
namespace {

// ---- sleep ---------------------------------------------------------------------------

using SleepTest = LogindTest;

TEST_F(SleepTest, SuspendIsHandledBeforeTheDelayLockGoes) {
    AddSession(OwnSession, true);
    qputenv("XDG_SESSION_ID", OwnSession.toUtf8());
    EventRecorder recorder;
    SessionWatcher& watcher = MakeWatcher(&recorder);
    ASSERT_TRUE(watcher.Start());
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
    ASSERT_TRUE(watcher_->Start());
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
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(watcher.Start());  // a second Start must not subscribe twice
    ASSERT_TRUE(other.Start());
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
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(other.Start());
    target.reset();

    SetSessionProperty(OwnSession, QStringLiteral("Active"), false);
    Lock(OwnSession);
    PrepareForSleep(true);
    WaitForCount(witness, 3);
    EXPECT_FALSE(watcher.HoldsSleepDelay());  // released all the same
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
    EXPECT_FALSE(watcher.Start());
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_FALSE(watcher.HoldsSleepDelay());
    EXPECT_EQ(debugLines_.size(), 1U);
    watcher.Stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.received.empty());
}

}  // namespace
}  // namespace kiroda::test
