// What a killed program, a power loss or a full disk leaves of a recording, and the
// mending that makes it whole: real files from the writer, checked by ffmpeg and by
// seeking in them with GStreamer.
#include <gtest/gtest.h>

#include <QFile>

#include "media/AsfFile.h"
#include "media/AsfWriter.h"
#include "tests/capture/LiveRecording.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/TestHome.h"

namespace kiroda {
namespace {

using State = AsfFile::State;
using Mended = AsfFile::Mended;
using Streams = AsfWriter::Streams;
using test::Contents;
using test::RecordAndCut;
using test::Write;

// Pauses a player on the file, seeks to the middle and says where it got to; -1 when
// it has no length or does not seek.
double SeekToMiddle(const QString& path) {
    const ElementRef playbin = ElementRef::RefSink(gst_element_factory_make("playbin", nullptr));
    GstElement* player = playbin.get();
    const CharsRef uri(gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr));
    g_object_set(player, "uri", uri.get(), "audio-sink", gst_element_factory_make("fakesink", nullptr), "video-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    double reached = -1;
    gint64 length = 0;
    gst_element_set_state(player, GST_STATE_PAUSED);
    if (gst_element_get_state(player, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS &&
        gst_element_query_duration(player, GST_FORMAT_TIME, &length) && length > 0 &&
        gst_element_seek_simple(player, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                length / 2) &&
        gst_element_get_state(player, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS) {
        gint64 position = 0;
        if (gst_element_query_position(player, GST_FORMAT_TIME, &position)) reached = double(position) / length;
    }
    gst_element_set_state(player, GST_STATE_NULL);
    return reached;
}

class AsfFileTest : public ::testing::Test {
protected:
    void SetUp() override { gst_init(nullptr, nullptr); }
    test::TestHome home;
    QString folder = home.Path() + QStringLiteral("/");
};

// A cut recording gets its length back, losing at most about the last second, and
// plays and seeks; the finished recording beside it is left as it is.
TEST_F(AsfFileTest, ACutRecordingIsMendedToItsTrueLength) {
    const struct {
        const char* name;
        Streams streams;
        size_t streamCount;
    } cases[] = {{"sound.wma", Streams::Sound, 1}, {"video.wmv", Streams::SoundAndPicture, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QString::fromLatin1(c.name);
        const QString cut = folder + QStringLiteral("cut-") + QString::fromLatin1(c.name);
        const double recorded = RecordAndCut(path, cut, c.streams, 4.0);
        EXPECT_EQ(AsfFile::Inspect(path), State::Finished);
        ASSERT_EQ(AsfFile::Inspect(cut), State::Unfinished);

        const QByteArray finished = Contents(path);
        EXPECT_EQ(AsfFile::Mend(path), Mended::Kept);
        EXPECT_EQ(Contents(path), finished);

        EXPECT_EQ(AsfFile::Mend(cut), Mended::Kept);
        EXPECT_EQ(AsfFile::Inspect(cut), State::Finished);
        const test::FileInfo info = test::Probe(cut);
        ASSERT_TRUE(info.probed);
        EXPECT_EQ(info.streams.size(), c.streamCount);
        EXPECT_GT(info.duration, recorded - 1.0);
        EXPECT_LT(info.duration, recorded + 0.2);
        for (const test::StreamInfo& stream : info.streams) EXPECT_NEAR(stream.end, info.duration, 0.2);
        EXPECT_EQ(info.decodeErrors, QString());
        EXPECT_NEAR(SeekToMiddle(cut), 0.5, 0.1);

        // Mending twice changes nothing.
        const QByteArray mended = Contents(cut);
        EXPECT_EQ(AsfFile::Mend(cut), Mended::Kept);
        EXPECT_EQ(Contents(cut), mended);
    }
}

// What else may lie in a recordings folder: only a header, nothing, something else.
TEST_F(AsfFileTest, FilesWithNothingToPlayAreRemovedAndOthersLeftAlone) {
    const QString path = folder + QStringLiteral("whole.wma");
    const QString cut = folder + QStringLiteral("cut.wma");
    RecordAndCut(path, cut, Streams::Sound, 3.0);
    const QByteArray cutBytes = Contents(cut);
    const qsizetype headerSize = qsizetype(uint8_t(cutBytes[16])) | qsizetype(uint8_t(cutBytes[17])) << 8;
    const struct {
        const char* name;
        QByteArray bytes;
        State state;
        Mended mended;
    } cases[] = {
        {"header and part of a packet.wma", cutBytes.left(headerSize + 50 + 4000), State::Unwritten,
         Mended::RemovedUnwritten},
        {"empty.wmv", QByteArray(), State::Empty, Mended::RemovedEmpty},
        {"text.wmv", QByteArray("not a recording\n").repeated(400), State::NotAsf, Mended::Kept},
        {"half a header.wma", cutBytes.left(headerSize / 2), State::NotAsf, Mended::Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder + QString::fromUtf8(c.name);
        Write(file, c.bytes);
        EXPECT_EQ(AsfFile::Inspect(file), c.state);
        EXPECT_EQ(AsfFile::Mend(file), c.mended);
        EXPECT_EQ(QFile::exists(file), c.mended == Mended::Kept);
        if (c.mended == Mended::Kept) {
            EXPECT_EQ(Contents(file), c.bytes);
        }
    }
}

}  // namespace
}  // namespace kiroda
