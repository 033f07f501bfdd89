#include "media/RecordingSession.h"

#include "core/Events.h"
#include "media/MediaWorker.h"
#include "media/RecordingEndTexts.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>

#include <utility>

namespace kiroda {

RecordingSession::RecordingSession(Setup given)
    : setup(std::move(given)), notifyTarget(setup.notifyTarget), fileName(setup.fileName) {}

RecordingSession::~RecordingSession() {
    if (concluded) return;
    Close();
    MediaWorker::Shared().Drain();
    // The queued end runs no more once this is gone: it is made here.
    if (!concluded) Conclude();
}

void RecordingSession::Start(ElementRef built, std::unique_ptr<RecordingBranches> given) {
    graph = std::move(built);
    branches = std::move(given);
    events.Attach(graph.get(), this);
    MediaWorker::Shared().Post([this] { startResult = Run(); }, this, [this] { Began(); });
}

// The order of the steps is the recorder's: its sources, the writer, the links, then the
// graph runs. A start that fails closes what it made at once.
HRESULT RecordingSession::Run() {
    HRESULT hr = branches->AddSources(graph.get());
    std::unique_ptr<AsfWriter> made;
    if (hr == S_OK) hr = AsfWriter::Add(graph.get(), fileName, setup.streams, made);
    if (made) {
        std::lock_guard lock(writerMutex);
        writer = std::move(made);
    }
    if (hr == S_OK) hr = branches->ConnectGraph(graph.get(), writer->Element());
    if (hr == S_OK && gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) hr = E_FAIL;
    if (hr != S_OK) {
        kept = CloseFile();
        return hr;
    }
    ran = true;
    // The devices get going some hundred milliseconds later; nothing waits for them,
    // a close before they do waits for them within the bound.
    writer->ExpectStart(setup.startBound);
    return hr;
}

void RecordingSession::Began() {
    // A recording stopped before it ran says nothing of its start any more.
    if (ending && startResult == S_OK) return;
    if (startResult != S_OK) {
        OutputDebugString(QStringLiteral("recording did not start: %1").arg(static_cast<uint32_t>(startResult), 0, 16));
        // Stopped meanwhile: the close on its way ends it.
        if (ending) return;
        ending = true;
        concluded = true;
        const QString text = setup.startText ? setup.startText(startResult) : QString();
        if (QObject* target = notifyTarget.data())
            QCoreApplication::postEvent(target, new RecordingStartedEvent(startResult, text));
        else if (!text.isEmpty())
            ShowMessage(setup.messageParent, text);
        return;
    }
    if (QObject* target = notifyTarget.data()) QCoreApplication::postEvent(target, new RecordingStartedEvent(S_OK, {}));
    GstElement* source = branches->SoundSource();
    const QString microphone = source ? QString::fromUtf8(GST_OBJECT_NAME(source)) : QString();
    watch.Watch(source, SoundSourceWatch::SourceName(source), [this, microphone] {
        OutputDebugString(QStringLiteral("capture source %1 went away").arg(microphone));
        EndByItself({GraphEvent::DeviceLost, QStringLiteral("its sound source went away"), microphone});
    });
}

bool RecordingSession::Started() const {
    std::lock_guard lock(writerMutex);
    return writer && writer->Started();
}

void RecordingSession::Close() {
    if (std::exchange(ending, true)) return;
    watch.Stop();
    MediaWorker::Shared().Post([this] { kept = CloseFile(); }, this, [this] { Conclude(); });
}

// A source that failed or moved cannot be trusted to send end of stream; the writer's
// own inputs can always take it. A recording stopped at once still waits for its first
// sound and picture, so that it holds every stream.
bool RecordingSession::CloseFile() {
    // A start that failed closed it already; a second mend would find the file it removed gone.
    if (std::exchange(fileClosed, true)) return kept;
    AsfWriter* const file = writer.get();
    if (std::exchange(ran, false) && file) {
        if (!file->AwaitStart()) OutputDebugString(QStringLiteral("no sound or picture from the capture devices yet"));
        if (!file->Finish(CloseBound))
            OutputDebugString(QStringLiteral("The recording did not end in time; its file is closed as it is"));
    }
    if (graph) gst_element_set_state(graph.get(), GST_STATE_NULL);
    const bool unwritten = file && file->MendFile() == AsfFile::Mended::RemovedUnwritten;
    const bool writeFailed = events.TakeWriteFailure() || writeFailure;
    events.Detach();
    // A file the muxer never wrote a packet to is gone without a word when nothing was
    // captured; when the disk refused the packets, the user must hear of it.
    return !(unwritten && writeFailed);
}

void RecordingSession::Conclude() {
    concluded = true;
    if (writer) {
        fileName = writer->FileName();
        writer->ReportSavedAgain(notifyTarget.data(), setup.messageParent);
    }
    if (!kept)
        Report(NothingWrittenText(), true);
    else if (!failure.isEmpty())
        Report(failure, false);
    else if (QObject* target = notifyTarget.data())
        QCoreApplication::postEvent(target, new RecordingClosedEvent);
}

bool RecordingSession::event(QEvent* e) {
    if (e->type() != ToQEventType(EventType::GraphNotify)) return QObject::event(e);
    HandleGraphEvents();
    return true;
}

void RecordingSession::HandleGraphEvents() {
    GraphEvent ev;
    while (!ending && events.Next(ev)) {
        // End of stream only comes from the close, which waits for it itself.
        if (ev.kind == GraphEvent::Complete) continue;
        OutputDebugString(QStringLiteral("recording failed in %1: %2").arg(ev.source, ev.detail));
        EndByItself(ev);
    }
}

void RecordingSession::EndByItself(const GraphEvent& ev) {
    if (ending) return;
    GstElement* source = branches ? branches->SoundSource() : nullptr;
    const bool microphone =
        ev.kind == GraphEvent::DeviceLost && source && ev.source == QString::fromUtf8(GST_OBJECT_NAME(source));
    failure = setup.failureText ? setup.failureText(ev, microphone) : RecordingEndedText(ev.kind, QString());
    writeFailure = ev.kind == GraphEvent::WriteFailed;
    Close();
}

// The dialog ends its recording and tells the user; alone, the recorder tells.
void RecordingSession::Report(const QString& text, bool nothingKept) {
    if (QObject* target = notifyTarget.data())
        QCoreApplication::postEvent(target, new RecordingFailedEvent(text, nothingKept));
    else
        ShowMessage(setup.messageParent, text);
}

}  // namespace kiroda
