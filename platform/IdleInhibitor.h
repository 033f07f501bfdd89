#pragma once

#include "platform/UniqueFd.h"

#include <QObject>
#include <QString>

#include <cstdint>

class QDBusMessage;

namespace kiroda {

// Keeps the desktop from suspending an idle machine while a recording runs, in the two
// ways current desktops honour: the desktop portal's Inhibit (suspend and idle) when the
// portal is on the session bus, and a logind "idle" block lock in any case. A suspend
// the user asks for is not held back. Every call is asynchronous, so the UI thread never
// waits for a bus; a lock that arrives after Release is given back at once. logind drops
// its lock with our descriptor and the portal with our bus connection, so a crash
// releases both. Lives on the UI thread.
class IdleInhibitor : public QObject {
    Q_OBJECT

public:
    explicit IdleInhibitor(QObject* parent = nullptr);
    ~IdleInhibitor() override;
    IdleInhibitor(const IdleInhibitor&) = delete;
    IdleInhibitor& operator=(const IdleInhibitor&) = delete;

    // Both safe to repeat.
    void Hold();
    void Release();

    // Whether it was asked to hold, and what it holds now.
    bool IsHeld() const { return held_; }
    bool HoldsLogindLock() const { return logindLock_.IsValid(); }
    bool HoldsPortalRequest() const { return !portalRequest_.isEmpty(); }

private:
    void RequestLogindLock();
    void RequestPortalInhibit();
    void ClosePortalRequest(const QString& path);
    bool Current(std::uint64_t generation) const { return held_ && generation == generation_; }

    bool held_ = false;
    // Bumped by every Hold and Release, so an answer to an older request is given back.
    std::uint64_t generation_ = 0;
    UniqueFd logindLock_;
    QString portalRequest_;  // the portal's Request object while it inhibits
};

}  // namespace kiroda
