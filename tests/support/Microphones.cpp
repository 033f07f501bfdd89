/*
 * Feeds the server's pipe sources from one background thread that runs as long as the object. The
 * clock advances a single count of frames, made, and the thread writes to each pipe until its own
 * sent count has caught up. A sample depends only on its frame number, so the microphones hear the
 * same tick at the same moment. The mutex guards the pipes, the pace and the count.
 */
#include "tests/support/Microphones.h"

#include "tests/support/SoundServer.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kiroda::test {

Microphones& Microphones::Shared() {
    static Microphones microphones;
    return microphones;
}

Microphones::Microphones() {
    // A pipe whose source went away must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    feeder = std::thread([this] { Feed(); });
}

Microphones::~Microphones() {
    // The thread must have ended before the pipes close, or it could write to a closed descriptor.
    feeding = false;
    feeder.join();
    for (const auto& [module, fifo] : fifos) ::close(fifo.fd);
}

void Microphones::Unload(const QString& index) {
    if (index.isEmpty()) return;
    {
        // Closed and erased under the lock, so Feed never meets a closed pipe; the lock is gone
        // before pactl runs, which may take seconds.
        std::lock_guard lock(mutex);
        const auto it = fifos.find(index);
        if (it != fifos.end()) {
            ::close(it->second.fd);
            fifos.erase(it);
        }
    }
    SoundServer::Shared().Pactl({QStringLiteral("unload-module"), index});
}

QString Microphones::Add(const QString& name, int channels, const QString& properties) {
    const QString path = dir.filePath(name);
    const QString module =
        SoundServer::Shared()
            .Pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                    QStringLiteral("source_name=") + name, QStringLiteral("file=") + path,
                    QStringLiteral("format=s16le"), QStringLiteral("rate=%1").arg(Rate),
                    QStringLiteral("channels=%1").arg(channels), QStringLiteral("source_properties=") + properties})
            .trimmed();
    // Opened after the module is loaded, because a non-blocking open for writing fails while
    // nobody reads the pipe. Non-blocking also keeps a full pipe from stalling Feed, which holds
    // the mutex as it writes.
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (module.isEmpty() || fd < 0) return module;
    std::lock_guard lock(mutex);
    // Starting at the current count spares a new microphone the backlog since frame 0.
    fifos[module] = {fd, channels, uint64_t(made)};
    return module;
}

void Microphones::SetPace(double pace) {
    std::lock_guard lock(mutex);
    this->pace = pace;
}

int16_t Microphones::Tick(uint64_t frame) {
    // Frame 29547 is 3087 frames into the 26460-frame cycle; less the first interval's 2646, that
    // is 441 frames, or 10 ms, into the second interval's tick.
    uint64_t at = frame % (TickCycleMs * Rate / 1000);
    for (int interval : TickIntervalsMs) {
        const uint64_t length = uint64_t(interval) * Rate / 1000;
        if (at >= length) {
            at -= length;
            continue;
        }
        if (at >= uint64_t(TickMs) * Rate / 1000) return 0;
        // 1 kHz with 2 ms slopes, so the encoder keeps it sharp.
        const double t = double(at) / Rate;
        // The lower of rise and fall, at most 1: half the peak 1 ms after the start and 1 ms
        // before the end.
        const double slope = std::min({1.0, t / 0.002, (TickMs / 1000.0 - t) / 0.002});
        return int16_t(12000 * slope * std::sin(2 * M_PI * 1000 * t));
    }
    return 0;
}

void Microphones::Feed() {
    auto last = std::chrono::steady_clock::now();
    std::vector<int16_t> chunk;
    while (feeding) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        // Measured time, not the nominal 5 ms, so a late wake-up is made up for; the fraction of a
        // frame carries over.
        made += std::chrono::duration<double>(now - last).count() * Rate * pace;
        last = now;
        for (auto& [module, fifo] : fifos) {
            // Whole 10 ms periods, each written at once or not at all: a full pipe loses
            // the rest, as a card overrun would.
            for (const uint64_t due = uint64_t(made); fifo.sent < due;) {
                const uint64_t frames = std::min<uint64_t>(due - fifo.sent, Rate / 100);
                chunk.resize(frames * size_t(fifo.channels));
                for (uint64_t f = 0; f < frames; ++f)
                    std::fill_n(chunk.begin() + std::ptrdiff_t(f * size_t(fifo.channels)), fifo.channels,
                                Tick(fifo.sent + f));
                const bool written = ::write(fifo.fd, chunk.data(), chunk.size() * sizeof(int16_t)) > 0;
                // After a failed write the count jumps ahead, so the loss leaves later ticks in
                // their place.
                fifo.sent = written ? fifo.sent + frames : due;
            }
        }
    }
}

}  // namespace kiroda::test
