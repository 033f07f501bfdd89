#pragma once

#include "core/IAudioRecorder.h"
#include "media/AsfWriter.h"
#include "media/GraphEvents.h"
#include "media/GstRef.h"
#include "media/RecordingEnd.h"
#include "media/SoundSourceWatch.h"

#include <QObject>

#include <future>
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
    void SetNotifyTarget(QObject* target) { end.SetNotifyTarget(target); }

    // The steps of Start, in order.
    HRESULT AddSources();
    HRESULT SelectCaptureDevice();
    HRESULT EnableInputLine(const QString& text);
    HRESULT ConnectGraph();

    bool IsRecording() const { return running; }
    // True once the file has the first sound: Start does not wait for it.
    bool Started() const { return writer && writer->Started(); }
    // The file of the current or the last recording.
    QString FileName() const { return fileName; }
    // How long a Stop right after Start waits for the first sound.
    static constexpr std::chrono::milliseconds StartBound{1000};

protected:
    bool event(QEvent* event) override;

private:
    // EnableInputLine on a worker; AwaitInputLine waits until it is done, before the
    // graph plays and before anything it reads changes.
    void EnableInputLineMeanwhile(const QString& text);
    void AwaitInputLine();
    void HandleGraphEvents();
    void EndByItself(const QString& text, bool writeFailed = false);
    // Ends the recording; false when its file had to go, for the disk took none of it.
    bool Close();

    EncoderPreload preload;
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
    std::future<HRESULT> inputLine;  // EnableInputLine, on a worker during Start
    bool running = false;
    SoundSourceWatch watch;
    QString fileName;
    RecordingEnd end;
};

}  // namespace kiroda
