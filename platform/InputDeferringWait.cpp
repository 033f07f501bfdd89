#include "platform/InputDeferringWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <deque>
#include <functional>
#include <memory>

namespace kiroda {
namespace {

using EventMaker = std::function<std::unique_ptr<QEvent>()>;

const QPointingDevice* DeviceOr(const QPointer<const QPointingDevice>& device) {
    return device ? device.data() : QPointingDevice::primaryPointingDevice();
}

// How to make the event again when it is handed on. A pointer event shares its point
// with the device's, which every later pointer event moves; so it is made anew from its
// values only when it is handed on.
EventMaker MakerOf(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto* e = static_cast<const QMouseEvent*>(event);
        return [type = e->type(), at = e->position(), scene = e->scenePosition(), global = e->globalPosition(),
                button = e->button(), buttons = e->buttons(), modifiers = e->modifiers(),
                device = QPointer<const QPointingDevice>(e->pointingDevice())] {
            return std::make_unique<QMouseEvent>(type, at, scene, global, button, buttons, modifiers, DeviceOr(device));
        };
    }
    case QEvent::Wheel: {
        const auto* e = static_cast<const QWheelEvent*>(event);
        return [at = e->position(), global = e->globalPosition(), pixels = e->pixelDelta(), angle = e->angleDelta(),
                buttons = e->buttons(), modifiers = e->modifiers(), phase = e->phase(), inverted = e->inverted(),
                device = QPointer<const QPointingDevice>(e->pointingDevice())] {
            return std::make_unique<QWheelEvent>(at, global, pixels, angle, buttons, modifiers, phase, inverted,
                                                 Qt::MouseEventNotSynthesized, DeviceOr(device));
        };
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        std::shared_ptr<const QEvent> copy(event->clone());
        return [copy] { return std::unique_ptr<QEvent>(copy->clone()); };
    }
    default: return {};
    }
}

// The user's input that waits held back, for the whole application and in the order it
// came. It is taken where it enters a window and handed to that window again, so it goes
// the whole way a fresh click goes: to the widget under the pointer or with the focus.
// Input that comes while held input is still to be handed on queues behind it.
class HeldInput : public QObject {
public:
    static HeldInput& Instance() {
        static QPointer<HeldInput> instance;
        if (!instance) instance = new HeldInput;
        return *instance;
    }

    void BeginWait() {
        ++waits;
        Hold();
    }

    void EndWait(bool drop) {
        --waits;
        if (drop) {
            held.clear();
        } else {
            FetchPending();
        }
        // After whatever the waiting command does before it returns to the event loop.
        QMetaObject::invokeMethod(this, &HeldInput::HandOn, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (handingOn && waits == 0) return false;
        if (!receiver->isWindowType()) return false;
        EventMaker maker = MakerOf(event);
        if (!maker) return false;
        held.push_back({static_cast<QWindow*>(receiver), std::move(maker)});
        event->accept();
        return true;
    }

private:
    struct Held {
        QPointer<QWindow> window;
        EventMaker make;
    };

    HeldInput() : QObject(QCoreApplication::instance()) {}

    void Hold() {
        if (holding) return;
        QCoreApplication::instance()->installEventFilter(this);
        holding = true;
    }

    // The window system keeps input back until its dispatcher is woken; syncing with it
    // brings in the last of what was done before now.
    static void FetchPending() {
        QAbstractEventDispatcher::instance()->wakeUp();
        QGuiApplication::sync();
        QAbstractEventDispatcher::instance()->wakeUp();
        QCoreApplication::processEvents();
    }

    // One event at a time, each answered in full before the next: a click that begins
    // another wait has the rest held by that wait, still in order.
    void HandOn() {
        if (handingOn) return;
        handingOn = true;
        while (waits == 0 && !held.empty()) {
            const Held next = std::move(held.front());
            held.pop_front();
            if (!next.window) continue;
            const std::unique_ptr<QEvent> event = next.make();
            QCoreApplication::sendEvent(next.window, event.get());
        }
        handingOn = false;
        if (waits == 0 && held.empty() && holding) {
            QCoreApplication::instance()->removeEventFilter(this);
            holding = false;
        }
    }

    std::deque<Held> held;
    int waits = 0;
    bool holding = false;
    bool handingOn = false;
};

}  // namespace

void InputDeferringWait::Wait(int ms) {
    if (ms <= 0) return;
    HeldInput& input = HeldInput::Instance();
    QEventLoop loop;
    running = &loop;
    ended = false;
    input.BeginWait();
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    running = nullptr;
    input.EndWait(ended);
}

void InputDeferringWait::End() {
    if (!running) return;
    ended = true;
    running->quit();
}

}  // namespace kiroda
