#include "media/ClockFollower.h"

#include "media/GraphUtils.h"
#include "media/GstRef.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace kiroda {
namespace {

// Long enough to see the freshest piece of a lumpy delivery at least once.
constexpr GstClockTime Window = 2500 * GST_MSECOND;
// How strongly the sound is pulled back onto the clock: per second of lead, and per
// second of lead held for a second (which takes out a steady drift entirely). Gentle
// enough that the adjustment stays a fraction of the largest one for a device half a
// percent off.
constexpr double Pull = 0.25;
constexpr double Keep = 0.02;

double Seconds(GstClockTimeDiff t) { return double(t) / GST_SECOND; }

}  // namespace

ClockFollower::ClockFollower(int rate, int channels)
    : rate(rate), channels(channels), previous(size_t(channels), 0.0f) {}

ClockFollower::~ClockFollower() { Stop(); }

void ClockFollower::Attach(GstPad* pad) {
    peer = PadRef::Adopt(gst_pad_get_peer(pad));
    element = ElementRef::Adopt(gst_pad_get_parent_element(pad));
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &ClockFollower::OnBuffer, this, nullptr);
    try {
        stalls = std::thread(&ClockFollower::FillStalls, this);
    } catch (const std::system_error&) {
        // Without a thread a stall is filled once sound comes again.
    }
}

void ClockFollower::Stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (stalls.joinable()) stalls.join();
}

GstClockTime ClockFollower::FillStall(GstClockTime now, std::vector<float>& out) {
    out.clear();
    jumped = false;
    if (!started || GstClockTimeDiff(now) - GstClockTimeDiff(End()) <= StallLimit) return End();
    const GstClockTime start = End();
    const uint64_t gap = gst_util_uint64_scale_round(now - BehindLimit - start, guint64(rate), GST_SECOND);
    out.assign(gap * size_t(channels), 0.0f);
    written += gap;
    // The sound of before the stall is as far ahead now as it was.
    Shift(GstClockTimeDiff(End() - start));
    std::fill(previous.begin(), previous.end(), 0.0f);
    position = 0;
    jumped = true;
    return start;
}

// Looks for a stall every few pieces' time.
void ClockFollower::FillStalls() {
    std::vector<float> silence;
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping.load(); })) {
        const GstClockTime running = GraphRunningTime(element.get());
        if (!GST_CLOCK_TIME_IS_VALID(running) || !GST_CLOCK_TIME_IS_VALID(latency) || running < latency) continue;
        const GstClockTime start = FillStall(running - latency, silence);
        if (!silence.empty()) Hand(start, silence);
    }
}

GstFlowReturn ClockFollower::Hand(GstClockTime start, const std::vector<float>& sound) {
    const size_t bytes = sound.size() * sizeof(float);
    BufferRef out(gst_buffer_new_allocate(nullptr, bytes, nullptr));
    gst_buffer_fill(out.get(), 0, sound.data(), bytes);
    GST_BUFFER_PTS(out.get()) = start;
    GST_BUFFER_DURATION(out.get()) = End() - start;
    if (jumped) GST_BUFFER_FLAG_SET(out.get(), GST_BUFFER_FLAG_DISCONT);
    return peer ? gst_pad_chain(peer.get(), out.release()) : GST_FLOW_NOT_LINKED;
}

GstClockTime ClockFollower::End() const {
    return origin + gst_util_uint64_scale_round(written, GST_SECOND, guint64(rate));
}

GstClockTimeDiff ClockFollower::Lead(GstClockTime arrival, size_t frames) const {
    return GstClockTimeDiff(origin + gst_util_uint64_scale_round(written + frames, GST_SECOND, guint64(rate))) -
           GstClockTimeDiff(arrival);
}

void ClockFollower::Shift(GstClockTimeDiff by) {
    for (Sample& sample : recent) sample.lead += by;
}

GstClockTime ClockFollower::Follow(GstClockTime arrival, const float* piece, size_t frames, std::vector<float>& out) {
    out.clear();
    jumped = false;
    if (frames == 0) return End();
    if (!started) {
        // Pieces that come together are one lump of sound, which ended as it arrived: the
        // recording starts with the whole of it, once the next piece shows where it ends.
        // A machine too busy to take each piece as it comes bunches them too: a lump
        // never grows beyond a quarter of a second.
        const GstClockTime length = gst_util_uint64_scale_round(frames, GST_SECOND, guint64(rate));
        const size_t heldFrames = held.size() / size_t(channels);
        if (held.empty() || (arrival < heldUntil + length / 2 && heldFrames < size_t(rate) / 4)) {
            Hold(arrival, piece, frames);
            return End();
        }
        Begin(out);
    }
    const GstClockTime start =
        End() - gst_util_uint64_scale_round(out.size() / size_t(channels), GST_SECOND, guint64(rate));

    // Sound ahead of the clock cannot have been captured since the recording began:
    // the oldest of it goes.
    GstClockTimeDiff lead = Lead(arrival, frames);
    if (lead > AheadLimit) {
        const auto excess = size_t(gst_util_uint64_scale_round(guint64(lead), guint64(rate), GST_SECOND));
        const size_t skip = std::min(frames, excess);
        std::copy_n(piece + (skip - 1) * size_t(channels), channels, previous.begin());
        position = 0;
        jumped = true;
        if (skip == frames) return start;
        piece += skip * size_t(channels);
        frames -= skip;
        lead = Lead(arrival, frames);
    }

    while (!recent.empty() && recent.front().arrival + Window < arrival) recent.pop_front();
    while (!recent.empty() && recent.back().lead <= lead) recent.pop_back();
    recent.push_back({arrival, lead});

    // Even the freshest sound of late is far behind: the device lost some. Silence in
    // its place keeps what follows in step with the picture.
    const GstClockTimeDiff freshest = recent.front().lead;
    if (freshest < -BehindLimit) {
        const uint64_t gap = gst_util_uint64_scale_round(guint64(-freshest), guint64(rate), GST_SECOND);
        out.insert(out.end(), gap * size_t(channels), 0.0f);
        written += gap;
        Shift(-freshest);
        jumped = true;
    }
    const size_t before = out.size();
    Resample(piece, frames, Ratio(recent.front().lead, frames), out);
    written += (out.size() - before) / size_t(channels);
    return start;
}

