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
#include <functional>

namespace {

using kiroda::ControlId;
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
        Measure("Record (Solo)", [this] { Click(kiroda::IDC_RECORD); }, 3000);
        Measure("Stop recording (Solo)", [this] { Click(kiroda::IDC_STOP); });
        Transport("Solo");
        Measure("mode Conference", [this] { Click(kiroda::IDC_CONFERENCE); });
        Measure("mode Video", [this] { Click(kiroda::IDC_VIDEO); }, 2000);
        Measure("Play corrupt file (Video)", [this] { Click(kiroda::IDC_PLAY); }, 2000);
        Measure("Stop after corrupt file (Video)", [this] { Click(kiroda::IDC_STOP); }, 2000);
        Measure("Record (Video)", [this] { Click(kiroda::IDC_RECORD); }, 3000);
        Measure("Stop recording (Video)", [this] { Click(kiroda::IDC_STOP); }, 2000);
        Transport("Video");
        Measure("mode Video Tracing", [this] { Click(kiroda::IDC_VIDEO_TRACING); }, 2000);
        Measure("Record (Video Tracing)", [this] { Click(kiroda::IDC_RECORD); }, 3000);
        Measure("Stop recording (Video Tracing)", [this] { Click(kiroda::IDC_STOP); }, 2000);
        Transport("Video Tracing");
        Measure("mode Photo", [this] { Click(kiroda::IDC_PHOTO); }, 2000);
        Measure("Photo", [this] { Click(kiroda::IDC_RECORD); }, 2000);
        Measure("mode Solo from Photo", [this] { Click(kiroda::IDC_SOLO); });
        std::fflush(stdout);
        dialog.reject();
    }

private:
    // Play, Pause, Resume, a seek and Stop on the recording just made.
    void Transport(const char* mode) {
        const QString suffix = QStringLiteral(" (%1)").arg(QLatin1String(mode));
        Measure("Play" + suffix, [this] { Click(kiroda::IDC_PLAY); }, 1500);
        Measure("Pause" + suffix, [this] { Click(kiroda::IDC_PLAY); });
        Measure("Resume" + suffix, [this] { Click(kiroda::IDC_PLAY); });
        Measure("seek" + suffix, [this] {
            if (auto* slider = qobject_cast<QSlider*>(Control(dialog, kiroda::IDC_POSITION)))
                slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        });
        Measure("Stop playback" + suffix, [this] { Click(kiroda::IDC_STOP); }, 1500);
    }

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
        std::printf("%-34s longest stall %5lld ms%s%s\n", qPrintable(name), static_cast<long long>(probe.Longest()),
                    probe.NestedLevels() > 0 ? qPrintable(QStringLiteral(", nested loop %1").arg(probe.NestedLevels()))
                                             : "",
                    messages.isEmpty() ? "" : qPrintable(QStringLiteral(", told \"%1\"").arg(messages.join("\", \""))));
        std::fflush(stdout);
    }

    kiroda::MainDlg& dialog;
    StallProbe probe;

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
        // Once the window is up and idle, as a user would find it.
        QTimer::singleShot(1000, &dialog, [&bench] { bench->Run(); });
    });
}
