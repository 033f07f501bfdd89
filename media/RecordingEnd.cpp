#include "media/RecordingEnd.h"

#include "core/Events.h"
#include "media/AsfWriter.h"
#include "media/GraphEvents.h"
#include "media/RecordingEndTexts.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>

#include <utility>

namespace kiroda {

bool RecordingEnd::CloseFile(GstElement* graph, AsfWriter* writer, bool ran, GraphEvents& events) {
    // A source that failed or moved cannot be trusted to send EOS; the writer's own
    // input can always take it.
    if (ran && writer && !writer->Finish(CloseBound))
        OutputDebugString(QStringLiteral("The recording did not end in time; its file is closed as it is"));
    if (graph) gst_element_set_state(graph, GST_STATE_NULL);
    const bool unwritten = writer && writer->MendFile() == AsfFile::Mended::RemovedUnwritten;
    if (writer) writer->ReportSavedAgain(notifyTarget.data(), messageParent);
    bool writeFailed = std::exchange(writeFailure, false);
    writeFailed = events.TakeWriteFailure() || writeFailed;
    events.Detach();
    // A file the muxer never wrote a packet to is gone without a word when nothing was
    // captured; when the disk refused the packets, the user must hear of it.
    return !(unwritten && writeFailed);
}

void RecordingEnd::Release(const std::function<bool()>& release) {
    if (!release()) Report(NothingWrittenText(), true);
}

void RecordingEnd::Fail(const QString& text, bool writeFailed, const std::function<bool()>& release) {
    writeFailure = writeFailed;
    if (release())
        Report(text, false);
    else
        Report(NothingWrittenText(), true);
}

void RecordingEnd::Report(const QString& text, bool nothingKept) {
    // The dialog ends its recording and tells the user; alone, the recorder tells.
    if (QObject* target = notifyTarget.data())
        QCoreApplication::postEvent(target, new RecordingFailedEvent(text, nothingKept));
    else
        ShowMessage(messageParent, text);
}

}  // namespace kiroda
