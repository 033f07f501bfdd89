#pragma once

// Tells ThreadSanitizer of a hand-over it cannot see: one made under a lock inside a
// library it does not look into (GStreamer's pad and bus locks, libpulse's loop lock,
// GLib's queues). HandingOver on the giving side after its writes, TakingOver on the
// taking side before its reads, both naming the same point. Without ThreadSanitizer
// they are nothing.
#if defined(__SANITIZE_THREAD__)
#define KIRODA_HAND_OVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIRODA_HAND_OVER 1
#endif
#endif

#ifdef KIRODA_HAND_OVER
#include <sanitizer/tsan_interface.h>
#endif

namespace kiroda {

inline void HandingOver([[maybe_unused]] const void* point) {
#ifdef KIRODA_HAND_OVER
    __tsan_release(const_cast<void*>(point));
#endif
}

inline void TakingOver([[maybe_unused]] const void* point) {
#ifdef KIRODA_HAND_OVER
    __tsan_acquire(const_cast<void*>(point));
#endif
}

}  // namespace kiroda
