#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace kiroda::test {

// Microphones on the test program's private sound server that deliver in real time, as a
// sound card does. The server's sine source hands out two seconds of sound at a time, and
// a null sink's monitor on this machine delivers at an uneven rate, so neither gives a
// recording of the length it ran. These are pipe sources that a thread of the test
// program feeds paced by the steady clock, 10 ms at a time; they hear ticks (below).
class Microphones {
public:
    static Microphones& Shared();

    static constexpr int Rate = 44100;
    // What the microphones hear: a 20 ms tick of 1 kHz at the start of each interval,
    // the intervals over and over. Their lengths differ, so sound left out, filled in
    // or repeated shows as intervals out of turn.
    static constexpr int TickMs = 20;
    static constexpr int TickIntervalsMs[] = {60, 90, 120, 150, 180};
    static constexpr int TickCycleMs = 600;
    static int16_t Tick(uint64_t frame);

    // A microphone named name (a capture source of the server) with properties (as
    // "device.description=Microphone"); returns its module, empty when the server made none.
    QString Add(const QString& name, int channels, const QString& properties);
    // Takes away a module of the server, a microphone made here or any other.
    void Unload(const QString& module);

    // Makes the microphones run pace times as fast as the steady clock, as a card's
    // own clock is off a little. (The server's pipe source takes in no more than real
    // time, so lumps written to it are lost rather than delivered as lumps.)
    void SetPace(double pace);

private:
    Microphones();
    ~Microphones();
    void Feed();

    struct Fifo {
        int fd;
        int channels;
        uint64_t sent;  // frames written or lost
    };
    std::mutex mutex;
    std::map<QString, Fifo> fifos;  // by module index
    double pace = 1.0;
    double made = 0;  // frames the microphones have made
    QTemporaryDir dir;
    std::atomic<bool> feeding{true};
    std::thread feeder;
};

}  // namespace kiroda::test
