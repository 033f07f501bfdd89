#include "tests/library/Fixtures.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <gst/gst.h>

namespace kiroda::test {

void MakeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

namespace {

// The encoder stamps its output from 1000 hours on, which leaves a file without a
// picture for GStreamer; the program's recorder restamps from 0 the same way.
void RestampFromZero(GstElement* pipeline) {
    GstIterator* it = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), "avenc_wmv2");
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(g_value_get_object(&item)), "src");
        auto* first = new GstClockTime(GST_CLOCK_TIME_NONE);
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                auto& first = *static_cast<GstClockTime*>(data);
                GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
                if (first == GST_CLOCK_TIME_NONE) first = GST_BUFFER_PTS(buffer);
                GST_BUFFER_PTS(buffer) -= first;
                if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) -= std::min(first, GST_BUFFER_DTS(buffer));
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
                return GST_PAD_PROBE_OK;
            },
            first, [](gpointer data) { delete static_cast<GstClockTime*>(data); });
        gst_object_unref(pad);
        g_value_unset(&item);
    }
    gst_iterator_free(it);
}

}  // namespace

void MakeVideo(const QString& path) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    const QString description = QStringLiteral(
        "appsrc name=frames format=time caps=video/x-raw,format=BGRx,width=160,height=120,framerate=30/1 "
        "! videoconvert ! avenc_wmv2 ! queue ! asfmux name=m ! filesink location=\"%1\" "
        "audiotestsrc num-buffers=20 ! avenc_wmav2 ! queue ! m.")
                                    .arg(path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    RestampFromZero(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstElement* frames = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    for (int i = 0; i < 60; ++i) {
        const int bytes = 160 * 120 * 4;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_memset(buffer, 0, i < 27 ? 0x00 : 0xff, bytes);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, 30);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, 30);
        GstFlowReturn flow;
        g_signal_emit_by_name(frames, "push-buffer", buffer, &flow);
        gst_buffer_unref(buffer);
    }
    GstFlowReturn flow;
    g_signal_emit_by_name(frames, "end-of-stream", &flow);
    gst_object_unref(frames);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    ASSERT_TRUE(ended) << path.toStdString();
}

void MakePhoto(const QString& path, QSize size) {
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(path, "JPEG"));
}

ListTest::ListTest() : view(std::make_unique<QListView>()), list(std::make_unique<RecordingList>()) {
    SetMessageSink([this](const Message& m) { messages.push_back(m); });
    const QString base = home.Documents() + QStringLiteral("/Kiroda/");
    int i = 0;
    for (const char* name : {"AudioSolo/", "AudioConference/", "Video/", "TVideo/", "Photo/"}) {
        folders[size_t(i++)] = base + QLatin1String(name);
        QDir().mkpath(base + QLatin1String(name));
    }
    view->setViewMode(QListView::IconMode);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->resize(139, 279);
    view->show();
    list->SetFolders(folders);
    list->Attach(view.get());
}

ListTest::~ListTest() {
    list.reset();
    SetMessageSink({});
}

void ListTest::ReloadAndWait(RecordingMode mode) {
    list->ReloadRecordingList(mode);
    if (list->ItemCount() > 0) WaitForThumbnails();
}

// The list announces them from the event loop only, so connecting after the reload is in time.
void ListTest::WaitForThumbnails() {
    QEventLoop loop;
    QObject::connect(list.get(), &RecordingList::ThumbnailsFinished, &loop, [&] { loop.exit(0); });
    QTimer::singleShot(30000, &loop, [&] { loop.exit(1); });
    ASSERT_EQ(loop.exec(), 0) << "thumbnails did not all come in";
}

QStringList ListTest::ItemTexts() const {
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, 0).data().toString();
    return texts;
}

std::vector<int> ListTest::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QImage ListTest::ItemImage(int row) const {
    const QIcon icon = view->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(view->iconSize()).toImage();
}

int ListTest::ScrollValue() const { return view->verticalScrollBar()->value(); }

}  // namespace kiroda::test
