#pragma once

// The only place where libpulse objects are given back: main loops, contexts and
// operations are held in these everywhere else. Header only, so that the helper library,
// which links nothing of the program's, holds them the same way.
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include "platform/PulseLoopSync.h"

#include <memory>

namespace kiroda {

struct PulseOperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
// Adopts the reference a request returns.
using PulseOperation = std::unique_ptr<pa_operation, PulseOperationUnref>;

// The context lets go of its owner's callbacks before it disconnects, so that the
// disconnection reaches no owner that is going away. On a threaded loop the owner drops
// the context with the loop locked.
struct PulseContextUnref {
    void operator()(pa_context* context) const {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
using PulseContext = std::unique_ptr<pa_context, PulseContextUnref>;

struct PulseMainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
using PulseMainloop = std::unique_ptr<pa_mainloop, PulseMainloopFree>;

// Ends the loop's thread before freeing it; never dropped on that thread itself. What the
// loop thread wrote is seen afterwards: it ends inside libpulse.
struct PulseThreadedMainloopFree {
    void operator()(pa_threaded_mainloop* loop) const {
        pa_threaded_mainloop_stop(loop);
        pulseloop::Taken();
        pa_threaded_mainloop_free(loop);
    }
};
using PulseThreadedMainloop = std::unique_ptr<pa_threaded_mainloop, PulseThreadedMainloopFree>;

// Holds a threaded loop's lock for a scope.
class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop) : loop(loop) { LockPulseLoop(loop); }
    ~PulseLoopLock() { UnlockPulseLoop(loop); }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* loop;
};

}  // namespace kiroda
