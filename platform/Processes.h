#pragma once

#include <QString>

#include <sys/types.h>

namespace kiroda {

// True when one of the user's own processes runs the program of that name, compared
// without regard to letter case. The process list is read from /proc.
bool IsProcessRunning(const QString& name);

// The base name of the program the process runs, or "<unknown>" when it is not one of
// ours (its executable cannot be read) or is gone. A script counts by its own name, as the
// kernel records it, not by its interpreter's.
QString GetProcessName(pid_t pid);

}  // namespace kiroda
