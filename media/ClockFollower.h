#pragma once

#include "media/GstRef.h"

#include <gst/gst.h>

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kiroda {

// Keeps the sound of a recording on the pipeline clock, which the picture follows too.
// A sound device keeps its own time: it runs a little fast or slow, hands over at once
// what it buffered before the recording began, or delivers in lumps. The file must
// still hold as much sound as the clock ran, without gaps or repeats. So each piece is
// timed by the clock when it arrives; the sound is stretched or squeezed by at most a
// percent to stay on the clock; what arrives ahead of it (sound from before the
// recording, a burst that outruns it) is left out, and what the device lost is filled
// with silence so that everything after it stays in step with the picture. A device
// that gives nothing at all (a sound server that hangs) would stop the file's sound, and
// the muxer with it the picture: silence then goes on with the clock until sound comes.
//
// Works on 32-bit float interleaved sound, from the streaming thread and a thread of
// its own.
class ClockFollower {
public:
    ClockFollower(int rate, int channels);
    ~ClockFollower();
    ClockFollower(const ClockFollower&) = delete;
    ClockFollower& operator=(const ClockFollower&) = delete;

    // Follows the sound leaving pad, handing the followed sound to the pad's peer in its
    // place, and from now on the silence of a stall too, until Stop.
    void Attach(GstPad* pad);
    // Hands on no more silence; before the stream ends.
    void Stop();

    // One piece of `frames` frames that arrived when the clock's running time was
    // `arrival` (the device's latency already taken off). Fills out with the sound the
    // file gets for it, possibly none, and returns the running time that sound starts at.
    GstClockTime Follow(GstClockTime arrival, const float* piece, size_t frames, std::vector<float>& out);
    // At the clock's running time `now` (latency taken off, as for arrivals): when the
    // sound followed so far ends more than StallLimit before it, fills out with silence
    // up to BehindLimit before it and returns the running time that starts at; out stays
    // empty otherwise, and before the first sound.
    GstClockTime FillStall(GstClockTime now, std::vector<float>& out);

    // The running time the sound followed so far ends at.
    GstClockTime End() const;
    // Whether the sound the last Follow handed on does not simply follow on from what
    // came before: the first of a recording, or after sound left out or silence filled in.
    bool Jumped() const { return jumped; }

    // How far sound may run ahead of the clock before it is left out (a device that
    // delivers in lumps is up to a piece ahead now and then), and behind it (at its
    // freshest) before silence fills the difference.
    static constexpr GstClockTimeDiff AheadLimit = 80 * GST_MSECOND;
    static constexpr GstClockTimeDiff BehindLimit = 150 * GST_MSECOND;
    // How long the device may give nothing before silence goes on in its place: longer
    // than any lump a working device keeps back.
    static constexpr GstClockTimeDiff StallLimit = 500 * GST_MSECOND;
    // The largest stretch or squeeze.
    static constexpr double MaxAdjustment = 0.01;

private:
    static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void FillStalls();
    GstFlowReturn Hand(GstClockTime start, const std::vector<float>& sound);
    void Hold(GstClockTime arrival, const float* piece, size_t frames);
    void Begin(std::vector<float>& out);
    GstClockTimeDiff Lead(GstClockTime arrival, size_t frames) const;
    void Shift(GstClockTimeDiff by);
    double Ratio(GstClockTimeDiff lead, size_t frames);
    void Resample(const float* piece, size_t frames, double ratio, std::vector<float>& out);

    const int rate;
    const int channels;
    GstClockTime latency = GST_CLOCK_TIME_NONE;  // the device's, asked for at the first piece

    // The first lump of sound, until it is known where it ends.
    std::vector<float> held;
    GstClockTime heldUntil = 0;  // when its last piece arrived
    bool started = false;
    GstClockTime origin = 0;  // the running time of the first frame followed
    uint64_t written = 0;     // frames handed on
    bool jumped = false;

    // How far each recent piece ran ahead of the clock (negative: behind), by arrival;
    // the most ahead of them is the sound at its freshest, however lumpy the delivery.
    struct Sample {
        GstClockTime arrival;
        GstClockTimeDiff lead;
    };
    std::deque<Sample> recent;  // leads falling from front to back
    double integral = 0;        // of the freshest lead over time, in seconds²

    // The resampler: the last frame of the previous piece and where the next output
    // frame falls, in frames from the start of the next piece (-1 is that last frame).
    std::vector<float> previous;
    double position = -1;
    std::vector<float> scratch;  // the probe's output

    // Where the followed sound goes, and whose running time it follows.
    PadRef peer;
    ElementRef element;
    // Guards everything above against the stall thread, and keeps the sound of both in order.
    std::mutex mutex;
    std::condition_variable wake;
    // Atomic as well: the thread checker does not see the lock taken again after a
    // timed wait, and would report the stop as a race.
    std::atomic<bool> stopping = false;
    std::thread stalls;
};

}  // namespace kiroda
