#pragma once

class QEventLoop;

namespace kiroda {

// A wait on the UI thread that keeps the window painting and handling timers and
// notifications but takes no user input meanwhile.
class InputDeferringWait {
public:
    // What becomes of the input made during the wait.
    enum class Afterwards {
        Handle,  // handled once the wait is over
        Drop,    // it went to a window that could not answer: dropped, not replayed
    };

    InputDeferringWait() = default;
    InputDeferringWait(const InputDeferringWait&) = delete;
    InputDeferringWait& operator=(const InputDeferringWait&) = delete;

    // Waits ms, or until End; nothing is waited for when ms is not positive.
    void Wait(int ms, Afterwards afterwards);
    // Ends the wait running now at once; one waited for later is waited for in full.
    void End();

private:
    QEventLoop* running = nullptr;
};

}  // namespace kiroda
