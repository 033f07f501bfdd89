#include "platform/InputDeferringWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

namespace kiroda {
namespace {

// Swallows every click, key and wheel turn the application gets while it lives.
class InputSwallower : public QObject {
public:
    InputSwallower() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
        }
    }
};

void DropQueuedInput() {
    const InputSwallower swallower;
    // The window system keeps input back until its dispatcher is woken; syncing with it
    // brings in the last of what was done before now.
    QAbstractEventDispatcher::instance()->wakeUp();
    QGuiApplication::sync();
    QAbstractEventDispatcher::instance()->wakeUp();
    QCoreApplication::processEvents();
}

}  // namespace

void InputDeferringWait::Wait(int ms, Afterwards afterwards) {
    if (ms > 0) {
        QEventLoop loop;
        running = &loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        running = nullptr;
    }
    if (afterwards == Afterwards::Drop) DropQueuedInput();
}

void InputDeferringWait::End() {
    if (running) running->quit();
}

}  // namespace kiroda
