#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

#include <gst/gst.h>

class QObject;
class QWidget;

namespace kiroda {

class AsfWriter;
class GraphEvents;

// How a recording ends, the same for sound and video: its file is closed within one
// bound and mended, and a recording that ends by itself (a device failed, the disk is
// full) or of which nothing could be written is reported one way: a
// RecordingFailedEvent to the notify target or, without one, a message to the user.
class RecordingEnd {
public:
    // Long enough for the encoders to drain a few seconds of backlog.
    static constexpr std::chrono::seconds CloseBound{5};

    void SetNotifyTarget(QObject* target) { notifyTarget = target; }
    QObject* NotifyTarget() const { return notifyTarget.data(); }
    // The window messages are shown over when there is no notify target.
    void SetMessageParent(QWidget* parent) { messageParent = parent; }

    // Closes the recording's file: when the graph ran, ends the writer's streams and waits
    // for the file's end (CloseBound), then stops the graph, mends the file and stops
    // taking its events. False when the file had to go, for the disk took none of it.
    // The recorder releases the rest.
    bool CloseFile(GstElement* graph, AsfWriter* writer, bool ran, GraphEvents& events);

    // A release of the recording (which closes its file with CloseFile): reports that
    // nothing could be written when it says so.
    void Release(const std::function<bool()>& release);
    // A recording that ended by itself: releases it, then reports text, or that nothing
    // could be written when the disk refused it all.
    void Fail(const QString& text, bool writeFailed, const std::function<bool()>& release);

private:
    void Report(const QString& text, bool nothingKept);

    QPointer<QObject> notifyTarget;
    QWidget* messageParent = nullptr;
    bool writeFailure = false;  // the recording being ended could not be written
};

}  // namespace kiroda
