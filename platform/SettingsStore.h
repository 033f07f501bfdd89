#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kiroda {

// The program's own settings: an INI file $XDG_CONFIG_HOME/Borvane/Kiroda.conf.
class SettingsStore {
public:
    static QString FilePath();

    // Nothing when the key is missing or does not hold a 32-bit unsigned number.
    static std::optional<uint32_t> ReadUInt32(const QString& key);
    // False when the file cannot be written.
    static bool WriteUInt32(const QString& key, uint32_t value);
    static void Remove(const QString& key);
};

}  // namespace kiroda
