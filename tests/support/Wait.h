#pragma once

#include <functional>

namespace kiroda::test {

// Handles the program's events until condition holds; false when it did not within
// timeoutMs. The bounds are generous: a loaded two-core machine under a sanitizer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// Handles the program's events for ms, so that timers and posted events run: for a test
// that lets time pass on purpose, never to wait for a state.
void RunFor(int ms);

}  // namespace kiroda::test
