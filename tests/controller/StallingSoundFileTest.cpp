// The dialog with the real sound player on a file that never opens: the player's own
// events bring the failure to the dialog, which tells the user and goes back to what
// it was doing before.
#include "audio/AudioPlayer.h"
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "skin/CHoverButton.h"
#include "tests/controller/Fakes.h"
#include "tests/support/SoundServer.h"
#include "tests/support/StallingFile.h"
#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

using A = ActivityState;

// Two seconds of silence as 16-bit mono PCM in a RIFF WAVE file, something to be
// playing before.
bool MakeSilentWave(const QString& path) {
    constexpr quint32 rate = 44100, bytes = rate * 2 * 2;
    QByteArray header;
    const auto add = [&header](auto value) {
        char little[sizeof value];
        qToLittleEndian(value, little);
        header.append(little, sizeof little);
    };
    const auto add32 = [&add](quint32 v) { add(v); };
    const auto add16 = [&add](quint16 v) { add(v); };
    header.append("RIFF");
    add32(36 + bytes);
    header.append("WAVEfmt ");
    add32(16);
    add16(1);  // PCM
    add16(1);  // channels
    add32(rate);
    add32(rate * 2);  // bytes a second
    add16(2);         // bytes a frame
    add16(16);        // bits a sample
    header.append("data");
    add32(bytes);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() &&
           file.write(QByteArray(bytes, '\0')) == bytes;
}

class StallingSoundFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SoundServer::Shared().Start()); }
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
    }
    void TearDown() override {
        dialog.reset();
        SetMessageSink({});
    }

    TestHome home;
    QTemporaryDir files;
    Rig rig;
    AudioPlayer player;
    std::unique_ptr<MainDlg> dialog;
    QStringList messages;
};

TEST_F(StallingSoundFileTest, IsReportedAfterTheBoundAndTheStateComesBack) {
    const QString wave = files.filePath(QStringLiteral("silence.wav"));
    const QString stalled = files.filePath(QStringLiteral("stalled.wma"));
    ASSERT_TRUE(MakeSilentWave(wave));
    ASSERT_TRUE(MakeStallingFile(stalled));
    rig.list.items = {wave, stalled};
    const std::chrono::milliseconds bound = AudioPlayer::PrerollBound;

    for (const A before : {A::Idle, A::Playing}) {
        SCOPED_TRACE(int(before));
        messages.clear();
        WriteModeState(RecordingMode::Solo);
        MainDlgParts parts = rig.Parts();
        dialog = std::make_unique<MainDlg>(
            MainDlgParts{parts.recordingList, parts.audioRecorder, player, parts.videoRecorder, parts.photoPreview,
                         parts.videoPlayer, parts.mixer, parts.faceTracker, parts.micArray, parts.devicePropertyGraph},
            MainDlgOptions{0, QString()});
        dialog->OnInitDialog();
        if (before == A::Playing) {
            rig.list.selected = 0;
            dialog->OnPlay();
            ASSERT_EQ(dialog->Activity(), A::Playing);
        }

        rig.list.selected = 1;
        QElapsedTimer clock;
        clock.start();
        dialog->OnPlay();
        EXPECT_EQ(dialog->Activity(), A::Playing);
        // A coarse timer may fire up to 5 % early; a loaded machine lets it fire late.
        while (messages.isEmpty() && clock.elapsed() < bound.count() + 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GE(clock.elapsed(), bound.count() * 94 / 100);
        EXPECT_EQ(messages, QStringList{QStringLiteral("Audio Player Fail!!")});
        EXPECT_EQ(dialog->Activity(), before);
        EXPECT_EQ(dialog->Button(IDC_PLAY)->IsLatched(), before == A::Playing);
        EXPECT_FALSE(player.HasGraph());
        dialog.reset();
    }
}

}  // namespace
}  // namespace kiroda::test
