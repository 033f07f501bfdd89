#pragma once

// What the benchmarks that drive the program's own window share: its controls by id,
// the frames its views painted, and the process's resources.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <algorithm>

#include "video/VideoRenderer.h"
#include "core/ControlIds.h"

namespace kiroda::bench {

inline QWidget* Control(QWidget& dialog, int id) {
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        if (widget->property(kiroda::ControlIdProperty).toInt() == id) return widget;
    return nullptr;
}

inline QAbstractButton* Button(QWidget& dialog, int id) { return qobject_cast<QAbstractButton*>(Control(dialog, id)); }

// The frames the views now in the dialog have painted.
inline int FramesPainted(QWidget& dialog) {
    int frames = 0;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) frames += std::max(0, kiroda::FramesPaintedBy(widget));
    return frames;
}

// A value of /proc/self/status ("VmRSS", "Threads"), its first number.
inline long ProcessStatus(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline long OpenDescriptors() {
    return long(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

}  // namespace kiroda::bench
