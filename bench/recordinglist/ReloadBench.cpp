// Reload of a folder of recordings: the time until the list is shown, until every
// thumbnail is in, and the longest stall of the UI thread meanwhile.
// Usage: bench_recordinglist FOLDER/ WARM_RUNS   (the cache is $XDG_CACHE_HOME's)
#include "library/RecordingList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using kiroda::RecordingList;
using kiroda::RecordingMode;

// Longest gap between ticks of a fast timer: how long the UI thread was busy at a stretch.
class StallMeter {
public:
    StallMeter() {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        worst = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    qint64 Stop() {
        Tick();
        timer.stop();
        return worst;
    }

private:
    void Tick() {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
};

struct Run {
    double shownMs, allMs;
    qint64 stallMs;
};

Run Reload(RecordingList& list, StallMeter& meter) {
    QEventLoop loop;
    QObject::connect(&list, &RecordingList::ThumbnailsFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    meter.Start();
    clock.start();
    list.ReloadRecordingList(RecordingMode::Video);
    const double shown = clock.nsecsElapsed() / 1e6;
    loop.exec();
    return {shown, clock.nsecsElapsed() / 1e6, meter.Stop()};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int warmRuns = std::atoi(argv[2]);

    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(139, 279);
    view.show();
    RecordingList list;
    std::array<QString, kiroda::RecordingModeCount> folders;
    folders.fill(folder);
    list.SetFolders(folders);
    list.Attach(&view);
    list.SetThumbnailLayout(QSize(87, 65), 90);
    StallMeter meter;

    const Run cold = Reload(list, meter);
    std::printf("items %d\n", list.ItemCount());
    std::printf("cold-shown-ms %.1f\ncold-all-ms %.1f\ncold-stall-ms %lld\n", cold.shownMs, cold.allMs,
                static_cast<long long>(cold.stallMs));
    std::vector<double> warm;
    qint64 warmStall = 0;
    for (int i = 0; i < warmRuns; ++i) {
        const Run run = Reload(list, meter);
        warm.push_back(run.allMs);
        warmStall = std::max(warmStall, run.stallMs);
    }
    std::sort(warm.begin(), warm.end());
    std::printf("warm-median-ms %.1f\nwarm-stall-ms %lld\n", warm[warm.size() / 2], static_cast<long long>(warmStall));
    return 0;
}
