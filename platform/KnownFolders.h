#pragma once

#include <QString>

namespace kiroda {

// The user's Documents folder from the XDG user dirs, created when missing. Empty when
// it cannot be found or created. No trailing separator.
QString DocumentsFolder();

// The folder of the program's companion files (libraries, help file, uploader): the
// folder of the executable itself, never the current folder. Ends in '/'; empty when the
// executable's place cannot be found.
QString ProgramFolder();

}  // namespace kiroda
