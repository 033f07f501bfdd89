#pragma once

#include <QString>

#include <functional>

namespace kiroda {

// The program's debug trace: one line per text on standard error, prefixed "kiroda: ".
// Texts are kept exactly as written (a leading newline or trailing blank included);
// only the line written to the terminal has its line breaks folded.
void OutputDebugString(const QString& text);

// Tests install a sink to capture the texts; an empty function restores the terminal.
using DebugSink = std::function<void(const QString&)>;
void SetDebugSink(DebugSink sink);

}  // namespace kiroda
