// The longest stall of the UI thread per command, in the program's own window with
// every real part: a precise 1 ms timer on the UI thread notes the longest gap between
// its turns from the press of a button until the command has settled, and how deep the
// loops nest that the command runs inside its own call (the dialog's events run there).
#include "app/CKirodaApp.h"
#include "core/ControlIds.h"
#include "controller/MainDlg.h"
#include "platform/MessageBox.h"
#include "tests/support/StallProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSlider>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <functional>
#include <thread>

#include <signal.h>

namespace {

using kiroda::ControlId;
using kiroda::test::OpenSheet;
using kiroda::test::StallProbe;

QWidget* Control(QWidget& dialog, int id) {
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        if (widget->property(kiroda::ControlIdProperty).toInt() == id) return widget;
    return nullptr;
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class Bench {
public:
    explicit Bench(kiroda::MainDlg& dialog) : dialog(dialog) {}

    void Run() {
        Measure("idle window (reference)", [] {});
        Measure("mode Solo", [this] { Click(kiroda::IDC_SOLO); });
        Measure(
            "Record (Solo)", [this] { Click(kiroda::IDC_RECORD); }, 3000);
        Measure("Stop recording (Solo)", [this] { Click(kiroda::IDC_STOP); });
        Transport("Solo");
        Measure("mode Conference", [this] { Click(kiroda::IDC_CONFERENCE); });
        Measure(
            "mode Video", [this] { Click(kiroda::IDC_VIDEO); }, 2000);
        Measure(
            "Play corrupt file (Video)", [this] { Click(kiroda::IDC_PLAY); }, 2000);
        Measure(
            "Stop after corrupt file (Video)", [this] { Click(kiroda::IDC_STOP); }, 2000);
        Measure(
            "Record (Video)", [this] { Click(kiroda::IDC_RECORD); }, 3000);
        Measure(
            "Stop recording (Video)", [this] { Click(kiroda::IDC_STOP); }, 2000);
        Transport("Video");
        Measure(
            "mode Video Tracing", [this] { Click(kiroda::IDC_VIDEO_TRACING); }, 2000);
        Measure(
            "Record (Video Tracing)", [this] { Click(kiroda::IDC_RECORD); }, 3000);
        Measure(
            "Stop recording (Video Tracing)", [this] { Click(kiroda::IDC_STOP); }, 2000);
        Transport("Video Tracing");
        Measure(
            "mode Photo", [this] { Click(kiroda::IDC_PHOTO); }, 2000);
        Measure(
            "Photo", [this] { Click(kiroda::IDC_RECORD); }, 2000);
        Measure("mode Solo from Photo", [this] { Click(kiroda::IDC_SOLO); });
        if (soundServer > 0) {
            std::printf("\nwith the sound server stopped for %d s at each command (longest stall, x idle window):\n",
                        FrozenSeconds);
            Frozen("Solo", kiroda::IDC_SOLO, kiroda::IDC_CONFERENCE);
            Frozen("Conference", kiroda::IDC_CONFERENCE, kiroda::IDC_SOLO);
            Frozen("Video", kiroda::IDC_VIDEO, kiroda::IDC_VIDEO_TRACING);
            Frozen("Video Tracing", kiroda::IDC_VIDEO_TRACING, kiroda::IDC_VIDEO);
        }
        std::fflush(stdout);
        dialog.reject();
    }

    // The sound server's process, stopped and continued around each command.
    pid_t soundServer = 0;

private:
    // Play, Pause, Resume, a seek and Stop on the recording just made.
    void Transport(const char* mode) {
        const QString suffix = QStringLiteral(" (%1)").arg(QLatin1String(mode));
        Measure(
            "Play" + suffix, [this] { Click(kiroda::IDC_PLAY); }, 1500);
        Measure("Pause" + suffix, [this] { Click(kiroda::IDC_PLAY); });
        Measure("Resume" + suffix, [this] { Click(kiroda::IDC_PLAY); });
        Measure("seek" + suffix, [this] {
            if (auto* slider = qobject_cast<QSlider*>(Control(dialog, kiroda::IDC_POSITION)))
                slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        });
        Measure(
            "Stop playback" + suffix, [this] { Click(kiroda::IDC_STOP); }, 1500);
    }

    // Each command of the mode while the sound server is stopped; the server goes on
    // before the next one, and the mode is set up again as it was with it running.
    void Frozen(const char* mode, int modeButton, int otherMode) {
        const QString suffix = QStringLiteral(" (%1, server stopped)").arg(QLatin1String(mode));
        Click(modeButton);
        RunFor(1500);
        MeasureFrozen("Record" + suffix, [this] { Click(kiroda::IDC_RECORD); });
        MeasureFrozen("Stop recording" + suffix, [this] { Click(kiroda::IDC_STOP); });
        MeasureFrozen("Play" + suffix, [this] { Click(kiroda::IDC_PLAY); });
        Click(kiroda::IDC_STOP);
        Click(kiroda::IDC_PLAY);
        RunFor(1000);
        MeasureFrozen("Pause" + suffix, [this] { Click(kiroda::IDC_PLAY); });
        MeasureFrozen("Stop playback" + suffix, [this] { Click(kiroda::IDC_STOP); });
        MeasureFrozen("mode change" + suffix, [this, otherMode] { Click(otherMode); });
        Click(modeButton);
        RunFor(1500);
        MeasureFrozen("volume step" + suffix, [this] { Click(kiroda::IDC_VOLUME_UP); });
        MeasureFrozen("mute" + suffix, [this] { Click(kiroda::IDC_MUTE); });
        MeasureFrozen("webcam sheet" + suffix, [this] { OpenSheet([this] { dialog.OnWebcamProperty(); }); });
        MeasureFrozen("microphone sheet" + suffix, [this] { OpenSheet([this] { dialog.OnMicrophoneProperty(); }); });
    }


    // Continued by a thread of its own: the UI thread may be the one the command holds.
    void MeasureFrozen(const QString& name, const std::function<void()>& command) {
        ::kill(soundServer, SIGSTOP);
        std::thread thaw([server = soundServer] {
            std::this_thread::sleep_for(std::chrono::seconds(FrozenSeconds));
            ::kill(server, SIGCONT);
        });
        Measure(name, command, FrozenSeconds * 1000 + 1000);
        thaw.join();
    }

    static constexpr int FrozenSeconds = 3;

    void Click(int id) {
        if (auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id))) button->click();
    }

