#pragma once

// The longest stall of the UI thread: a precise 1 ms timer on it notes the longest gap
// between its turns from Begin on, and how deep the event loops nest that run inside
// the command being measured (a modal sheet's, a wait that paints).
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace kiroda::test {

class StallProbe : public QObject {
public:
    StallProbe() {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, this, [this] { Tick(); });
        ticker.start();
    }
    void Begin() {
        clock.start();
        last = 0;
        longest = 0;
        base = QThread::currentThread()->loopLevel();
        deepest = base;
    }
    // Only loops run inside the command's own call count as nested.
    void SetInCommand(bool in) { inCommand = in; }
    // Taken at once after a command's own call returned too, so its whole run counts.
    void Tick() {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (inCommand) deepest = std::max(deepest, QThread::currentThread()->loopLevel());
    }
    qint64 Longest() const { return longest; }
    int NestedLevels() const { return deepest - base; }

private:
    QTimer ticker;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int deepest = 0;
    int base = 0;
    bool inCommand = false;
};

// Opens a modal sheet for a measured command: it closes itself a moment after it is up.
inline void OpenSheet(const std::function<void()>& open) {
    QTimer closer;
    closer.setInterval(300);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* sheet = QApplication::activeModalWidget()) sheet->close();
    });
    closer.start();
    open();
}

}  // namespace kiroda::test
