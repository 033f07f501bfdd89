#pragma once

// The recorder tests' sound devices and the checks a recording must pass.
#include "core/HResult.h"
#include "tests/support/Microphones.h"
#include "tests/support/Wait.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kiroda::test {

// The recorder tests' sound devices on the test program's private sound server: the rig's
// real-time microphones (tests/support/Microphones.h), "mic" the only capture device the
// recorder finds, and a notebook's microphone array when a test adds one.
class AudioRig {
public:
    static AudioRig& Shared();

    QString LoadModule(const QStringList& arguments);
    void UnloadModule(const QString& index);

    void RemoveMicrophone();
    void RestoreMicrophone();
    // An internal multi-channel capture source, the notebook's array; returns its module.
    QString AddMicArray(int channels = 4, const QString& formFactor = QStringLiteral("internal"));

    // The name of the source the one recording stream reads, empty when none.
    QString RecordingSource();

private:
    AudioRig();
    QString mic;
};

// What two independent decoders say about a file's sound: GStreamer's and, through
// the rig's Probe, ffmpeg's.
struct Decoded {
    QString codec;
    int channels = 0;
    int rate = 0;
    double duration = -1;  // seconds
    double start = -1;     // ffprobe only
    QString decodeErrors;  // what ffmpeg says while decoding the whole file
};
Decoded DecodeWithGStreamer(const QString& path);
Decoded DecodeWithFfprobe(const QString& path);

// Keeps the events of one type posted to it; the text of a recorder's reports.
class EventTarget : public QObject {
public:
    explicit EventTarget(QEvent::Type type) : type(type) {}
    bool event(QEvent* e) override;
    const QEvent::Type type;
    int count = 0;
    QStringList texts;
    // Whatever the type: the results and texts of the recordings' starts, and how many
    // files were closed.
    QList<HRESULT> starts;
    QStringList startTexts;
    int closes = 0;
};

// A WMA v2 file made offline from a test tone, seconds long; with video, a WMV2 file
// with no sound at all.
QString MakeWmaFile(const QString& path, double seconds);
QString MakeVideoOnlyFile(const QString& path);

}  // namespace kiroda::test
