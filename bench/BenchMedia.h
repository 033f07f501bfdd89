#pragma once

// What the media benchmarks share: the reference graphs, built from the same elements
// with the same settings as the program's (the recorder's source, queue, encoder,
// muxer and file), and the moment a recording's first data reaches its file.
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>

#include "bench/BenchLoop.h"
#include "media/GraphUtils.h"
#include "media/GstRef.h"

namespace kiroda::bench {

// The sound branch of a recording as the program builds it: the sound server's source
// with the recorder's 40 ms pieces and no clock slaving, the writer's format, its
// leaky 3 s queue and its encoder.
inline QString SoundRecordingBranch(const QString& device) {
    return QStringLiteral(
               "pulsesrc device=%1 latency-time=40000 slave-method=none ! audioconvert ! audioresample "
               "! audio/x-raw,format=F32LE,layout=interleaved,channels=2,rate=44100 "
               "! queue leaky=downstream max-size-buffers=0 max-size-bytes=0 max-size-time=3000000000 "
               "! avenc_wmav2 bitrate=64000")
        .arg(device);
}

// The writer's muxer and its file, written packet by packet as the program's is.
inline QString RecordingFile(const QString& path) {
    return QStringLiteral("asfmux name=mux ! filesink name=file buffer-mode=unbuffered location=\"%1\"").arg(path);
}

// A graph from a description, on the system clock as the program's recording graphs.
inline ElementRef MakeReferenceGraph(const QString& description) {
    EnsureMediaFramework();
    ElementRef graph = ElementRef::RefSink(gst_parse_launch(description.toUtf8().constData(), nullptr));
    if (graph && GST_IS_PIPELINE(graph.get())) {
        const ClockRef clock = ClockRef::Adopt(gst_system_clock_obtain());
        gst_pipeline_use_clock(GST_PIPELINE(graph.get()), clock.get());
    }
    return graph;
}

// Ends a recording graph as the program does: EOS, wait for it (bounded), then NULL.
inline void EndRecording(GstElement* graph) {
    gst_element_send_event(graph, gst_event_new_eos());
    const BusRef bus = BusRef::Adopt(gst_element_get_bus(graph));
    const MessageRef end(
        gst_bus_timed_pop_filtered(bus.get(), 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(graph, GST_STATE_NULL);
}

// Runs the UI until the file has its first data, at most boundMs: the process's CPU
// seconds by then (what starting the graph took, the process's own start included),
// or -1.
inline double AwaitFileData(const QString& path, int boundMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < boundMs) {
        if (QFileInfo(path).size() > 0) return CpuSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return -1;
}

// The element of that name anywhere inside graph, or null.
inline ElementRef FindInside(GstElement* graph, const char* name) {
    return graph && GST_IS_BIN(graph) ? ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph), name)) : ElementRef();
}

}  // namespace kiroda::bench
