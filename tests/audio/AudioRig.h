#pragma once

// A microphone that behaves like one for the recorder tests, on the test program's
// private sound server, and the checks a recording must pass.
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace kiroda::test {

// The rig's sine source hands out two seconds of sound at a time, and a null sink's
// monitor on this machine delivers at an uneven rate, so neither gives a recording of
// the length it ran. The microphones here are pipe sources that a thread of the test
// program feeds paced by the steady clock, 10 ms at a time, as a sound card would; they
// hear ticks (below). "mic" is the only capture device the recorder finds.
class AudioRig {
public:
    static AudioRig& Shared();

    static constexpr int Rate = 44100;
    // What the microphones hear: a 20 ms tick of 1 Hz at the start of each interval,
    // the intervals over and over. Their lengths differ, so sound left out, filled in
    // or repeated shows as intervals out of turn.
    static constexpr int TickMs = 20;
    static constexpr int TickIntervalsMs[] = {60, 90, 120, 150, 180};
    static constexpr int TickCycleMs = 600;
    static int16_t Tick(uint64_t frame);

    // Makes the microphones run pace times as fast as the steady clock, as a card's
    // own clock is off a little. (The server's pipe source takes in no more than real
    // time, so lumps written to it are lost rather than delivered as lumps.)
    void SetMicrophonePace(double pace);

    QString LoadModule(const QStringList& arguments);
    void UnloadModule(const QString& index);

    void RemoveMicrophone();
    void RestoreMicrophone();
    // An internal multi-channel capture source, the notebook's array; returns its module.
    QString AddMicArray(int channels = 4, const QString& formFactor = QStringLiteral("internal"));

    // The name of the source the one recording stream reads, empty when none.
    QString RecordingSource();

private:
    AudioRig();
    ~AudioRig();
    QString AddPipeSource(const QString& name, int channels, const QString& properties);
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
    QString mic;
};

// What two independent decoders say about a file.
struct Decoded {
    QString codec;
    int channels = 0;
    int rate = 0;
    double duration = -1;  // seconds
    double start = -1;     // ffprobe only
    QString decodeErrors;  // what ffmpeg says while decoding the whole file
};
Decoded DecodeWithGStreamer(const QString& path);
Decoded DecodeWithFfprobe(const QString& path);

// Keeps the events of one type posted to it; the text of a recorder's reports.
class EventTarget : public QObject {
public:
    explicit EventTarget(QEvent::Type type) : type(type) {}
    bool event(QEvent* e) override;
    const QEvent::Type type;
    int count = 0;
    QStringList texts;
};

// Runs the event loop for ms, so timers and posted events are handled.
void Spin(int ms);

// A WMA v2 file made offline from a test tone, seconds long; with video, a WMV2 file
// with no sound at all.
QString MakeWmaFile(const QString& path, double seconds);
QString MakeVideoOnlyFile(const QString& path);

}  // namespace kiroda::test
