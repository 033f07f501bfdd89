#pragma once

// What the video tests share: owner windows like the dialog's, captured messages and
// debug texts, waiting with the UI running, and an independent look at a file.
#include "core/VideoWindows.h"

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

// Starts the sound server with a microphone that delivers in real time: the rig's sine
// source hands a GStreamer capture only a few buffers a second. A null source records
// silence at the real rate and starts at once.
bool StartSoundWithRealTimeMicrophone();

// Runs the UI until condition holds or ms have passed; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int ms);
void RunFor(int ms);

struct StreamInfo {
    QString type;
    QString codec;
    double start = -1;
    double end = -1;  // where its last packet ends
    int packets = 0;
    double longestGap = 0;  // between one packet's end and the next one's start, seconds
    int width = 0;
    int height = 0;
};

struct FileInfo {
    bool probed = false;
    double duration = -1;
    std::vector<StreamInfo> streams;
    QString decodeErrors;  // what ffmpeg says while decoding the whole file
};

// The file as ffprobe and ffmpeg see it.
FileInfo Probe(const QString& path);

// The size of the pictures a view gets; empty before the first.
QSize PictureSizeOf(const VideoRenderer* view);
// The frame rate of the pictures a view gets, 0 before the first.
double PictureRateOf(const VideoRenderer* view);
// The recording has begun: both streams have had their first output encoded. A busy
// machine's devices may take seconds.
bool RecordingBegins(VideoRecorder& recorder);
// The tracer's frames have come: they come through a branch of their own, which on a
// busy machine may take its first picture after the views have theirs.
bool FramesArrive(VideoRecorder& recorder);

// The file's first sound stream as ffmpeg decodes it, mono at 44.1 Hz, sample after
// sample whatever the packets' times say.
std::vector<int16_t> DecodeSound(const QString& path);

// An image whose quadrants are red, green (top), blue, white (bottom), for a camera.
QString WriteQuadrantImage(const QString& folder, int width, int height);

}  // namespace kiroda::test

// Lets the tests print texts readably.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
