#pragma once

#include "tests/support/ChildProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kiroda::test {

// A private PulseAudio for one test program: a null sink "speakers" as the default
// output and a sine source "microphone" as the default input, in a runtime folder of
// its own, so the program's sound code talks to a real server without touching the
// machine's. Also starts a private session bus. With KIRODA_TEST_SOUND_SERVER=pipewire
// the server is PipeWire with its PulseAudio server instead, as desktops run it.
class SoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };
    explicit SoundServer(Kind kind = KindFromEnvironment());
    static Kind KindFromEnvironment();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool Start();
    void Stop();
    QString RuntimeDir() const { return runtime.path(); }
    // Runs pactl against the server; returns its standard output, empty on failure.
    QString Pactl(const QStringList& arguments, bool* ok = nullptr) const;
    // Stops or continues the server's processes, as a server that hangs.
    void Freeze(bool frozen);
    Kind ServerKind() const { return kind; }

    // The one instance of the test program, started on first use.
    static SoundServer& Shared();

private:
    bool StartPulseAudio();
    bool StartPipeWire();
    bool WaitUntilAnswering();
    static bool StartProcess(ChildProcess& process, const QString& program, const QStringList& arguments);

    Kind kind;
    QTemporaryDir runtime;
    ChildProcess daemon;
    ChildProcess sessionManager;  // PipeWire only: wireplumber
    ChildProcess pulseServer;     // PipeWire only: pipewire-pulse
    ChildProcess bus;
};

// The shared server hangs from now until Thaw, or for at most the time given, whatever
// the test's thread is doing meanwhile (it may be the one the program holds).
class ServerHang {
public:
    explicit ServerHang(std::chrono::milliseconds longest);
    ~ServerHang() { Thaw(); }
    ServerHang(const ServerHang&) = delete;
    ServerHang& operator=(const ServerHang&) = delete;
    // Continues the server at once and waits until it has.
    void Thaw();

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool thawed = false;
    std::thread thawer;
};

}  // namespace kiroda::test
