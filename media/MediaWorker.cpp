#include "media/MediaWorker.h"

#include "media/DeviceWatch.h"
#include "platform/ConditionWait.h"
#include "platform/DebugOutput.h"
#include "platform/PulseClient.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <system_error>

namespace kiroda {

MediaWorker& MediaWorker::Shared() {
    static MediaWorker worker;
    return worker;
}

MediaWorker::MediaWorker() {
    // The shared objects the tasks use are made first, so that at the program's end they
    // go after the worker, whose thread is joined with its last task done.
    DeviceWatch::Shared();
    PulseClient::Shared();
    try {
        thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        OutputDebugString(QStringLiteral("no media worker: graphs start and stop on the UI thread"));
    }
}

MediaWorker::~MediaWorker() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

void MediaWorker::Post(std::function<void()> task) {
    if (!thread.joinable()) return task();
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    changed.notify_all();
}

void MediaWorker::Post(std::function<void()> task, QObject* context, std::function<void()> done) {
    Post([this, task = std::move(task), target = QPointer<QObject>(context), done = std::move(done)]() mutable {
        task();
        // done and what it holds go on context's thread. The context waits for its
        // tasks before it goes (Drain), so it is there to take the call. What the task
        // wrote and the posted call itself are handed over through this lock, which the
        // thread checker sees (the event queue's own locks it does not).
        QObject* object = target.data();
        if (!object) return;
        const std::lock_guard handed(handOff);
        QMetaObject::invokeMethod(
            object,
            [this, done = std::move(done)] {
                { const std::lock_guard taken(handOff); }
                done();
            },
            Qt::QueuedConnection);
    });
}

void MediaWorker::Drain() {
    if (OnWorker()) return;
    std::unique_lock lock(mutex);
    WaitOn(changed, lock, [this] { return tasks.empty() && !busy; });
}

bool MediaWorker::OnWorker() const { return std::this_thread::get_id() == thread.get_id(); }

void MediaWorker::Run() {
    std::unique_lock lock(mutex);
    for (;;) {
        WaitOn(changed, lock, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) return;
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        busy = true;
        lock.unlock();
        task();
        task = nullptr;  // what it holds goes before the worker counts as idle
        lock.lock();
        busy = false;
        changed.notify_all();
    }
}

}  // namespace kiroda
