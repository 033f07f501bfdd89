#pragma once

#include "platform/UniqueFd.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class QDBusMessage;

namespace kiroda {

// Turns logind's session and sleep notifications into the SessionChangeEvent and
// PowerBroadcastEvent the dialog handles (see platform/SessionEvents.h):
//   session Active true / false -> WTS_CONSOLE_CONNECT / WTS_CONSOLE_DISCONNECT (posted)
//   session Lock / Unlock       -> WTS_SESSION_LOCK / WTS_SESSION_UNLOCK (posted)
//   PrepareForSleep(true)       -> PBT_APMSUSPEND (sent, so the recording is closed
//                                  before the delay lock is released)
//   PrepareForSleep(false)      -> PBT_APMRESUMESUSPEND (posted), then a new delay lock
// Lives on the UI thread, like its target.
class SessionWatcher : public QObject {
    Q_OBJECT

public:
    explicit SessionWatcher(QObject* target, QObject* parent = nullptr);
    ~SessionWatcher() override;

    SessionWatcher(const SessionWatcher&) = delete;
    SessionWatcher& operator=(const SessionWatcher&) = delete;

    // Connects to logind on the system bus. False (with one debug line) when there is
    // no system bus or no logind; the program then runs without these notifications.
    // True while already started.
    bool Start();
    // Drops the signal connections and releases the sleep delay lock. Safe to repeat.
    void Stop();

    bool IsRunning() const { return running; }
    // Whether the watcher holds a logind "delay" inhibitor lock for sleep.
    bool HoldsSleepDelay() const { return sleepDelay.IsValid(); }
    // Object path of the session being watched; empty if none was found.
    QString SessionPath() const { return sessionPath; }

private Q_SLOTS:
    void OnSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                    const QStringList& invalidated);
    void OnSessionLock();
    void OnSessionUnlock();
    void OnPrepareForSleep(bool start);

private:
    QString FindSessionPath();
    bool IsSessionObject(const QString& path);
    std::optional<QVariant> GetSessionProperty(const QString& path, const QString& name);
    void SetActive(bool active);
    void RequestSleepDelayAsync();
    QDBusMessage MakeInhibitCall() const;
    UniqueFd TakeInhibitFd(const QDBusMessage& reply);
    void PostToTarget(QEvent* event);

    QPointer<QObject> target;
    QDBusConnection bus;
    bool running = false;
    QString sessionPath;
    std::optional<bool> lastActive;
    UniqueFd sleepDelay;
    // Bumped by Stop() so a delay lock request still in flight is dropped on arrival.
    std::uint64_t generation = 0;
};

}  // namespace kiroda
