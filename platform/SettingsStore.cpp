#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kiroda {

QString SettingsStore::FilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Borvane/Kiroda.conf");
}

std::optional<uint32_t> SettingsStore::ReadUInt32(const QString& key) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return std::nullopt;
    const QVariant value = settings.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qulonglong number = value.toString().trimmed().toULongLong(&ok, 10);
    if (!ok || number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(number);
}

bool SettingsStore::WriteUInt32(const QString& key, uint32_t value) {
    const QString path = FilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, QString::number(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void SettingsStore::Remove(const QString& key) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    if (!settings.contains(key)) return;
    settings.remove(key);
    settings.sync();
}

}  // namespace kiroda
