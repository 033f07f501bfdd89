// The helper library against the sound server, and the probe against helpers that
// answer oddly or lack the export.
#include "audio/MicArrayProbe.h"
#include "platform/DebugOutput.h"
#include "tests/audio/AudioRig.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

// The folder comes from the environment, and the slash ends it in the same form as the
// "/nonexistent/" used below.
QString ProgramDir() { return QString::fromLocal8Bit(qgetenv("KIRODA_PROGRAM_DIR")) + QStringLiteral("/"); }

class MicArrayProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Called only to bring the rig up before the first probe; the reference it returns is not
        // needed.
        AudioRig::Shared();
        SetDebugSink([this](const QString& t) { debug << t; });
    }
    void TearDown() override { SetDebugSink({}); }
    QStringList debug;
};

TEST_F(MicArrayProbeTest, ArrayIsAnInternalSourceWithTwoOrMoreChannels) {
    struct Case {
        int channels;
        const char* formFactor;
        bool present;
    };
    const Case cases[] = {
        {4, "internal", true}, {2, "internal", true}, {1, "internal", false},
        {4, "webcam", false},  {0, nullptr, false},  // only the rig's mono microphone and the speakers' stereo monitor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        const QString module =
            c.formFactor ? AudioRig::Shared().AddMicArray(c.channels, QString::fromLatin1(c.formFactor)) : QString();
        MicArrayProbe probe(ProgramDir());
        // Starts as the opposite of the expected answer, so a probe that leaves the variable alone
        // fails the test.
        bool present = !c.present;
        EXPECT_TRUE(probe.ProbeMicArray(present));
        EXPECT_EQ(present, c.present);
        // Unloaded before the next case, which would otherwise still find this array and report
        // it.
        AudioRig::Shared().UnloadModule(module);
    }
}

TEST_F(MicArrayProbeTest, NoServerMeansNoArray) {
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/native");
    MicArrayProbe probe(ProgramDir());
    bool present = true;
    // The return value says whether the helper could be asked, and the variable holds its answer.
    // A missing server is thus a successful probe with the answer no.
    EXPECT_TRUE(probe.ProbeMicArray(present));
    EXPECT_FALSE(present);
}

TEST_F(MicArrayProbeTest, HelpersThatAnswerOddly) {
    struct Case {
        const char* folder;
        bool loaded;
        bool present;
        QStringList debug;
    };
    // The answer 256 is 0x100, whose low byte is 0, so it counts as no array although the whole
    // number is not zero.
    const Case cases[] = {
        {FAKE_HELPER_256, true, false, {}},  // only the low byte counts
        {FAKE_HELPER_NO_EXPORT, false, false, {QStringLiteral("[MyTestDlg] GetProcAddress fail!. 127")}},
        {"/nonexistent/", false, false, {QStringLiteral("[MyTestDlg] LoadLibrary fail!.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The sink collects messages over the whole test, so each case starts with an empty list.
        debug.clear();
        MicArrayProbe probe(QString::fromLatin1(c.folder));
        bool present = false;
        EXPECT_EQ(probe.ProbeMicArray(present), c.loaded);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(debug, c.debug);
    }
    // Without the export the library stays loaded until the window goes.
    MicArrayProbe probe(QString::fromLatin1(FAKE_HELPER_NO_EXPORT));
    bool present = false;
    probe.ProbeMicArray(present);
    // The failed probe has found the library but not its export, so there is still something for
    // Unload to release.
    EXPECT_TRUE(probe.IsLoaded());
    probe.Unload();
    EXPECT_FALSE(probe.IsLoaded());
}

}  // namespace
}  // namespace kiroda::test
