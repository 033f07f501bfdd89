#pragma once

#include <chrono>

namespace kiroda {

// How long after start-up the work the program needs soon but not for its first paint
// (the icons, the first microphone lookup) waits: by then the window has been drawn.
inline constexpr std::chrono::seconds DeferredStartupWork{1};

}  // namespace kiroda
