// libpulse objects given back by hand, which the check must find.
#include <pulse/pulseaudio.h>

void Drop(pa_mainloop* loop, pa_context* context, pa_operation* operation) {
    pa_operation_unref(operation);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
}
