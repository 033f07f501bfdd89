#pragma once

#include "media/GstRef.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kiroda {

// The ".wma" file writer of a recording graph: a bin that converts what it gets to
// 44.1 kHz stereo, encodes WMA v2 at 64 kbit/s, muxes ASF and writes the file. The
// muxer writes the header's duration and index only at end of stream, so a recording
// is finished by EOS and WaitClosed before the graph goes to NULL.
class WmaWriter {
public:
    // Null when an element is missing.
    static std::unique_ptr<WmaWriter> Create(const QString& fileName);
    ~WmaWriter();
    WmaWriter(const WmaWriter&) = delete;
    WmaWriter& operator=(const WmaWriter&) = delete;

    GstElement* Element() const { return bin.get(); }
    // Ends the file from the writer's own input, for when the source cannot send EOS
    // any more (it failed or is gone).
    void SendEos();
    // True once the first sound has been encoded.
    bool WaitStarted(std::chrono::milliseconds bound);
    // True once end of stream has reached the file, that is the header is complete.
    bool WaitClosed(std::chrono::milliseconds bound);

private:
    WmaWriter() = default;
    static GstPadProbeReturn OnEncoded(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn OnFileEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);

    ElementRef bin;
    GstClockTime firstTime = GST_CLOCK_TIME_NONE;  // streaming thread only
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool closed = false;
};

}  // namespace kiroda
