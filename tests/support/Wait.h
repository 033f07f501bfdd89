#pragma once

#include <QtGlobal>

#include <functional>

namespace kiroda::test {

// Handles the program's events until condition holds; false when it did not within
// timeoutMs. The bounds are generous: a loaded two-core machine under a sanitizer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// Handles the program's events for ms, so that timers and posted events run: for a test
// that lets time pass on purpose, never to wait for a state.
void RunFor(int ms);

// How long a command may hold the window in a test that bounds it: a sanitizer makes
// every allocation slow (its unwinding), so it gets ten times as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr qint64 CommandBoundMs = 1000;
#else
inline constexpr qint64 CommandBoundMs = 100;
#endif

}  // namespace kiroda::test
