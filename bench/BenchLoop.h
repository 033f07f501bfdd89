#pragma once

// What the benchmarks measure with: the UI's own loop and the process's CPU time.
#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>

namespace kiroda::bench {

// The UI's own loop, idle between events, as in the program.
inline void RunFor(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace kiroda::bench
