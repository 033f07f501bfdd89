/*
 * Keeps the mode as a number under one key in SettingsStore and reads it back; a failed write is
 * only reported to the debug output.
 */
#include "controller/ModeState.h"

#include "platform/DebugOutput.h"
#include "platform/SettingsStore.h"

namespace kiroda {
namespace {
const QString key = QStringLiteral("ModeState");
}

void WriteModeState(RecordingMode mode) {
    SettingsStore::WriteUInt32(key, static_cast<uint32_t>(mode), [](bool written) {
        if (!written) OutputDebugString(QStringLiteral("save registry error"));
    });
}

uint32_t ReadModeState() { return SettingsStore::ReadUInt32(key).value_or(0); }

}  // namespace kiroda
