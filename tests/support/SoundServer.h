#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kiroda::test {

// A private PulseAudio for one test program: a null sink "speakers" as the default
// output and a sine source "microphone" as the default input, in a runtime folder of
// its own, so the program's sound code talks to a real server without touching the
// machine's. Also starts a private session bus.
class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool Start();
    void Stop();
    QString RuntimeDir() const { return runtime.path(); }
    // Runs pactl against the server; returns its standard output, empty on failure.
    QString Pactl(const QStringList& arguments, bool* ok = nullptr) const;

    // The one instance of the test program, started on first use.
    static SoundServer& Shared();

private:
    QTemporaryDir runtime;
    QProcess daemon;
    QProcess bus;
};

}  // namespace kiroda::test