// Keeps no more sound than the clock has run (the rest is from before the recording),
// and no more than a window's worth.
void ClockFollower::Hold(GstClockTime arrival, const float* piece, size_t frames) {
    held.insert(held.end(), piece, piece + frames * size_t(channels));
    heldUntil = arrival;
    const auto room = size_t(gst_util_uint64_scale(std::min(arrival, Window), guint64(rate), GST_SECOND));
    const size_t total = held.size() / size_t(channels);
    if (total > room) held.erase(held.begin(), held.begin() + std::ptrdiff_t((total - room) * size_t(channels)));
}

void ClockFollower::Begin(std::vector<float>& out) {
    const size_t frames = held.size() / size_t(channels);
    started = jumped = true;
    origin = heldUntil - gst_util_uint64_scale_round(frames, GST_SECOND, guint64(rate));
    position = 0;
    Resample(held.data(), frames, 1.0, out);
    written = frames;
    recent.push_back({heldUntil, 0});
    held = {};
}

double ClockFollower::Ratio(GstClockTimeDiff lead, size_t frames) {
    const double error = Seconds(lead);
    const double bound = MaxAdjustment / Keep;
    integral = std::clamp(integral + error * double(frames) / rate, -bound, bound);
    return std::clamp(1.0 - Pull * error - Keep * integral, 1.0 - MaxAdjustment, 1.0 + MaxAdjustment);
}

// Linear interpolation, carried across pieces: ratio output frames for each input frame.
void ClockFollower::Resample(const float* piece, size_t frames, double ratio, std::vector<float>& out) {
    const auto frameAt = [&](long index) { return index < 0 ? previous.data() : piece + index * channels; };
    const double step = 1.0 / ratio;
    const auto last = double(frames - 1);
    const auto count = position <= last ? size_t(std::floor((last - position) / step)) + 1 : 0;
    size_t at = out.size();
    out.resize(at + count * size_t(channels));
    for (size_t i = 0; i < count; ++i) {
        const double t = position + double(i) * step;
        const auto index = long(std::floor(t));
        const double fraction = t - double(index);
        const float* a = frameAt(index);
        const float* b = fraction > 0 ? frameAt(index + 1) : a;
        for (int c = 0; c < channels; ++c) out[at++] = a[c] + float(fraction) * (b[c] - a[c]);
    }
    position += double(count) * step - double(frames);
    std::copy_n(piece + (frames - 1) * size_t(channels), channels, previous.begin());
}

// Hands the followed sound on itself, under the lock, so that it keeps its order with
// the silence of a stall.
GstPadProbeReturn ClockFollower::OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<ClockFollower*>(data);
    const GstClockTime running = self->element ? GraphRunningTime(self->element.get()) : GST_CLOCK_TIME_NONE;
    if (!GST_CLOCK_TIME_IS_VALID(running)) return GST_PAD_PROBE_OK;
    std::lock_guard lock(self->mutex);
    if (!GST_CLOCK_TIME_IS_VALID(self->latency)) {
        // The sound in a piece is older than its arrival by what the device holds back.
        GstClockTime latency = 0;
        const QueryRef query(gst_query_new_latency());
        if (gst_pad_query(pad, query.get())) gst_query_parse_latency(query.get(), nullptr, &latency, nullptr);
        self->latency = latency;
    }
    const GstClockTime arrival = running > self->latency ? running - self->latency : 0;

    const BufferRef in(GST_PAD_PROBE_INFO_BUFFER(info));  // the probe's data is ours to drop
    GstMapInfo map;
    if (!gst_buffer_map(in.get(), &map, GST_MAP_READ)) return GST_PAD_PROBE_HANDLED;
    const size_t frames = map.size / (sizeof(float) * size_t(self->channels));
    const GstClockTime start = self->Follow(arrival, reinterpret_cast<const float*>(map.data), frames, self->scratch);
    gst_buffer_unmap(in.get(), &map);
    if (self->scratch.empty()) return GST_PAD_PROBE_HANDLED;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = self->Hand(start, self->scratch);
    return GST_PAD_PROBE_HANDLED;
}

}  // namespace kiroda
