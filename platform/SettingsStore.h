#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kiroda {

// The program's own settings: an INI file $XDG_CONFIG_HOME/Borvane/Kiroda.conf. Each
// write goes to disk durably (a flush and a rename), which a slow or stalled disk makes
// long, so writes and removals are carried out in order on a thread of their own; a
// read sees what was last asked for, written yet or not. The writes still queued at the
// program's end are carried out before it ends; what was to follow them is dropped then,
// so the program flushes the settings before it lets its parts go.
class SettingsStore {
public:
    static QString FilePath();

    // Nothing when the key is missing or does not hold a 32-bit unsigned number.
    static std::optional<uint32_t> ReadUInt32(const QString& key);
    // written, when given, learns on the UI thread whether the value reached the file.
    static void WriteUInt32(const QString& key, uint32_t value, std::function<void(bool)> written = {});
    static void Remove(const QString& key);
    // Runs then on the settings' thread once everything asked for before is on disk (or
    // failed to get there): what must not happen before the settings are kept.
    static void AfterWrites(std::function<void()> then);
    // Waits at most bound until everything asked for is on disk; false when it is not.
    static bool Flush(std::chrono::milliseconds bound);
};

}  // namespace kiroda
