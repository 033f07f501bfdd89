#pragma once

// Whether this process has a library mapped, by the end of its path: what a test reads
// to see that something was, or was not yet, loaded.
#include <fstream>
#include <string>
#include <string_view>

namespace kiroda::test {

inline bool IsMapped(std::string_view pathEnd) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= pathEnd.size() && line.compare(line.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
            return true;
    return false;
}

// Whether any library under a folder of that name is mapped.
inline bool IsMappedUnder(std::string_view folder) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(folder) != std::string::npos) return true;
    return false;
}

}  // namespace kiroda::test