    void Measure(const QString& name, const std::function<void()>& command, int settleMs = 1000) {
        messages.clear();
        probe.Begin();
        probe.SetInCommand(true);
        command();
        probe.Tick();
        probe.SetInCommand(false);
        RunFor(settleMs);
        const qint64 stall = probe.Longest();
        if (idleStall == 0) idleStall = std::max<qint64>(stall, 1);
        std::printf(
            "%-48s longest stall %5lld ms (x%.1f idle)%s%s\n", qPrintable(name), static_cast<long long>(stall),
            double(stall) / double(idleStall),
            probe.NestedLevels() > 0 ? qPrintable(QStringLiteral(", nested loop %1").arg(probe.NestedLevels())) : "",
            messages.isEmpty() ? "" : qPrintable(QStringLiteral(", told \"%1\"").arg(messages.join("\", \""))));
        std::fflush(stdout);
    }

    kiroda::MainDlg& dialog;
    StallProbe probe;
    qint64 idleStall = 0;  // of the idle window, the reference

public:
    QStringList messages;
};

// A file with a recording's ending that is none, first in the Video list.
void PlantCorruptVideo() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kiroda/Video/");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("00000000-000000.wmv"));
    if (!file.open(QIODevice::WriteOnly)) return;
    QByteArray junk(256 * 1024, '\0');
    for (int i = 0; i < junk.size(); ++i) junk[i] = char((i * 7919) >> 3);
    file.write(junk);
}

}  // namespace

int main(int argc, char** argv) {
    kiroda::CKirodaApp app(argc, argv);
    if (!app.InitInstance()) return 1;
    PlantCorruptVideo();
    std::unique_ptr<Bench> bench;
    kiroda::SetMessageSink([&bench](const kiroda::Message& message) {
        if (bench) bench->messages << message.text;
    });
    return app.Run([&](kiroda::MainDlg& dialog) {
        bench = std::make_unique<Bench>(dialog);
        bench->soundServer = static_cast<pid_t>(qEnvironmentVariableIntValue("KIRODA_BENCH_SOUND_SERVER"));
        // Once the window is up and idle, as a user would find it.
        QTimer::singleShot(1000, &dialog, [&bench] { bench->Run(); });
    });
}
