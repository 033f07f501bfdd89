#pragma once

#include "core/IAudioRecorder.h"
#include "media/AsfWriter.h"
#include "media/RecordingSession.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace kiroda {

// Records Solo and Conference to ".wma". Plain arrangement: the first audio capture
// device into the writer. Array arrangement: the array's processing filter ("DMO
// filter") into a tee that feeds the writer and the speakers.
//
// Each recording is a RecordingSession: Start returns at once and the graph is built
// and run on the media worker, Stop closes the file there; the notify target hears that
// the recording started or could not, that its file is closed, or that it ended by
// itself (the capture device failed or went away, the file could not be written).
class AudioRecorder : public QObject, public IAudioRecorder {
public:
    AudioRecorder();
    ~AudioRecorder() override;

    HRESULT Start(const QString& recordingFile, bool useMicArray) override;
    void Stop() override;
    bool Closing() const override;

    // Where the recording's reports go; without one the recorder tells the user itself.
    void SetNotifyTarget(QObject* target) { notifyTarget = target; }

    // From Start until the recording ends, by Stop or by itself.
    bool IsRecording() const;
    // True once the file has the first sound: Start does not wait for it.
    bool Started() const;
    // The file of the current or the last recording; once closed, where it was kept.
    QString FileName() const;
    // How long a Stop right after Start waits for the first sound.
    static constexpr std::chrono::milliseconds StartBound{1000};

    // The source branches of one recording, in either arrangement; made on the media worker.
    class Sources : public RecordingBranches {
    public:
        explicit Sources(bool useArray) : useArray(useArray) {}

        // The steps of a start, in order.
        HRESULT AddSources(GstElement* graph) override;
        HRESULT SelectCaptureDevice(GstElement* graph);
        HRESULT EnableInputLine(const QString& text);
        HRESULT ConnectGraph(GstElement* graph, GstElement* writer) override;
        GstElement* SoundSource() const override { return source.get(); }

    private:
        const bool useArray;
        ElementRef captureFilter;
        ElementRef arrayFilter;
        ElementRef tee;
        ElementRef renderer;
        ElementRef source;       // the pulsesrc of either arrangement
        std::string sourceName;  // the server's source it was opened on
    };

private:
    // Drops the recordings whose files are closed.
    void Prune();

    EncoderPreload preload;
    QPointer<QObject> notifyTarget;
    // The last one is the current or the last recording; those before it still close.
    std::vector<std::unique_ptr<RecordingSession>> sessions;
};

}  // namespace kiroda
