#pragma once

// The bounded wait on a libpulse threaded main loop. Header only, next to the holders in
// PulseRef.h, so that whatever holds a threaded loop waits on it the same way.
#include <pulse/context.h>
#include <pulse/rtclock.h>
#include <pulse/thread-mainloop.h>

#include "platform/PulseLoopSync.h"

#include <chrono>

namespace kiroda {

// With the loop locked, waits until done() holds, the bound passes or the context's
// connection breaks, giving up the lock while waiting; returns done(). A timer on the
// loop's monotonic clock wakes the wait when the bound is up, so a server that never
// answers costs the bound and no more.
template <typename Done>
bool WaitOnPulseLoop(pa_threaded_mainloop* loop, pa_context* context, std::chrono::milliseconds bound, Done done) {
    struct Timeout {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } timeout{loop};
    const auto onTimeout = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        const PulseLoopCallback turn;
        auto* t = static_cast<Timeout*>(data);
        t->passed = true;
        SignalPulseLoop(t->loop);
    };
    const auto micros = static_cast<pa_usec_t>(std::chrono::microseconds(bound).count());
    pa_time_event* timer = pa_context_rttime_new(context, pa_rtclock_now() + micros, onTimeout, &timeout);
    if (!timer) return done();
    while (!done() && !timeout.passed && PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) WaitOnPulseLoopSignal(loop);
    pa_threaded_mainloop_get_api(loop)->time_free(timer);
    return done();
}

}  // namespace kiroda
