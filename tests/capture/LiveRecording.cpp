/*
 * Runs live GStreamer test sources into an AsfWriter and snapshots the growing file. The
 * constructor builds, links and starts the graph; the destructor finishes the recording, so a copy
 * taken before then is of an unfinished file.
 */
#include "tests/capture/LiveRecording.h"

#include "tests/capture/VideoTestKit.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kiroda::test {

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open ends only this function, not the calling test.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

LiveRecording::LiveRecording(const QString& path, AsfWriter::Streams streams) {
    const char* description = streams == AsfWriter::Streams::Sound
                                  ? "audiotestsrc is-live=true ! capsfilter name=sound caps=audio/x-raw,rate=44100"
                                  : "audiotestsrc is-live=true ! capsfilter name=sound caps=audio/x-raw,rate=44100 "
                                    "videotestsrc is-live=true pattern=ball ! capsfilter name=picture "
                                    "caps=video/x-raw,width=320,height=240,framerate=15/1";
    graph = ElementRef::RefSink(gst_parse_launch(description, nullptr));
    EXPECT_EQ(AsfWriter::Add(graph.get(), path, streams, writer), S_OK);
    // Linking needs the writer's element already in the graph, and comes before data flows.
    Link("sound", "audio");
    if (streams == AsfWriter::Streams::SoundAndPicture) Link("picture", "video");
    gst_element_set_state(graph.get(), GST_STATE_PLAYING);
}

LiveRecording::~LiveRecording() {
    writer->Finish(std::chrono::seconds(5));
    // The graph stops only after Finish, which gets up to five seconds, and before MendFile.
    gst_element_set_state(graph.get(), GST_STATE_NULL);
    writer->MendFile();
}

double LiveRecording::Position() const {
    gint64 position = 0;
    // Nanoseconds to seconds; a failed query gives 0, so waits on a position simply go on.
    return gst_element_query_position(graph.get(), GST_FORMAT_TIME, &position) ? double(position) / GST_SECOND : 0;
}

void LiveRecording::Link(const char* source, const char* pad) {
    // The lookup returns a new reference, so it is adopted, not added to.
    const ElementRef element = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph.get()), source));
    EXPECT_TRUE(gst_element_link_pads(element.get(), "src", writer->Element(), pad));
}

double RecordAndCut(const QString& path, const QString& cut, AsfWriter::Streams streams, double seconds) {
    LiveRecording recording(path, streams);
    // For 3.0 seconds the limit is 13000 ms; a timeout is reported, but the copy is still made.
    EXPECT_TRUE(WaitUntil([&] { return recording.Position() >= seconds; }, int(seconds * 1000) + 10000));
    const double recorded = recording.Position();
    Write(cut, Contents(path));
    return recorded;
}

}  // namespace kiroda::test
