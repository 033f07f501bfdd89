#pragma once

#include <QDBusAbstractInterface>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kiroda {

// The signals the session watcher hears from logind, as Qt signals of one object of
// logind's, so they connect like any other. Made with logind's unique bus name, it
// asks the bus nothing when made or connected: a bus that does not answer holds no one.
// Only the signals of the interface it is made for ever come.
class LogindSignals : public QDBusAbstractInterface {
    Q_OBJECT

public:
    LogindSignals(const QString& owner, const QString& path, const char* interfaceName, const QDBusConnection& bus,
                  QObject* parent)
        : QDBusAbstractInterface(owner, path, interfaceName, bus, parent) {}

Q_SIGNALS:
    // org.freedesktop.login1.Manager
    void PrepareForSleep(bool start);
    // org.freedesktop.login1.Session
    void Lock();
    void Unlock();
    // org.freedesktop.DBus.Properties
    void PropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);
};

}  // namespace kiroda
