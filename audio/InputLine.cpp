/*
 * Picks a capture source's port by a text in its name or description and makes it active on the
 * sound server. PortToEnable decides from a source summary alone; EnableSourcePort fetches the
 * live summaries, asks it and sends a change only when it names a port.
 */
#include "audio/InputLine.h"

#include "core/HResult.h"

#include <algorithm>

namespace kiroda {
namespace {

bool Matches(const SourcePort& port, const QString& text) {
    return QString::fromStdString(port.name).contains(text, Qt::CaseSensitive) ||
           QString::fromStdString(port.description).contains(text, Qt::CaseSensitive);
}

}  // namespace

std::optional<std::string> PortToEnable(const SourceSummary& source, const QString& text) {
    const auto& ports = source.ports;
    const auto active = std::find_if(ports.begin(), ports.end(),
                                     [&](const SourcePort& port) { return port.name == source.activePort; });
    // An active match is kept even if it is marked unavailable or another match comes earlier in
    // the list. With "Line In" and "Internal Microphone" listed, the text "Microphone" gives the
    // second port while "Line In" is active, and none once the second is.
    if (active != ports.end() && Matches(*active, text)) return std::nullopt;
    const auto wanted = std::find_if(ports.begin(), ports.end(),
                                     [&](const SourcePort& port) { return port.available && Matches(port, text); });
    if (wanted == ports.end()) return std::nullopt;
    return wanted->name;
}

int32_t EnableSourcePort(const std::string& sourceName, const QString& text) {
    PulseConnection pulse;
    const std::vector<SourceSummary> sources = pulse.Sources();
    const auto source =
        std::find_if(sources.begin(), sources.end(), [&](const SourceSummary& s) { return s.name == sourceName; });
    if (source == sources.end()) return E_FAIL;
    const std::optional<std::string> port = PortToEnable(*source, text);
    // No port means either that the active one matches or that no available one does; the caller
    // gets S_OK for both.
    if (!port) return S_OK;
    return pulse.SetSourcePort(sourceName, *port) ? S_OK : E_FAIL;
}

}  // namespace kiroda
