#include "platform/SettingsStore.h"

#include "platform/ConditionWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace kiroda {
namespace {

const QEvent::Type reportEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct Change {
    QString path;
    QString key;
    std::optional<uint32_t> value;  // nothing: the key is removed
    std::function<void(bool)> written;
    std::function<void()> then;  // instead of a change of the file: run in turn
};

bool Apply(const Change& change) {
    if (change.then) {
        change.then();
        return true;
    }
    if (change.value && !QDir().mkpath(QFileInfo(change.path).absolutePath())) return false;
    QSettings settings(change.path, QSettings::IniFormat);
    if (!change.value) {
        if (!settings.contains(change.key)) return true;
        settings.remove(change.key);
    } else {
        settings.setValue(change.key, QString::number(*change.value));
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// The one writer of the process. The changes not yet on disk stay readable under their
// file and key, the last one asked for winning.
class Writer {
public:
    static Writer& Shared() {
        static Writer writer;
        return writer;
    }
    ~Writer() { End(); }

    // Writes what is queued and ends the thread. Run when the application object goes, so
    // that the thread never outlives what it uses; the destructor is the fallback.
    void End() {
        {
            std::lock_guard lock(mutex);
            ending = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }

    // The reports of finished writes, called on the UI thread.
    void DeliverReports() {
        std::deque<std::pair<std::function<void(bool)>, bool>> due;
        {
            std::lock_guard lock(mutex);
            due.swap(reports);
        }
        for (auto& [written, ok] : due) written(ok);
    }

    void Queue(Change change) {
        {
            std::lock_guard lock(mutex);
            if (!change.then) pending[Id(change.path, change.key)] = change.value;
            if (change.written && !relay) MakeRelay();
            changes.push_back(std::move(change));
            if (!thread.joinable()) {
                if (!ending) qAddPostRoutine([] { Shared().End(); });
                thread = std::thread([this] { Run(); });
            }
        }
        wake.notify_all();
    }
    // Nothing when no change of the key is waiting; else what it will hold.
    std::optional<std::optional<uint32_t>> Pending(const QString& path, const QString& key) {
        std::lock_guard lock(mutex);
        const auto it = pending.constFind(Id(path, key));
        if (it == pending.constEnd()) return std::nullopt;
        return *it;
    }
    bool Flush(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return idle.wait_for(lock, bound, [this] { return changes.empty() && !busy; });
    }

private:
    static QString Id(const QString& path, const QString& key) { return path + QLatin1Char('\n') + key; }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            WaitOn(wake, lock, [this] { return ending || !changes.empty(); });
            if (changes.empty()) return;  // ending, everything written
            Change change = std::move(changes.front());
            changes.pop_front();
            // At the program's end what was to follow the writes may be gone already.
            if (ending && change.then) continue;
            busy = true;
            lock.unlock();
            const bool ok = Apply(change);
            lock.lock();
            busy = false;
            const bool later = std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
                return !c.then && c.path == change.path && c.key == change.key;
            });
            if (!later && !change.then) pending.remove(Id(change.path, change.key));
            if (change.written && relay) {
                reports.emplace_back(std::move(change.written), ok);
                // A bare event: what it reports travels under the lock, never in the event.
                QCoreApplication::postEvent(relay.get(), new QEvent(reportEventType));
            }
            if (changes.empty()) idle.notify_all();
        }
    }
    // Receives the bare events on the UI thread.
    class Relay : public QObject {
    protected:
        bool event(QEvent* event) override {
            if (event->type() != reportEventType) return QObject::event(event);
            Shared().DeliverReports();
            return true;
        }
    };
    void MakeRelay() {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            relay = std::make_unique<Relay>();
            relay->moveToThread(app->thread());
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Change> changes;
    QMap<QString, std::optional<uint32_t>> pending;
    bool busy = false;
    bool ending = false;
    std::deque<std::pair<std::function<void(bool)>, bool>> reports;
    std::unique_ptr<Relay> relay;
    std::thread thread;
};

std::optional<uint32_t> Parse(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qulonglong number = value.toString().trimmed().toULongLong(&ok, 10);
    if (!ok || number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(number);
}

}  // namespace

QString SettingsStore::FilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Borvane/Kiroda.conf");
}

std::optional<uint32_t> SettingsStore::ReadUInt32(const QString& key) {
    const QString path = FilePath();
    if (const auto pending = Writer::Shared().Pending(path, key)) return *pending;
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return std::nullopt;
    return Parse(settings.value(key));
}

void SettingsStore::WriteUInt32(const QString& key, uint32_t value, std::function<void(bool)> written) {
    Writer::Shared().Queue({FilePath(), key, value, std::move(written), {}});
}

void SettingsStore::Remove(const QString& key) { Writer::Shared().Queue({FilePath(), key, std::nullopt, {}, {}}); }

void SettingsStore::AfterWrites(std::function<void()> then) {
    Writer::Shared().Queue({QString(), QString(), std::nullopt, {}, std::move(then)});
}

bool SettingsStore::Flush(std::chrono::milliseconds bound) { return Writer::Shared().Flush(bound); }

}  // namespace kiroda
