// The platform layer: single instance, settings, libraries, folders, debug output.
#include "platform/ChildProcess.h"
#include "platform/DebugOutput.h"
#include "platform/DynamicLibrary.h"
#include "platform/InputDeferringWait.h"
#include "platform/KnownFolders.h"
#include "platform/NativePath.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "tests/support/RecordingTool.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiroda::test {
namespace {

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstGoes) {
    TestHome home;
    QTemporaryDir runtime;
    for (const QByteArray& dir : {runtime.path().toLocal8Bit(), QByteArray()}) {
        SCOPED_TRACE(dir.isEmpty() ? "no runtime folder" : "runtime folder");
        ScopedEnv env("XDG_RUNTIME_DIR", dir);
        if (dir.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        const QString path = SingleInstance::LockFilePath();
        const QString folder = dir.isEmpty() ? home.Path() + QStringLiteral("/.cache/kiroda") : runtime.path();
        EXPECT_EQ(path.toStdString(), (folder + QStringLiteral("/kiroda.lock")).toStdString());
        {
            SingleInstance first;
            ASSERT_TRUE(first.Acquire());
            SingleInstance second;
            EXPECT_FALSE(second.Acquire());
        }
        SingleInstance again;
        EXPECT_TRUE(again.Acquire());
    }
}

// Mode and owner of a file or folder, links not followed.
std::pair<mode_t, uid_t> ModeAndOwner(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {0, uid_t(-1)};
    return {st.st_mode & 07777, st.st_uid};
}

// Without a private runtime folder the lock goes to a folder of the user's own, never to
// the shared temporary folder, where another user could hold it first.
TEST(SingleInstanceTest, ALockPlantedByAnotherUserCannotStopTheProgram) {
    TestHome home;
    QTemporaryDir shared;  // as /tmp, which everyone can write to
    ScopedEnv tmp("TMPDIR", QFile::encodeName(shared.path()));
    const QString planted = QStringLiteral("%1/kiroda-%2.lock").arg(shared.path()).arg(::getuid());
    const int held = ::open(QFile::encodeName(planted).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QTemporaryDir open;  // a runtime folder others may enter
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    for (const QByteArray& runtime : {QByteArray(), QFile::encodeName(open.path())}) {
        SCOPED_TRACE(runtime.isEmpty() ? "no runtime folder" : "runtime folder open to others");
        ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        if (runtime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        SingleInstance instance;
        EXPECT_TRUE(instance.Acquire()) << instance.Problem().toStdString();
        const QString folder = home.Path() + QStringLiteral("/.cache/kiroda");
        EXPECT_EQ(SingleInstance::LockFilePath().toStdString(),
                  (folder + QStringLiteral("/kiroda.lock")).toStdString());
        EXPECT_EQ(ModeAndOwner(folder), std::make_pair(mode_t(0700), ::getuid()));
    }
    ::close(held);
}

// A lock that is not the user's own to take is never taken, and the reason is given.
TEST(SingleInstanceTest, ALockInAPlaceNotTheUsersOwnIsRefusedWithAReason) {
    TestHome home;
    ScopedEnv env("XDG_RUNTIME_DIR", {});
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = home.Path() + QStringLiteral("/.cache/kiroda");
    const QString lock = folder + QStringLiteral("/kiroda.lock");
    QTemporaryDir elsewhere;
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool taken;
        bool byAnotherUser;  // only root can give a file away
    };
    const Case cases[] = {
        {"a folder of the user's own open to others is closed",
         [&] {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         },
         true, false},
        {"the folder is a link", [&] { QFile::link(elsewhere.path(), folder); }, false, false},
        {"the lock is a link",
         [&] {
             QDir().mkpath(folder);
             QFile::link(elsewhere.path() + QStringLiteral("/target"), lock);
         },
         false, false},
        {"the folder is another user's",
         [&] {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
         },
         false, true},
        {"the lock is another user's",
         [&] {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             QFile(lock).open(QIODevice::WriteOnly);
             ::chmod(QFile::encodeName(lock).constData(), 0666);
             EXPECT_EQ(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.byAnotherUser && ::geteuid() != 0) continue;
        QFile::remove(lock);
        QFile::remove(folder);  // a link
        QDir(folder).removeRecursively();
        c.plant();
        SingleInstance instance;
        EXPECT_EQ(instance.Acquire(), c.taken);
        EXPECT_EQ(instance.Problem().isEmpty(), c.taken) << instance.Problem().toStdString();
        if (c.taken) {
            EXPECT_EQ(ModeAndOwner(folder), std::make_pair(mode_t(0700), ::getuid()));
        }
        EXPECT_FALSE(QFile::exists(elsewhere.path() + QStringLiteral("/target")));
        EXPECT_FALSE(QFile::exists(elsewhere.path() + QStringLiteral("/kiroda.lock")));
    }
}

TEST(SingleInstanceTest, ALaterStartAsksTheHolderToRaiseItsWindow) {
    TestHome home;
    QTemporaryDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::SocketPath(), runtime.path() + QStringLiteral("/kiroda.socket"));
    // Nobody listens yet: the ask gives up quietly.
    SingleInstance::AskRunningToRaise();
    {
        // Left by an instance that died.
        QFile stale(SingleInstance::SocketPath());
        // Opening creates a plain file where the socket must go. ListenForRaise has to get past
        // it, since a socket cannot be bound to a path that exists.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first;
    ASSERT_TRUE(first.Acquire());
    int raised = 0;
    ASSERT_TRUE(first.ListenForRaise([&raised] { ++raised; }));
    SingleInstance second;
    ASSERT_FALSE(second.Acquire());
    // An instance without the lock must not take over the socket. If it did, the asks below would
    // reach its empty callback and `raised` would stay 0.
    EXPECT_FALSE(second.ListenForRaise([] {}));
    SingleInstance::AskRunningToRaise();
    EXPECT_TRUE(WaitUntil([&] { return raised == 1; }));
    // The second ask shows that the listener goes on after it has served one connection.
    SingleInstance::AskRunningToRaise();
    EXPECT_TRUE(WaitUntil([&] { return raised == 2; }));
}

TEST(ChildProcessTest, StartsInASessionOfItsOwnWithOnlyTheStandardStreamsAndReportsItsEnd) {
    int exitCode = -2;
    auto watch = [&exitCode](ChildProcess& child) {
        exitCode = -2;
        QObject::connect(&child, &ChildProcess::Finished, [&exitCode](int code) { exitCode = code; });
    };
    ChildProcess sleeper;
    watch(sleeper);
    ASSERT_EQ(sleeper.Start(QStringLiteral("sleep"), {QStringLiteral("60")}), 0);
    const QString proc = QStringLiteral("/proc/%1/").arg(sleeper.Pid());
    // The program may open a file of its own for a moment while it starts (its locale);
    // one we passed on would stay.
    const auto descriptors = [&] {
        return QDir(proc + QStringLiteral("fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    };
    EXPECT_TRUE(WaitUntil([&] {
        return descriptors() == QStringList{"0", "1", "2"};
    })) << descriptors().join(QLatin1Char(' ')).toStdString();
    QFile stat(proc + QStringLiteral("stat"));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    EXPECT_EQ(stat.readAll().split(' ').value(5).toInt(), sleeper.Pid());  // the leader of its session
    ::kill(sleeper.Pid(), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return exitCode != -2; }));
    EXPECT_EQ(exitCode, -1);

    ChildProcess exiting;
    watch(exiting);
    ASSERT_EQ(exiting.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 7")}), 0);
    ASSERT_TRUE(WaitUntil([&] { return exitCode != -2; }));
    EXPECT_EQ(exitCode, 7);

    QTemporaryDir work;
    ChildProcess missing;
    EXPECT_EQ(missing.Start(QStringLiteral("kiroda-no-such-program"), {}), ENOENT);
    EXPECT_EQ(missing.Start(work.path() + QStringLiteral("/absent"), {}), ENOENT);
}

TEST(SettingsStoreTest, ValuesThatAreNotUnsigned32BitReadAsNothing) {
    TestHome home;
    EXPECT_FALSE(SettingsStore::ReadUInt32(QStringLiteral("ModeState")).has_value());
    SettingsStore::WriteUInt32(QStringLiteral("ModeState"), 4294967295u);
    EXPECT_EQ(SettingsStore::ReadUInt32(QStringLiteral("ModeState")), 4294967295u);
    ASSERT_TRUE(SettingsStore::Flush(std::chrono::seconds(5)));
    EXPECT_EQ(SettingsStore::ReadUInt32(QStringLiteral("ModeState")), 4294967295u);
    EXPECT_TRUE(SettingsStore::FilePath().startsWith(home.ConfigHome() + QStringLiteral("/Borvane/")));
}

TEST(SettingsStoreTest, UnwritableConfigFails) {
    TestHome home;
    // A plain file where the folder must go.
    QFile blocker(home.ConfigHome() + QStringLiteral("/Borvane"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::optional<bool> written;
    SettingsStore::WriteUInt32(QStringLiteral("ModeState"), 1, [&written](bool ok) { written = ok; });
    ASSERT_TRUE(WaitUntil([&written] { return written.has_value(); }, 5000));
    EXPECT_FALSE(*written);
}

// A disk that stalls holds the settings' writer, never the caller: the settings file
// here is a pipe that nobody writes, and reading it waits until someone does. What was
// asked for is readable meanwhile and reaches the disk in order once the disk answers.
TEST(SettingsStoreTest, AStalledDiskHoldsNoCaller) {
    TestHome home;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsStore::FilePath()).absolutePath()));
    const QByteArray fifo = QFile::encodeName(SettingsStore::FilePath());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    SettingsStore::WriteUInt32(QStringLiteral("ModeState"), 3);
    SettingsStore::WriteUInt32(QStringLiteral("MutedBeforeRecording"), 1);
    SettingsStore::Remove(QStringLiteral("MutedBeforeRecording"));
    SettingsStore::WriteUInt32(QStringLiteral("ModeState"), 2);
    EXPECT_EQ(SettingsStore::ReadUInt32(QStringLiteral("ModeState")), 2u);
    EXPECT_FALSE(SettingsStore::ReadUInt32(QStringLiteral("MutedBeforeRecording")).has_value());
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_FALSE(SettingsStore::Flush(std::chrono::milliseconds(200)));
    // The disk answers: the pipe gives an empty file and goes.
    {
        const int end = ::open(fifo.constData(), O_WRONLY);
        ASSERT_GE(end, 0);
        ::close(end);
    }
    ASSERT_TRUE(SettingsStore::Flush(std::chrono::seconds(5)));
    QFile file(SettingsStore::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("ModeState=2")) << text.constData();
    EXPECT_FALSE(text.contains("MutedBeforeRecording")) << text.constData();
}

TEST(DynamicLibraryTest, MissingLibraryAndSymbol) {
    DynamicLibrary missing;
    EXPECT_FALSE(missing.Load(QStringLiteral("/nonexistent/libnothing.so")));
    // Symbol may be called after a failed Load and answers null.
    EXPECT_EQ(missing.Symbol("anything"), nullptr);
    DynamicLibrary libc;
    ASSERT_TRUE(libc.Load(QStringLiteral("libc.so.6")));
    EXPECT_NE(libc.Symbol("strlen"), nullptr);
    EXPECT_EQ(libc.Symbol("RCobj_detectfaces"), nullptr);
    libc.Unload();
    // The same name was found before Unload, so null here means that the object has let go of its
    // handle, even though the process itself still uses libc.
    EXPECT_EQ(libc.Symbol("strlen"), nullptr);
}

TEST(KnownFoldersTest, DocumentsIsMadeAndTheProgramFolderIsTheExecutables) {
    TestHome home;
    EXPECT_EQ(DocumentsFolder(), home.Documents());
    // This check comes after the DocumentsFolder call because that call is what makes the folder.
    EXPECT_TRUE(QDir(home.Documents()).exists());
    const QString folder = ProgramFolder();
    // Callers append a file name straight to the folder, as the next check does, so the slash must
    // be there.
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    // The name is that of the test executable; renaming the build target breaks this check.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("platform_tests"))) << folder.toStdString();
}

TEST(DebugOutputTest, TextsReachTheSinkUnchanged) {
    QStringList lines;
    SetDebugSink([&](const QString& text) { lines << text; });
    OutputDebugString(QStringLiteral("\n PlayerThread CreateThread failed"));
    OutputDebugString(QStringLiteral("PBT_APMQUERYSUSPEND "));
    // The sink refers to the local `lines`, so it has to go before the test returns.
    SetDebugSink({});
    EXPECT_EQ(lines, (QStringList{"\n PlayerThread CreateThread failed", "PBT_APMQUERYSUSPEND "}));
}

// Without a sink the texts are Qt log messages of "kiroda", silent unless its debug level is switched on;
// each is kept as Qt's default pattern prints it on the terminal.
QStringList printed;
void KeepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (QLatin1String(context.category) == QLatin1String("kiroda")) printed << qFormatLogMessage(type, context, text);
}

TEST(DebugOutputTest, TerminalGetsTheTextsOnlyWhenSwitchedOn) {
    printed.clear();
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));  // Qt's default
    const QtMessageHandler previous = qInstallMessageHandler(KeepMessage);
    OutputDebugString(QStringLiteral("GetImageSize faill"));
    QLoggingCategory::setFilterRules(QStringLiteral("kiroda.debug=true"));
    OutputDebugString(QStringLiteral("\n PlayerThread CreateThread failed"));
    QLoggingCategory::setFilterRules(QString());
    OutputDebugString(QStringLiteral("QueryInterface: 0"));
    qInstallMessageHandler(previous);
    EXPECT_EQ(printed, QStringList{QStringLiteral("kiroda:   PlayerThread CreateThread failed")});
}

// Every name goes back to its own bytes; UTF-8 reads as it always did, and only bytes
// that are not UTF-8 show as replacement characters.
TEST(NativePathTest, NamesGoBackToTheirBytes) {
    // Each byte that fits no valid sequence shows as one U+FFFD: the cut \xc3 gives one, the
    // overlong C0 AF two, the encoded surrogate ED A0 80 three, and F4 90 80 80, beyond U+10FFFF,
    // four.
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"20070305-090407.wmv", QStringLiteral("20070305-090407.wmv")},
        {"caf\xc3\xa9 \xf0\x9f\x8e\xa5.wmv", QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x8e\xa5.wmv")},
        {"\xff\xfe bad.wmv", QStringLiteral("\uFFFD\uFFFD bad.wmv")},
        {"cut \xc3", QStringLiteral("cut \uFFFD")},
        {"\xed\xa0\x80 surrogate", QStringLiteral("\uFFFD\uFFFD\uFFFD surrogate")},
        {"\xc0\xaf overlong", QStringLiteral("\uFFFD\uFFFD overlong")},
        {"\xf4\x90\x80\x80 too far", QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD too far")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString path = PathFromNative(c.bytes);
        EXPECT_EQ(NativePath(path), c.bytes);
        EXPECT_EQ(DisplayName(path), c.shown);
    }
    // A character outside the first plane is a surrogate pair, not two escaped bytes.
    EXPECT_EQ(NativePath(QString::fromUtf8("\xf0\x90\x82\x80")), QByteArray("\xf0\x90\x82\x80"));  // U+10080
}

// The window keeps running its timers while it waits; End cuts the running wait short
// and leaves a later one alone. The bounds leave room for a loaded two-core machine.
TEST(InputDeferringWaitTest, TimersRunMeanwhileAndEndCutsOnlyTheRunningWait) {
    InputDeferringWait wait;
    QElapsedTimer clock;
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    clock.start();
    wait.Wait(400);
    EXPECT_GE(clock.elapsed(), 390);
    EXPECT_TRUE(fired);

    QTimer::singleShot(50, [&] { wait.End(); });
    clock.restart();
    wait.Wait(10000);
    EXPECT_LT(clock.elapsed(), 5000);

    wait.End();
    clock.restart();
    wait.Wait(300);
    EXPECT_GE(clock.elapsed(), 290);

    clock.restart();
    wait.Wait(0);
    EXPECT_LT(clock.elapsed(), 2000);
}

}  // namespace
}  // namespace kiroda::test
