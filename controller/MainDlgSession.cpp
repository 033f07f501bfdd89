// Session and power events: losing the console or suspending stops what runs.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "platform/DebugOutput.h"
#include "platform/SessionEvents.h"

namespace kiroda {

// Returns the code it was given, whichever case ran; MainDlg::event, which calls this for a
// SessionChange event, drops the result.
uint32_t MainDlg::OnSessionChange(uint32_t code) {
    switch (code) {
    case WTS_CONSOLE_CONNECT:
        ApplyRememberedMode();
        OutputDebugString(QStringLiteral("WTS_CONSOLE_CONNECT"));
        consoleConnected = true;
        break;
    case WTS_CONSOLE_DISCONNECT:
        // The mode is stored before the activity stops; the counterpart is ApplyRememberedMode at
        // WTS_CONSOLE_CONNECT.
        WriteModeState(Mode());
        StopCurrentActivity();
        OutputDebugString(QStringLiteral("WTS_CONSOLE_DISCONNECT"));
        // OnPowerBroadcast reads this flag: while it is false, a suspend stores and stops nothing
        // and a resume applies no mode.
        consoleConnected = false;
        break;
    // Logon, logoff, lock and unlock are only logged, so nothing here stops on a lock.
    case WTS_SESSION_LOGON: OutputDebugString(QStringLiteral("WTS_SESSION_LOGON")); break;
    case WTS_SESSION_LOGOFF: OutputDebugString(QStringLiteral("WTS_SESSION_LOGOFF")); break;
    case WTS_SESSION_LOCK: OutputDebugString(QStringLiteral("WTS_SESSION_LOCK")); break;
    case WTS_SESSION_UNLOCK: OutputDebugString(QStringLiteral("WTS_SESSION_UNLOCK")); break;
    default: break;
    }
    return code;
}

int MainDlg::OnPowerBroadcast(uint32_t code) {
    switch (code) {
    case PBT_APMQUERYSUSPEND: OutputDebugString(QStringLiteral("PBT_APMQUERYSUSPEND ")); break;
    case PBT_APMQUERYSUSPENDFAILED: OutputDebugString(QStringLiteral("PBT_APMQUERYSUSPENDFAILED ")); break;
    case PBT_APMSUSPEND:
        // After WTS_CONSOLE_DISCONNECT the mode is already stored and the activity stopped, so a
        // suspend then only logs.
        if (consoleConnected) {
            WriteModeState(Mode());
            StopCurrentActivity();
        }
        OutputDebugString(QStringLiteral("PBT_APMSUSPEND"));
        break;
    case PBT_APMRESUMECRITICAL: OutputDebugString(QStringLiteral("PBT_APMRESUMECRITICAL ")); break;
    case PBT_APMRESUMESUSPEND:
        // Without the console the mode waits for WTS_CONSOLE_CONNECT, which applies it.
        if (consoleConnected) ApplyRememberedMode();
        OutputDebugString(QStringLiteral("PBT_APMRESUMESUSPEND "));
        break;
    case PBT_APMPOWERSTATUSCHANGE: OutputDebugString(QStringLiteral("PBT_APMPOWERSTATUSCHANGE")); break;
    case PBT_APMRESUMEAUTOMATIC: OutputDebugString(QStringLiteral("PBT_APMRESUMEAUTOMATIC ")); break;
    default: break;
    }
    return 0;
}

}  // namespace kiroda
