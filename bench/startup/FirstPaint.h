/*
 * An event filter set on the window catches its first paint event, prints the stamp and starts a
 * one-shot timer, whose end closes the window and leaves the event loop with code 0. The stamp is
 * taken before the window handles that event.
 */
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

// Prints the wall-clock time of the window's first paint in nanoseconds, then either
// quits or, for a memory reading, waits and prints the resident size.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window, int idleSeconds) : window(window), idleSeconds(idleSeconds) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window && event->type() == QEvent::Paint && !seen) {
            seen = true;
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("first-paint-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            // With idleSeconds 0 this still waits for the next turn of the event loop, so the
            // window handles the paint event before it closes.
            QTimer::singleShot(idleSeconds * 1000, window, [this] { Finish(); });
        }
        return false;
    }

private:
    void Finish() {
        if (idleSeconds > 0) PrintResidentSize();
        std::fflush(stdout);
        window->close();
        QCoreApplication::exit(0);
    }
    static void PrintResidentSize() {
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            char value[256];
            // A line such as "VmRSS:   51200 kB" gives the value "51200 kB".
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "VmRSS: %255[^\n]", value) == 1) std::printf("idle-rss %s\n", value);
            std::fclose(status);
        }
    }
    QWidget* window;
    int idleSeconds;
    bool seen = false;
};
