#pragma once

#include "platform/UniqueFd.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;

namespace kiroda {

class LogindSignals;

// Turns logind's session and sleep notifications into the SessionChangeEvent and
// PowerBroadcastEvent the dialog handles (see platform/SessionEvents.h):
//   session Active true / false -> WTS_CONSOLE_CONNECT / WTS_CONSOLE_DISCONNECT (posted)
//   session Lock / Unlock       -> WTS_SESSION_LOCK / WTS_SESSION_UNLOCK (posted)
//   PrepareForSleep(true)       -> PBT_APMSUSPEND (sent, so the recording is closed
//                                  before the delay lock is released)
//   PrepareForSleep(false)      -> PBT_APMRESUMESUSPEND (posted), then a new delay lock
// Lives on the UI thread, like its target. It never waits for logind or the bus: every
// question is asked without waiting and answered as an event, so a bus or a logind that
// does not answer holds nothing; the watcher then starts working once they answer.
class SessionWatcher : public QObject {
    Q_OBJECT

public:
    explicit SessionWatcher(QObject* target, QObject* parent = nullptr);
    ~SessionWatcher() override;

    SessionWatcher(const SessionWatcher&) = delete;
    SessionWatcher& operator=(const SessionWatcher&) = delete;

    // Starts looking for logind on the system bus. False (with one debug line) when
    // there is no system bus; no logind is found out later, with one debug line, and
    // the program then runs without these notifications. True while already started.
    bool Start();
    // Drops the signal connections and releases the sleep delay lock; answers still on
    // their way are dropped. Safe to repeat.
    void Stop();

    bool IsRunning() const { return running; }
    // Whether logind has answered what the start asked: its session looked up (found or
    // not) and the sleep delay lock (given or not), or that it is not there.
    bool IsReady() const { return ready; }
    // Whether the watcher holds a logind "delay" inhibitor lock for sleep.
    bool HoldsSleepDelay() const { return sleepDelay.IsValid(); }
    // Object path of the session being watched; empty if none was found.
    QString SessionPath() const { return sessionPath; }

private:
    using Answer = std::function<void(const QDBusMessage& reply)>;
    using PropertyAnswer = std::function<void(const std::optional<QVariant>& value)>;

    void Ask(const QDBusMessage& call, Answer answer);
    void AskProperty(const QString& path, const QString& name, PropertyAnswer answer);
    void FindLogind(bool mayStartIt);
    void WatchLogind(const QString& owner);
    void FindSessionById();
    void FindSessionByAlias();
    void TrySession(const QString& path, std::function<void()> otherwise);
    void NoSession();
    void WatchSession(const QString& path);
    void StepDone();
    void OnSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                    const QStringList& invalidated);
    void OnSessionLock();
    void OnSessionUnlock();
    void OnPrepareForSleep(bool start);
    void SetActive(bool active);
    void RequestSleepDelay();
    QDBusMessage MakeInhibitCall() const;
    UniqueFd TakeInhibitFd(const QDBusMessage& reply);
    void PostToTarget(QEvent* event);

    QPointer<QObject> target;
    QDBusConnection bus;
    bool running = false;
    bool ready = false;
    int pendingSteps = 0;  // of the start: the session search and the first delay lock
    QString sessionPath;
    std::optional<bool> lastActive;
    UniqueFd sleepDelay;
    std::unique_ptr<LogindSignals> managerSignals;
    std::unique_ptr<LogindSignals> sessionSignals;
    std::unique_ptr<LogindSignals> propertySignals;
    // Bumped by Stop() so an answer still in flight is dropped on arrival.
    std::uint64_t generation = 0;
};

}  // namespace kiroda
