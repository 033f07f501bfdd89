// The follower against simulated sound devices, ten minutes each: the sound it hands on
// must last as long as the clock ran, without gaps, repeats or jumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "media/ClockFollower.h"

namespace kiroda {
namespace {

// A low rate keeps ten minutes quick; the follower works alike at any.
constexpr int Rate = 8000;
constexpr size_t Piece = 320;  // 40 ms

// A device: its pace against the clock, how it delivers, and what it loses.
struct Device {
    const char* name;
    double pace = 1.0;       // frames it makes per frame of clock time
    double lumps = 0;        // seconds between deliveries; 0: each piece when full
    size_t backlog = 0;      // pieces buffered before the recording, handed over at once
    double lossAt = -1;      // seconds into the recording where it loses sound...
    double lossSeconds = 0;  // ...this long
};

// What the follower made of a recording.
struct Followed {
    GstClockTime end = 0;  // where its sound ends
    GstClockTime lastArrival = 0;
    size_t leftOut = 0;               // frames of the device's sound skipped once settled
    size_t silence = 0;               // frames of silence filled in
    double slowest = 1, fastest = 1;  // device frames per frame handed on
};

// Each frame carries the device's frame number: the low 12 bits in the first channel,
// the rest (plus one, so silence is told apart) in the second. Resampled, a frame holds
// a fractional number, readable except where the low bits wrap.
void Fill(std::vector<float>& piece, uint64_t first) {
    for (size_t i = 0; i < Piece; ++i) {
        piece[2 * i] = float((first + i) & 0xfff);
        piece[2 * i + 1] = float(((first + i) >> 12) + 1);
    }
}

// Checks begin once the first lump is in.
constexpr GstClockTime Settled = 3 * GST_SECOND;

Followed Record(const Device& device, double seconds) {
    ClockFollower follower(Rate, 2);
    Followed result;
    std::minstd_rand random(7);
    std::uniform_int_distribution<int> jitter(0, 8);  // ms a delivery is late
    std::vector<float> piece(Piece * 2), out;
    double previous = -1;  // the device frame number handed on last
    size_t frames = 0;     // handed on since
    bool settled = false;
    for (uint64_t i = 0;; ++i) {
        const bool old = i < device.backlog;
        double due = old ? 0.01 : double((i - device.backlog + 1) * Piece) / (Rate * device.pace);
        if (due > seconds) break;
        if (due > device.lossAt && due <= device.lossAt + device.lossSeconds) continue;
        if (device.lumps > 0 && !old) due = std::ceil(due / device.lumps) * device.lumps;
        const GstClockTime arrival =
            std::max(result.lastArrival, GstClockTime((due + jitter(random) / 1000.0) * GST_SECOND));
        result.lastArrival = arrival;
        Fill(piece, i * Piece);
        follower.Follow(arrival, piece.data(), Piece, out);
        for (size_t f = 0; f + 1 < out.size(); f += 2) {
            if (out[f + 1] == 0) {
                ++result.silence;
                continue;
            }
            ++frames;
            if (out[f + 1] != std::floor(out[f + 1]) || out[f] > 4094) continue;
            const double at = double(out[f]) + double(out[f + 1] - 1) * 4096;
            const double step = (at - previous) / double(frames);
            const double beyond = at - previous - double(frames);
            previous = at;
            frames = 0;
            // A device whose first lump outruns the clock loses some of it at the start.
            if (arrival < Settled || !std::exchange(settled, true)) continue;
            if (step <= 0) ADD_FAILURE() << "sound repeats at " << arrival / 1e9 << " s";
            if (beyond > 1)
                result.leftOut += size_t(beyond);
            else {
                result.slowest = std::min(result.slowest, step);
                result.fastest = std::max(result.fastest, step);
            }
        }
    }
    result.end = follower.End();
    return result;
}

TEST(ClockFollowerTest, SoundLastsAsLongAsTheClockRan) {
    const double minutes = 10;
    const Device devices[] = {
        {"on time"},
        {"half a percent fast", 1.005},
        {"half a percent slow", 0.995},
        {"in lumps of half a second", 1.0, 0.5},
        {"in lumps of two seconds, fast", 1.005, 2.0},
        {"with 200 ms buffered before the start", 1.0, 0, 4},
        {"with two minutes buffered before the start", 1.0, 0, 2600},
    };
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        const Followed f = Record(device, minutes * 60);
        // Where the sound ends is where the clock is; the last piece arrives with
        // up to 8 ms of delay.
        EXPECT_NEAR(double(f.end) / GST_SECOND, double(f.lastArrival) / GST_SECOND, 0.03);
        EXPECT_EQ(f.leftOut, 0u);
        EXPECT_EQ(f.silence, 0u);
        // Stretched or squeezed evenly, never by more than a percent.
        EXPECT_GE(f.slowest, 1 / (1 + ClockFollower::MaxAdjustment) - 1e-3);
        EXPECT_LE(f.fastest, 1 / (1 - ClockFollower::MaxAdjustment) + 1e-3);
    }
}

TEST(ClockFollowerTest, LostSoundBecomesSilenceOfItsLength) {
    const struct {
        double seconds;
        bool filled;
    } cases[] = {{0.48, true}, {2.0, true}, {0.12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const Followed f = Record({"loses sound", 1.0, 0, 0, 30.0, c.seconds}, 60);
        EXPECT_NEAR(double(f.end) / GST_SECOND, double(f.lastArrival) / GST_SECOND, 0.03);
        // A short loss is made up by stretching what follows.
        if (c.filled)
            EXPECT_NEAR(double(f.silence) / Rate, c.seconds, 0.03);
        else
            EXPECT_EQ(f.silence, 0u);
        EXPECT_NEAR(double(f.leftOut) / Rate, c.seconds, 0.01);
    }
}

TEST(ClockFollowerTest, ARecordingStartsWithTheFirstLumpAsFarAsTheClockRan) {
    const GstClockTime length = GST_SECOND * Piece / Rate;
    const struct {
        const char* name;
        GstClockTime arrival;  // of the four first pieces
        size_t kept;           // pieces of them in the file
    } cases[] = {{"buffered before the start", length, 1}, {"a lump since the start", 5 * length, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockFollower follower(Rate, 2);
        std::vector<float> piece(Piece * 2), out;
        for (int i = 1; i <= 4; ++i) {
            std::fill(piece.begin(), piece.end(), float(i));
            follower.Follow(c.arrival, piece.data(), Piece, out);
            EXPECT_TRUE(out.empty());
        }
        // The next piece on time shows where the lump ended: it is handed on whole, the
        // newest sound of it, with the piece.
        std::fill(piece.begin(), piece.end(), 5.0f);
        const GstClockTime start = follower.Follow(c.arrival + length, piece.data(), Piece, out);
        EXPECT_TRUE(follower.Jumped());
        ASSERT_EQ(out.size(), (c.kept + 1) * Piece * 2);
        EXPECT_EQ(out.front(), float(5 - c.kept));
        EXPECT_EQ(out.back(), 5.0f);
        EXPECT_EQ(start, c.arrival - c.kept * length);
        EXPECT_EQ(follower.End(), start + (c.kept + 1) * length);
        // And on it goes.
        const GstClockTime end = follower.End();
        EXPECT_EQ(follower.Follow(c.arrival + 2 * length, piece.data(), Piece, out), end);
        EXPECT_FALSE(follower.Jumped());
        EXPECT_NEAR(double(out.size()) / 2, double(Piece), 2);
    }
}

// A sound server that hangs gives nothing for a while, then what its buffer kept at once:
// silence goes on with the clock meanwhile, looked for every 100 ms, and no more of it
// than the stall lasted, however short.
TEST(ClockFollowerTest, AStallHasSilenceWithTheClock) {
    const struct {
        const char* name;
        double stallSeconds;
        size_t burst;  // pieces handed over at once when it ends
    } cases[] = {{"a short loss", 0.3, 0}, {"a hang of 20 s", 20, 0}, {"a hang with a burst after it", 8, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockFollower follower(Rate, 2);
        std::vector<float> piece(Piece * 2, 0.5f), out;
        size_t silence = 0;
        const auto count = [&] { silence += size_t(std::count(out.begin(), out.end(), 0.0f)) / 2; };
        const GstClockTime stall = 10 * GST_SECOND;
        const auto stallEnd = GstClockTime((10 + c.stallSeconds) * GST_SECOND);
        GstClockTime now = 0;
        GstClockTime nextPiece = GstClockTime(Piece) * GST_SECOND / Rate;
        GstClockTime nextLook = 100 * GST_MSECOND;
        while (now < stallEnd + 10 * GST_SECOND) {
            now = std::min(nextPiece, nextLook);
            if (now == nextLook) {
                follower.FillStall(now, out);
                count();
                if (now > GST_SECOND) {
                    EXPECT_LE(GstClockTimeDiff(now) - GstClockTimeDiff(follower.End()),
                              ClockFollower::StallLimit + 100 * GST_MSECOND)
                        << "at " << now / 1e9 << " s";
                }
                nextLook += 100 * GST_MSECOND;
            }
            if (now == nextPiece) {
                if (now <= stall || now > stallEnd) {
                    // What the server kept comes first, at once.
                    for (size_t b = now > stallEnd && now - stallEnd < 40 * GST_MSECOND ? c.burst : 0; b > 0; --b) {
                        follower.Follow(now, piece.data(), Piece, out);
                        count();
                    }
                    follower.Follow(now, piece.data(), Piece, out);
                    count();
                }
                nextPiece += GstClockTime(Piece) * GST_SECOND / Rate;
            }
        }
        EXPECT_NEAR(double(follower.End()) / GST_SECOND, double(now) / GST_SECOND, 0.05);
        EXPECT_NEAR(double(silence) / Rate, c.stallSeconds, 0.1);
    }
}

}  // namespace
}  // namespace kiroda
