#pragma once

#include "core/RecordingMode.h"

#include <cstdint>

namespace kiroda {

// The remembered mode, the program's only setting of its own.
void WriteModeState(RecordingMode mode);
// The stored value unchecked; 0 when missing or not a 32-bit unsigned number.
uint32_t ReadModeState();

}  // namespace kiroda
