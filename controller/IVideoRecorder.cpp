/*
 * Defines the program-wide flag the header declares, false at start.
 */
#include "controller/IVideoRecorder.h"

namespace kiroda {

std::atomic<bool> videoGraphStarted{false};

}  // namespace kiroda
