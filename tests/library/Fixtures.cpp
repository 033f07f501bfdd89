/*
 * Writes the sample recordings the library tests work on, and sets up the list they are shown in.
 * MakeVideo runs a whole GStreamer pipeline to its end before it returns, so the file is complete
 * by then. ListTest creates the mode folders and attaches a RecordingList to a small visible view,
 * with shown messages collected in a vector. Tests fill a folder, reload the list and then read
 * the result back through the view's model.
 */
#include "tests/library/Fixtures.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include "media/GstRef.h"

namespace kiroda::test {

// A failed ASSERT leaves only this helper, so the calling test carries on with the failure
// recorded. An existing file is emptied first.
void MakeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

namespace {

// The encoder stamps its output from 1000 hours on, which leaves a file without a
// picture for GStreamer; the program's recorder restamps from 0 the same way.
void RestampFromZero(GstElement* encoder) {
    const PadRef pad = PadRef::Adopt(gst_element_get_static_pad(encoder, "src"));
    // Lives on the heap because the probe runs long after this function has returned; the pad
    // frees it through the last callback when the probe goes.
    auto* first = new GstClockTime(GST_CLOCK_TIME_NONE);
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto& first = *static_cast<GstClockTime*>(data);
            // This may return a copy, which is why the buffer is stored back into info below.
            GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
            if (first == GST_CLOCK_TIME_NONE) first = GST_BUFFER_PTS(buffer);
            GST_BUFFER_PTS(buffer) -= first;
            // A decoding time can lie before the first presentation time. The times are unsigned,
            // so taking off more than the value would wrap round to a huge one; with first 100 and
            // a DTS of 90 the result is 0.
            if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) -= std::min(first, GST_BUFFER_DTS(buffer));
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
            return GST_PAD_PROBE_OK;
        },
        first, [](gpointer data) { delete static_cast<GstClockTime*>(data); });
}

}  // namespace

void MakeVideo(const QString& path) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // The muxer finishes only when both its inputs have ended: the sound stops after 20 buffers,
    // the picture at the end-of-stream sent below. The queues let the two branches run in threads
    // of their own, so neither blocks the other at the muxer.
    const QString description =
        QStringLiteral(
            "appsrc name=frames format=time caps=video/x-raw,format=BGRx,width=160,height=120,framerate=30/1 "
            "! videoconvert ! avenc_wmv2 name=encoder ! queue ! asfmux name=m ! filesink location=\"%1\" "
            "audiotestsrc num-buffers=20 ! avenc_wmav2 ! queue ! m.")
            .arg(path);
    ErrorRef error;
    const ElementRef pipeline = ElementRef::RefSink(gst_parse_launch(description.toUtf8().constData(), OutRef(error)));
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    // Must come before PLAYING, or the first buffers could pass without being restamped.
    RestampFromZero(ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(pipeline.get()), "encoder")).get());
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const ElementRef frames = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(pipeline.get()), "frames"));
    for (int i = 0; i < 60; ++i) {
        const int bytes = 160 * 120 * 4;
        const BufferRef buffer(gst_buffer_new_allocate(nullptr, bytes, nullptr));
        // Frames 0 to 26 are black and the change comes at 27 / 30 = 0.9 s. Filling all four bytes
        // alike gives pure black or white in BGRx.
        gst_buffer_memset(buffer.get(), 0, i < 27 ? 0x00 : 0xff, bytes);
        // Computed from i each time, so the rounding of a thirtieth of a second does not add up
        // over the frames.
        GST_BUFFER_PTS(buffer.get()) = gst_util_uint64_scale(i, GST_SECOND, 30);
        GST_BUFFER_DURATION(buffer.get()) = gst_util_uint64_scale(1, GST_SECOND, 30);
        GstFlowReturn flow;
        g_signal_emit_by_name(frames.get(), "push-buffer", buffer.get(), &flow);
    }
    GstFlowReturn flow;
    g_signal_emit_by_name(frames.get(), "end-of-stream", &flow);
    const BusRef bus = BusRef::Adopt(gst_element_get_bus(pipeline.get()));
    // Waits for the file to be finished, at most 20 seconds; a timeout gives a null message and
    // counts as a failure, like an error.
    const MessageRef message(
        gst_bus_timed_pop_filtered(bus.get(), 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool ended = message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS;
    // Comes before the ASSERT, which may return: a pipeline has to be in the NULL state before its
    // last reference goes.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    ASSERT_TRUE(ended) << path.toStdString();
}

void MakePhoto(const QString& path, QSize size) {
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(path, "JPEG"));
}

ListTest::ListTest() : view(std::make_unique<QListView>()), list(std::make_unique<RecordingList>()) {
    // The sink holds this, so the destructor has to take it out before messages is gone.
    SetMessageSink([this](const Message& m) { messages.push_back(m); });
    const QString base = home.Documents() + QStringLiteral("/Kiroda/");
    int i = 0;
    // The order matters: Folder() uses the mode's value as the index into this array.
    for (const char* name : {"AudioSolo/", "AudioConference/", "Video/", "TVideo/", "Photo/"}) {
        folders[size_t(i++)] = base + QLatin1String(name);
        QDir().mkpath(base + QLatin1String(name));
    }
    view->setViewMode(QListView::IconMode);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The scrolling tests depend on this size: the height decides how far the bar can move.
    view->resize(139, 279);
    view->show();
    list->SetFolders(folders);
    list->Attach(view.get());
}

ListTest::~ListTest() {
    // The list goes first, while the view it is attached to and the message sink are still there.
    list.reset();
    SetMessageSink({});
}

void ListTest::ReloadAndWait(RecordingMode mode) {
    list->ReloadRecordingList(mode);
    if (list->ItemCount() > 0) WaitForThumbnails();
}

// The list announces them from the event loop only, so connecting after the reload is in time.
void ListTest::WaitForThumbnails() {
    // Leaves with 0 when the thumbnails are in and with 1 after 30 seconds. The loop is also the
    // context of both callbacks, so neither can run once it is gone.
    QEventLoop loop;
    QObject::connect(list.get(), &RecordingList::ThumbnailsFinished, &loop, [&] { loop.exit(0); });
    QTimer::singleShot(30000, &loop, [&] { loop.exit(1); });
    ASSERT_EQ(loop.exec(), 0) << "thumbnails did not all come in";
}

QStringList ListTest::ItemTexts() const {
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row) texts << view->model()->index(row, 0).data().toString();
    return texts;
}

std::vector<int> ListTest::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    // The selection model gives the indexes in no promised order, so they are sorted for
    // comparison.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QImage ListTest::ItemImage(int row) const {
    const QIcon icon = view->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(view->iconSize()).toImage();
}

int ListTest::ScrollValue() const { return view->verticalScrollBar()->value(); }

}  // namespace kiroda::test
