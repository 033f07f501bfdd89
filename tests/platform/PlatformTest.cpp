// The platform layer: single instance, settings, libraries, folders, debug output.
#include "platform/DebugOutput.h"
#include "platform/DynamicLibrary.h"
#include "platform/KnownFolders.h"
#include "platform/NativePath.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
        EXPECT_TRUE(dir.isEmpty() ? path.startsWith(QDir::tempPath()) : path.startsWith(runtime.path()))
            << path.toStdString();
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

TEST(SettingsStoreTest, ValuesThatAreNotUnsigned32BitReadAsNothing) {
    TestHome home;
    EXPECT_FALSE(SettingsStore::ReadUInt32(QStringLiteral("ModeState")).has_value());
    ASSERT_TRUE(SettingsStore::WriteUInt32(QStringLiteral("ModeState"), 4294967295u));
    EXPECT_EQ(SettingsStore::ReadUInt32(QStringLiteral("ModeState")), 4294967295u);
    EXPECT_TRUE(SettingsStore::FilePath().startsWith(home.ConfigHome() + QStringLiteral("/Borvane/")));
}

TEST(SettingsStoreTest, UnwritableConfigFails) {
    TestHome home;
    // A plain file where the folder must go.
    QFile blocker(home.ConfigHome() + QStringLiteral("/Borvane"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(SettingsStore::WriteUInt32(QStringLiteral("ModeState"), 1));
}

TEST(DynamicLibraryTest, MissingLibraryAndSymbol) {
    DynamicLibrary missing;
    EXPECT_FALSE(missing.Load(QStringLiteral("/nonexistent/libnothing.so")));
    EXPECT_EQ(missing.Symbol("anything"), nullptr);
    DynamicLibrary libc;
    ASSERT_TRUE(libc.Load(QStringLiteral("libc.so.6")));
    EXPECT_NE(libc.Symbol("strlen"), nullptr);
    EXPECT_EQ(libc.Symbol("RCobj_detectfaces"), nullptr);
    libc.Unload();
    EXPECT_EQ(libc.Symbol("strlen"), nullptr);
}

TEST(KnownFoldersTest, DocumentsIsMadeAndTheProgramFolderIsTheExecutables) {
    TestHome home;
    EXPECT_EQ(DocumentsFolder(), home.Documents());
    EXPECT_TRUE(QDir(home.Documents()).exists());
    const QString folder = ProgramFolder();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("platform_tests"))) << folder.toStdString();
}

TEST(DebugOutputTest, TextsReachTheSinkUnchanged) {
    QStringList lines;
    SetDebugSink([&](const QString& text) { lines << text; });
    OutputDebugString(QStringLiteral("\n PlayerThread CreateThread failed"));
    OutputDebugString(QStringLiteral("PBT_APMQUERYSUSPEND "));
    SetDebugSink({});
    EXPECT_EQ(lines, (QStringList{"\n PlayerThread CreateThread failed", "PBT_APMQUERYSUSPEND "}));
}

// Every name goes back to its own bytes; UTF-8 reads as it always did, and only bytes
// that are not UTF-8 show as replacement characters.
TEST(NativePathTest, NamesGoBackToTheirBytes) {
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

}  // namespace
}  // namespace kiroda::test
