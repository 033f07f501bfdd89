#pragma once

// What the video tests share: owner windows like the dialog's, captured messages and
// debug texts.
#include "core/VideoWindows.h"
#include "tests/support/FileProbe.h"
#include "tests/support/Wait.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <ostream>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kiroda {
class VideoRecorder;
class VideoRenderer;
}

namespace kiroda::test {

// The picture area: the whole view and the two halves, in a shown top-level window.
class PictureArea {
public:
    PictureArea();
    VideoWindows Windows() const { return {whole, right, left}; }
    QWidget top;
    QWidget* whole;
    QWidget* right;
    QWidget* left;
};

// Records the message boxes and debug texts while it lives.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    QStringList messages;
    QStringList debug;
};

// Starts the sound server with the rig's real-time microphone "microphone" in place of its
// sine source, which hands a GStreamer capture only a few buffers a second.
bool StartSoundWithRealTimeMicrophone();

// The size of the pictures a view gets; empty before the first.
QSize PictureSizeOf(const VideoRenderer* view);
// The frame rate of the pictures a view gets, 0 before the first.
double PictureRateOf(const VideoRenderer* view);
// The recording has begun: both streams have had their first output encoded. A busy
// machine's devices may take seconds.
bool RecordingBegins(VideoRecorder& recorder);
// Waits until the files of the recordings that ended are closed, on the media worker.
bool RecordingClosed(VideoRecorder& recorder);
// The tracer's frames have come: they come through a branch of their own, which on a
// busy machine may take its first picture after the views have theirs.
bool FramesArrive(VideoRecorder& recorder);

// An image whose quadrants are red, green (top), blue, white (bottom), for a camera.
QString WriteQuadrantImage(const QString& folder, int width, int height);

}  // namespace kiroda::test

// Lets the tests print texts readably.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
