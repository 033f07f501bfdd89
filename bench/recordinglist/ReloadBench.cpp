// Reload of a folder of recordings: the time until the list is shown, until every
// thumbnail is in, and the longest stall of the UI thread meanwhile.
// Usage: bench_recordinglist FOLDER/ WARM_RUNS   (the cache is $XDG_CACHE_HOME's)
//        bench_recordinglist reference FOLDER/ OUT/
// The reference makes the same thumbnails by hand with as many threads as the list's
// workers, each keeping one graph for all its files as they do: read and decode the
// picture only (the sound left encoded), the frame a second in, scaled to 128 pixels
// and written as PNG; prints the time it took.
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QListView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "library/RecordingList.h"
#include "media/GraphUtils.h"
#include "media/GstRef.h"

namespace {

using kiroda::RecordingList;
using kiroda::RecordingMode;

// Longest gap between ticks of a fast timer: how long the UI thread was busy at a stretch.
class StallMeter {
public:
    // A tick is due every millisecond, so gaps of about 1 ms are normal and longer ones mean the
    // event loop was held up. The timer lives on the thread that builds the meter, which must be
    // the UI thread for the figure to mean anything.
    StallMeter() {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
    }
    // Clears the previous measurement, so one meter serves every reload. The clock restarts
    // together with the zeroed last, since Tick measures the first gap from there.
    void Start() {
        worst = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    // The extra Tick counts the gap still open: a stretch of work that lasts until this call has
    // had no timer turn to record it.
    qint64 Stop() {
        Tick();
        timer.stop();
        return worst;
    }

private:
    // With turns at 3, 4 and 60 ms the gaps are 3, 1 and 56, so worst ends at 56.
    void Tick() {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
};

struct Run {
    // Both times run from the same start, so allMs includes shownMs.
    double shownMs, allMs;
    qint64 stallMs;
};

// Blocks until the list reports its thumbnails finished. The connection is made before the reload
// starts, and the signal has to arrive while the loop runs, because a quit before exec has no
// effect. The loop also gives the meter's timer its turns.
Run Reload(RecordingList& list, StallMeter& meter) {
    QEventLoop loop;
    QObject::connect(&list, &RecordingList::ThumbnailsFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    meter.Start();
    clock.start();
    list.ReloadRecordingList(RecordingMode::Video);
    const double shown = clock.nsecsElapsed() / 1e6;
    loop.exec();
    return {shown, clock.nsecsElapsed() / 1e6, meter.Stop()};
}

// Every file's picture into the converter (decodebin makes its outputs anew per file).
void LinkPicture(GstElement*, GstPad* pad, gpointer convert) {
    // The structure points into these caps, so they must stay alive until its name has been
    // compared.
    const kiroda::CapsRef caps(gst_pad_query_caps(pad, nullptr));
    const GstStructure* s = caps && !gst_caps_is_empty(caps.get()) ? gst_caps_get_structure(caps.get(), 0) : nullptr;
    const kiroda::PadRef input =
        kiroda::PadRef::Adopt(gst_element_get_static_pad(static_cast<GstElement*>(convert), "sink"));
    // The encoded sound pad fails the name test and stays unlinked. A second video stream finds
    // the converter's input taken and is ignored.
    if (s && g_str_has_prefix(gst_structure_get_name(s), "video/") && !gst_pad_is_linked(input.get()))
        gst_pad_link(pad, input.get());
}

// Waits for the graph to settle after going to PAUSED and again after the seek, as each ends in
// its own ASYNC_DONE. An error or five seconds of silence gives false; other messages are
// discarded on the way.
bool AwaitPreroll(GstElement* graph) {
    const kiroda::BusRef bus = kiroda::BusRef::Adopt(gst_element_get_bus(graph));
    const kiroda::MessageRef message(gst_bus_timed_pop_filtered(
        bus.get(), 5 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
    return message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ASYNC_DONE;
}

// One file through a kept graph: its frame a second in, as a 128-pixel PNG.
bool Thumbnail(GstElement* graph, GstElement* source, GstElement* sink, const QString& file, const QString& out) {
    // The source accepts a new location only while stopped. This also resets a graph that an
    // earlier file left half way through a failed return.
    gst_element_set_state(graph, GST_STATE_NULL);
    g_object_set(source, "location", file.toLocal8Bit().constData(), nullptr);
    if (gst_element_set_state(graph, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !AwaitPreroll(graph))
        return false;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // The flush throws away the first preroll, so the next one is the wanted frame. ACCURATE
    // decodes on from the keyframe to the one second mark instead of stopping at the keyframe.
    if (!gst_element_seek_simple(graph, GST_FORMAT_TIME, flags, GST_SECOND) || !AwaitPreroll(graph)) return false;
    // No waiting is needed, since the preroll is already in the sink once ASYNC_DONE has come.
    const kiroda::SampleRef sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0));
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!sample || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ))
        return false;
    // The image borrows the mapped plane without copying it, so scaling and saving must finish
    // before the unmap. The stride is passed because rows may be padded.
    const QImage picture(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                         GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // Fits the picture inside the square: 320 x 240 becomes 128 x 96.
    const bool written = picture.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(out, "png");
    gst_video_frame_unmap(&frame);
    gst_element_set_state(graph, GST_STATE_NULL);
    return written;
}

int Reference(const QString& folder, const QString& out) {
    kiroda::EnsureMediaFramework();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.wmv")}, QDir::Files);
    // An unknown processor count is reported as 0 and becomes 1; 16 becomes 4.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::atomic<int> next{0}, made{0};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // There is no link after the decoder because its pads appear only once a file is being
            // read; LinkPicture joins them then. Listing audio/x-wma in the caps makes decoding
            // stop at the encoded sound.
            const kiroda::ElementRef graph = kiroda::ElementRef::RefSink(
                gst_parse_launch("filesrc name=source ! decodebin name=decoder caps=\"video/x-raw;audio/x-wma\" "
                                 "videoconvert name=convert ! video/x-raw,format=BGRx ! appsink name=sink sync=false "
                                 "max-buffers=1",
                                 nullptr));
            const kiroda::ElementRef source =
                kiroda::ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph.get()), "source"));
            const kiroda::ElementRef sink =
                kiroda::ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph.get()), "sink"));
            const kiroda::ElementRef decoder =
                kiroda::ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph.get()), "decoder"));
            const kiroda::ElementRef convert =
                kiroda::ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph.get()), "convert"));
            g_signal_connect(decoder.get(), "pad-added", G_CALLBACK(LinkPicture), convert.get());
            // The atomic counter hands each index to one worker. With 5 files and 4 workers it
            // ends at 9, as every worker draws one index past the end before it stops.
            for (int i = next++; i < files.size(); i = next++)
                if (Thumbnail(graph.get(), source.get(), sink.get(), QDir(folder).filePath(files[i]),
                              QDir(out).filePath(files[i] + QStringLiteral(".png"))))
                    ++made;
        });
    for (std::thread& worker : workers) worker.join();
    // The time includes building the graphs, but not the framework's initialisation, which came
    // before the clock.
    std::printf("reference-ms %lld\nreference-made %d\nreference-threads %u\n", static_cast<long long>(clock.elapsed()),
                made.load(), threads);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "reference")
        return Reference(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc < 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int warmRuns = std::atoi(argv[2]);

    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(139, 279);
    view.show();
    RecordingList list;
    std::array<QString, kiroda::RecordingModeCount> folders;
    // Every mode gets the same folder, though only Video is reloaded.
    folders.fill(folder);
    list.SetFolders(folders);
    list.Attach(&view);
    list.SetThumbnailLayout(QSize(87, 65), 90);
    StallMeter meter;

    // This run is cold only if the cache folder was empty beforehand; nothing here clears it.
    const Run cold = Reload(list, meter);
    std::printf("items %d\n", list.ItemCount());
    std::printf("cold-shown-ms %.1f\ncold-all-ms %.1f\ncold-stall-ms %lld\n", cold.shownMs, cold.allMs,
                static_cast<long long>(cold.stallMs));
    std::vector<double> warm;
    qint64 warmStall = 0;
    for (int i = 0; i < warmRuns; ++i) {
        const Run run = Reload(list, meter);
        warm.push_back(run.allMs);
        // The stall kept is the worst of the warm runs, while their time is reported as a median.
        warmStall = std::max(warmStall, run.stallMs);
    }
    std::sort(warm.begin(), warm.end());
    // An even count takes the upper middle value: of 4 runs, the third fastest.
    std::printf("warm-median-ms %.1f\nwarm-stall-ms %lld\n", warm[warm.size() / 2], static_cast<long long>(warmStall));
    return 0;
}
