#include "DebugOutput.h"

#include <QMutex>

#include <cstdio>

namespace kiroda {
namespace {

// Debug texts may come from a tracing worker as well as the UI thread.
QMutex sinkMutex;
DebugSink& Sink() {
    static DebugSink sink;
    return sink;
}

}  // namespace

void OutputDebugString(const QString& text) {
    QMutexLocker lock(&sinkMutex);
    if (Sink()) {
        Sink()(text);
        return;
    }
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "kiroda: %s\n", line.toUtf8().constData());
}

void SetDebugSink(DebugSink sink) {
    QMutexLocker lock(&sinkMutex);
    Sink() = std::move(sink);
}

}  // namespace kiroda
