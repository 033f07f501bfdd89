#pragma once

#include "core/IAudioRecorder.h"
#include "media/AsfWriter.h"
#include "media/GraphEvents.h"
#include "media/GstRef.h"
#include "media/SoundSourceWatch.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

namespace kiroda {

// Records Solo and Conference to ".wma". Plain arrangement: the first audio capture
// device into the writer. Array arrangement: the array's processing filter ("DMO
// filter") into a tee that feeds the writer and the speakers.
//
// Every end of a recording finishes the file: Stop sends end of stream and waits for it
// (bounded) before the graph goes to NULL. When the capture device fails or goes away,
// or the file cannot be written, the recorder ends the recording itself, closes the
// file and posts a RecordingFailedEvent to its notify target.
class AudioRecorder : public QObject, public IAudioRecorder {
public:
    AudioRecorder();
    ~AudioRecorder() override;

    HRESULT Start(const QString& recordingFile, bool useMicArray) override;
    void Stop() override;

    // Where a recording that ends by itself is reported; without one the recorder tells
    // the user itself.
    void SetNotifyTarget(QObject* target) { notifyTarget = target; }

    // The steps of Start, in order.
    HRESULT AddSources();
    HRESULT SelectCaptureDevice();
    HRESULT EnableInputLine(const QString& text);
    HRESULT ConnectGraph();

    bool IsRecording() const { return running; }
    // The file of the current or the last recording.
    QString FileName() const { return fileName; }
    // How long Stop waits for the end of stream to reach the file.
    static constexpr std::chrono::milliseconds CloseBound{3000};
    // How long Start waits for the first sound.
    static constexpr std::chrono::milliseconds StartBound{1000};

protected:
    bool event(QEvent* event) override;

private:
    void HandleGraphEvents();
    void EndByItself(const QString& text);
    // Ends the recording; false when its file had to go, for the disk took none of it.
    bool Close();
    void Report(const QString& text, bool nothingKept);

    bool useArray = false;
    ElementRef graph;
    GraphEvents events;
    ElementRef captureFilter;
    std::unique_ptr<AsfWriter> writer;
    ElementRef arrayFilter;
    ElementRef tee;
    ElementRef renderer;

    ElementRef source;       // the pulsesrc of either arrangement
    std::string sourceName;  // the server's source it was opened on
    bool writeFailure = false;  // the recording being ended could not be written
    bool running = false;
    SoundSourceWatch watch;
    QString fileName;
    QPointer<QObject> notifyTarget;
};

}  // namespace kiroda
