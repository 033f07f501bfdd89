// libMicArrayHelper.so: tells the program whether the notebook's microphone array is there.
#include "micarray/PulseSources.h"

#include <algorithm>

// 1 when the sound server has a capture source that counts as the array (see
// IsMicArray: built in, two or more channels, not a monitor), else 0. A server that
// cannot be reached within two seconds counts as no array.
extern "C" __attribute__((visibility("default"))) int GetMicArrayStatus(void) {
    kiroda::PulseConnection pulse;
    const std::vector<kiroda::SourceSummary> sources = pulse.Sources();
    return std::any_of(sources.begin(), sources.end(), kiroda::IsMicArray) ? 1 : 0;
}
