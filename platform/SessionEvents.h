#pragma once

// What the session watcher tells the dialog of the session and of the power: the codes as
// the session handler knows them and the events that carry them.
#include "core/Events.h"

#include <cstdint>

namespace kiroda {

// Codes as the session handler knows them.
enum SessionCode : uint32_t {
    WTS_CONSOLE_CONNECT = 1,
    WTS_CONSOLE_DISCONNECT = 2,
    WTS_REMOTE_CONNECT = 3,
    WTS_REMOTE_DISCONNECT = 4,
    WTS_SESSION_LOGON = 5,
    WTS_SESSION_LOGOFF = 6,
    WTS_SESSION_LOCK = 7,
    WTS_SESSION_UNLOCK = 8,
};

enum PowerCode : uint32_t {
    PBT_APMQUERYSUSPEND = 0,
    PBT_APMQUERYSUSPENDFAILED = 2,
    PBT_APMSUSPEND = 4,
    PBT_APMRESUMECRITICAL = 6,
    PBT_APMRESUMESUSPEND = 7,
    PBT_APMPOWERSTATUSCHANGE = 10,
    PBT_APMRESUMEAUTOMATIC = 18,
};

class SessionChangeEvent : public QEvent {
public:
    explicit SessionChangeEvent(uint32_t code) : QEvent(ToQEventType(EventType::SessionChange)), code(code) {}
    const uint32_t code;
};

class PowerBroadcastEvent : public QEvent {
public:
    explicit PowerBroadcastEvent(uint32_t code) : QEvent(ToQEventType(EventType::PowerBroadcast)), code(code) {}
    const uint32_t code;
};

}  // namespace kiroda
