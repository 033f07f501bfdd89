#pragma once

#include "core/HResult.h"
#include "media/AsfWriter.h"
#include "media/GraphEvents.h"
#include "media/GstRef.h"
#include "media/SoundSourceWatch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;

namespace kiroda {

// The source branches a recorder gives its recording: added to the graph before the
// writer, and linked to it after. Both run on the media worker.
class RecordingBranches {
public:
    virtual ~RecordingBranches() = default;
    virtual HRESULT AddSources(GstElement* graph) = 0;
    virtual HRESULT ConnectGraph(GstElement* graph, GstElement* writer) = 0;
    // The microphone's element, whose sound source is watched; null when none.
    virtual GstElement* SoundSource() const = 0;
};

// One recording, the same for sound and video, from the start of its graph to the close
// of its file and the word of how it ended. It adds the writer to the recorder's
// branches, runs the graph, takes its events, watches the sound source, and closes the
// file: end of stream within CloseBound, the graph to NULL, the file mended. Starting and
// closing run on the media worker, so that no device, sound server or disk holds up the
// window; the notify target hears how it went: a RecordingStartedEvent once the graph
// runs or could not be made to, a RecordingFailedEvent for a recording that ended by
// itself or of which nothing could be written, a RecordingNoticeEvent for a file saved
// again, and a RecordingClosedEvent once a file that was stopped is closed. Without a
// target the user is told instead. Made, driven and destroyed on the UI thread.
class RecordingSession : public QObject {
public:
    // Long enough for the encoders to drain a few seconds of backlog.
    static constexpr std::chrono::seconds CloseBound{5};

    struct Setup {
        QObject* notifyTarget = nullptr;
        QWidget* messageParent = nullptr;  // of the messages without a target
        QString fileName;
        AsfWriter::Streams streams = AsfWriter::Streams::Sound;
        // How long a stop right after the start waits for the first sound and picture.
        std::chrono::milliseconds startBound{1000};
        // What the user is told of a recording that ended by itself; microphone when its
        // sound source posted the event or went away.
        std::function<QString(const GraphEvent& event, bool microphone)> failureText;
        // What the user is told of a start that failed with a result; empty: nothing.
        std::function<QString(HRESULT result)> startText;
    };

    explicit RecordingSession(Setup setup);
    // Closes a file still open and waits until it is.
    ~RecordingSession() override;
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // Records into the setup's file with graph, built and not running, and branches.
    void Start(ElementRef graph, std::unique_ptr<RecordingBranches> branches);
    // Ends the recording and closes its file; harmless when repeated.
    void Close();

    // From Start until the recording ends.
    bool Recording() const { return !ending; }
    // Once its file is closed and the end reported.
    bool Closed() const { return concluded; }
    // True once the file has the first output of every stream.
    bool Started() const;
    // The file; once closed, where it was kept.
    QString FileName() const { return fileName; }

protected:
    bool event(QEvent* event) override;

private:
    HRESULT Run();     // media worker
    void Began();      // UI thread
    bool CloseFile();  // media worker
    void Conclude();   // UI thread
    void HandleGraphEvents();
    void EndByItself(const GraphEvent& event);
    void Report(const QString& text, bool nothingKept);

    Setup setup;
    QPointer<QObject> notifyTarget;
    QString fileName;
    ElementRef graph;
    std::unique_ptr<RecordingBranches> branches;
    GraphEvents events;
    SoundSourceWatch watch;
    // The writer is made on the worker; Started asks it from the UI thread.
    mutable std::mutex writerMutex;
    std::unique_ptr<AsfWriter> writer;

    // Handed between the threads only through the worker's queue.
    HRESULT startResult = S_OK;
    bool ran = false;
    bool kept = true;
    bool writeFailure = false;
    bool fileClosed = false;  // the worker's alone
    // UI thread.
    bool ending = false;
    bool concluded = false;
    QString failure;  // the text of a recording that ended by itself
};

}  // namespace kiroda
