#pragma once

class QEventLoop;

namespace kiroda {

// A wait on the UI thread that keeps the window painting and handling timers and
// notifications. The user's input meanwhile is held and handed to its windows, in the
// order it was made, once the wait is over.
class InputDeferringWait {
public:
    InputDeferringWait() = default;
    InputDeferringWait(const InputDeferringWait&) = delete;
    InputDeferringWait& operator=(const InputDeferringWait&) = delete;

    // Waits ms, or until End; nothing is waited for when ms is not positive.
    void Wait(int ms);
    // Ends the wait running now at once and drops the input it held: the window is
    // going away. A wait begun later is waited for in full.
    void End();

private:
    QEventLoop* running = nullptr;
    bool ended = false;
};

}  // namespace kiroda
