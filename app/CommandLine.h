#pragma once

#include <optional>

namespace kiroda {

// Reads the command line before any window system is touched, so --help and --version
// answer without a display. Returns the exit code when the program ends here (0 after
// the help or the version, 2 after a wrong option, told on the standard error); nothing
// when it goes on to open its window. The options Qt itself takes (-platform, -style,
// -display, ...) are let through for the application object.
std::optional<int> HandleCommandLine(int argc, char** argv);

}  // namespace kiroda
