#pragma once

#include "media/GraphEvents.h"

#include <QCoreApplication>
#include <QString>

namespace kiroda {

// What the user is told of a recording that ended by itself, in the same words for a
// sound and a video recording. devices names what records: "the microphone" or "the
// webcam or the microphone".
inline QString RecordingEndedText(GraphEvent::Kind kind, const QString& devices) {
    if (kind == GraphEvent::WriteFailed)
        return QCoreApplication::translate(
            "RecordingEnd",
            "The recording was stopped: the disk is full or the file can not be written. What was "
            "recorded so far has been kept.");
    return QCoreApplication::translate(
               "RecordingEnd", "The recording was stopped: %1 stopped working. What was recorded so far has been kept.")
        .arg(devices);
}

// Not one whole packet of the recording reached the disk, so there is no file to keep.
inline QString NothingWrittenText() {
    return QCoreApplication::translate(
        "RecordingEnd", "The recording could not be saved: the disk is full or the file can not be written.");
}

}  // namespace kiroda
