#pragma once

#include "micarray/PulseSources.h"

#include <QString>

#include <optional>

namespace kiroda {

// The port of a source to make active so that a line whose name contains text records:
// none when the active port already matches or no port does. A port matches when its
// name or description contains text, case-sensitively ("Microphone" matches "Internal
// Microphone", not "microphone"). A source records from one port at a time, so the
// first matching port that is not known to be unplugged is taken; nothing else changes.
std::optional<std::string> PortToEnable(const SourceSummary& source, const QString& text);

// Makes the matching port of the named source active. S_OK when there was nothing to
// do; E_FAIL when the source is unknown or the server refused.
int32_t EnableSourcePort(const std::string& sourceName, const QString& text);

}  // namespace kiroda
