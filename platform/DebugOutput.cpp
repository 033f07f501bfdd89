#include "platform/DebugOutput.h"

#include <QMutex>

namespace kiroda {

Q_LOGGING_CATEGORY(debugTrace, "kiroda", QtInfoMsg)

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
    // Qt's message pattern already starts the line with the category, "kiroda: ".
    qCDebug(debugTrace).noquote() << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void SetDebugSink(DebugSink sink) {
    QMutexLocker lock(&sinkMutex);
    Sink() = std::move(sink);
}

}  // namespace kiroda
