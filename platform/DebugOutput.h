#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace kiroda {

Q_DECLARE_LOGGING_CATEGORY(debugTrace)

// The program's debug trace, debug messages of the logging category "kiroda": off by default, so a
// user starting the program from a terminal sees nothing; QT_LOGGING_RULES=kiroda.debug=true
// turns it on (one line per text, prefixed "kiroda: "). Texts are kept exactly as written
// (a leading newline or trailing blank included); only the printed line has its line
// breaks folded.
void OutputDebugString(const QString& text);

// Tests install a sink to capture the texts; an empty function restores the terminal.
using DebugSink = std::function<void(const QString&)>;
void SetDebugSink(DebugSink sink);

}  // namespace kiroda
