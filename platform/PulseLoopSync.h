#pragma once

// libpulse's threaded main loop takes and gives up its lock inside libpulse: when it is
// locked, unlocked, waited on and signalled, and on the loop thread, which runs our
// callbacks with it held. ThreadSanitizer does not look inside libpulse, so it sees none
// of these hand-overs, and what one side wrote under the lock looks unordered against the
// other. Every hand-over goes through here and tells it so; without ThreadSanitizer these
// are the plain calls. Header only, like PulseRef.h.
#include <pulse/thread-mainloop.h>

#include "platform/HandOver.h"

namespace kiroda {

namespace pulseloop {

// The one point every hand-over names. Not the loop's own address: a callback learns its
// loop only from memory the other side wrote, which it may read only once it holds the lock.
inline char syncPoint;

// The lock was taken: whatever its last holder wrote is seen.
inline void Taken() { TakingOver(&syncPoint); }

// The lock is about to be given up: what was written so far is handed on.
inline void GivingUp() { HandingOver(&syncPoint); }

}  // namespace pulseloop

inline void LockPulseLoop(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_lock(loop);
    pulseloop::Taken();
}

inline void UnlockPulseLoop(pa_threaded_mainloop* loop) {
    pulseloop::GivingUp();
    pa_threaded_mainloop_unlock(loop);
}

// Gives the lock up while waiting and holds it again on return.
inline void WaitOnPulseLoopSignal(pa_threaded_mainloop* loop) {
    pulseloop::GivingUp();
    pa_threaded_mainloop_wait(loop);
    pulseloop::Taken();
}

// With the lock held; the woken waiter takes it once the signaller gives it up.
inline void SignalPulseLoop(pa_threaded_mainloop* loop) {
    pulseloop::GivingUp();
    pa_threaded_mainloop_signal(loop, 0);
}

// For the length of a callback libpulse runs with the loop locked: its first line.
class PulseLoopCallback {
public:
    PulseLoopCallback() { pulseloop::Taken(); }
    ~PulseLoopCallback() { pulseloop::GivingUp(); }
    PulseLoopCallback(const PulseLoopCallback&) = delete;
    PulseLoopCallback& operator=(const PulseLoopCallback&) = delete;
};

}  // namespace kiroda
