#pragma once

#include "core/HResult.h"

#include <QEvent>
#include <QString>

#include <cstdint>
#include <utility>

namespace kiroda {

// The events the media objects, the mixer and the session watcher hand the dialog: one
// event type per window message the dialog handles. They are posted (or, for a suspend
// that must be handled before the machine sleeps, sent) to the dialog and run on the UI
// thread. The session's and the power's own events are in platform/SessionEvents.h.
enum class EventType : int {
    GraphNotify = QEvent::User + 1,  // a player's bus has messages (WM_GRAPHNOTIFY)
    MixerControlChange,              // the master volume or mute changed (MM_MIXM_CONTROL_CHANGE)
    SessionChange,                   // console connect / disconnect, lock / unlock (WM_WTSSESSION_CHANGE)
    PowerBroadcast,                  // suspend / resume (WM_POWERBROADCAST)
    RecordingFailed,                 // a recording ended by itself: device gone, disk full
    RecordingNotice,                 // something the user must know about a recording that ended
    RecordingStarted,                // a recording's graph runs, or could not be made to
    RecordingClosed,                 // a recording's file is closed
};

inline QEvent::Type ToQEventType(EventType type) { return static_cast<QEvent::Type>(type); }

class GraphNotifyEvent : public QEvent {
public:
    GraphNotifyEvent() : QEvent(ToQEventType(EventType::GraphNotify)) {}
};

// What a recorder tells the dialog about a recording that ended; text is for the user.
class RecordingReportEvent : public QEvent {
public:
    RecordingReportEvent(EventType type, QString text) : QEvent(ToQEventType(type)), text(std::move(text)) {}
    const QString text;
};

// Posted by a recorder that had to end its recording; the file is already closed and
// text says why. nothingKept: no file could be kept, which the user learns also when the
// recording had already ended otherwise.
class RecordingFailedEvent : public RecordingReportEvent {
public:
    explicit RecordingFailedEvent(QString text, bool nothingKept = false)
        : RecordingReportEvent(EventType::RecordingFailed, std::move(text)), nothingKept(nothingKept) {}
    const bool nothingKept;
};

// Posted by a recorder whose recording ended but not quite as begun (its folder went
// away and it was saved again); text tells the user where it is.
class RecordingNoticeEvent : public RecordingReportEvent {
public:
    explicit RecordingNoticeEvent(QString text) : RecordingReportEvent(EventType::RecordingNotice, std::move(text)) {}
};

// Posted by a recorder once the recording it was asked to start runs (result S_OK)
// or could not: S_FALSE when a device is missing, which text tells; a failure otherwise.
class RecordingStartedEvent : public QEvent {
public:
    RecordingStartedEvent(HRESULT result, QString text)
        : QEvent(ToQEventType(EventType::RecordingStarted)), result(result), text(std::move(text)) {}
    const HRESULT result;
    const QString text;
};

// Posted by a recorder once the file of a recording that was stopped is closed and can
// be played.
class RecordingClosedEvent : public QEvent {
public:
    RecordingClosedEvent() : QEvent(ToQEventType(EventType::RecordingClosed)) {}
};

// A control of the mixer changed: mixer is the handle of the mixer that saw it, control
// the identifier of the control (the mute or the volume).
class MixerControlChangeEvent : public QEvent {
public:
    // With the mute and the volume (0..65535) as the server told them with the change.
    MixerControlChangeEvent(uintptr_t mixer, uint32_t control, uint32_t mute, uint32_t volume)
        : QEvent(ToQEventType(EventType::MixerControlChange)),
          mixer(mixer),
          control(control),
          mute(mute),
          volume(volume) {}
    const uintptr_t mixer;
    const uint32_t control;
    const uint32_t mute;
    const uint32_t volume;
};

}  // namespace kiroda
