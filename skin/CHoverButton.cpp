/*
 * Draws a push button from bitmaps and tells screen readers when its latched state changes. Events
 * and SetLatched only change a few flags; ChooseBitmap turns those into one face whenever the
 * button is painted. LoadBitmaps has to run before anything shows, because it sets both the faces
 * and the drawn size. Keyboard focus adds a ring on top, and the menu keys become a signal instead
 * of a press.
 */
#include "skin/CHoverButton.h"

#include "core/ControlIds.h"
#include "skin/SkinAccessibility.h"
#include "skin/SkinBitmaps.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kiroda {

// The keypad flag is masked out before comparing, so it never spoils the match, while
// Ctrl+Shift+F10 is refused. The menu key itself counts with any modifiers.
bool IsMenuKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Menu ||
           (event.key() == Qt::Key_F10 && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

CHoverButton::CHoverButton(int controlId, QWidget* parent) : QPushButton(parent) {
    InstallSkinAccessibility();
    setProperty(ControlIdProperty, controlId);
    setFocusPolicy(Qt::TabFocus);
    setFlat(true);
}

// The size comes from the normal face alone, and paintEvent cuts the other faces to it.
int CHoverButton::LoadBitmaps(uint16_t normalId, uint16_t hoverId, uint16_t pressedId) {
    normalBitmap = LoadSkinBitmap(normalId);
    const QSize size = SkinBitmapSize(normalBitmap);
    width = size.width();
    height = size.height();
    resize(size);
    raise();
    hoverBitmap = LoadSkinBitmap(hoverId);
    pressedBitmap = LoadSkinBitmap(pressedId);
    return 1;
}

// Repaints even when the value stays the same, but screen readers hear only of real changes. The
// flag is stored first because SpokenName reads it.
bool CHoverButton::SetLatched(bool value) {
    const bool changed = latched != value;
    latched = value;
    repaint();
    if (changed) TellLatchChange();
    return true;
}

QString CHoverButton::SpokenName() const { return latched && !latchedName.isEmpty() ? latchedName : accessibleName(); }

void CHoverButton::TellLatchChange() {
    if (!QAccessible::isActive()) return;
    if (!latchedName.isEmpty()) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    if (latchMeaning == Latch::Look) return;
    // The event says which state changed, not its new value, so the flag is set for unlatching
    // too.
    QAccessible::State changed;
    if (latchMeaning == Latch::Checked)
        changed.checked = true;
    else
        changed.pressed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

// The order is the priority: a latched button keeps its pressed face under the mouse.
const QPixmap& CHoverButton::ChooseBitmap() const {
    if (!enabled) return disabledBitmap;
    if (isDown() || latched) return pressedBitmap;
    if (hover) return hoverBitmap;
    return normalBitmap;
}

void CHoverButton::paintEvent(QPaintEvent*) {
    const QPixmap& bitmap = ChooseBitmap();
    if (bitmap.isNull()) return;
    // Only the normal face's width x height from 0,0, whatever the button's or the face's size.
    const qreal ratio = bitmap.devicePixelRatio();
    QPainter painter(this);
    // The source rectangle is in the bitmap's own pixels: at ratio 2, a 40 x 20 button reads 80 x
    // 40 of them.
    painter.drawPixmap(QRect(0, 0, width, height), bitmap, QRectF(0, 0, width * ratio, height * ratio));
    // The square faces of the skin are round buttons.
    if (focusRing.Shown()) PaintFocusRing(painter, QRect(0, 0, width, height), width == height);
}

bool CHoverButton::event(QEvent* e) {
    // Hover events come only with hover tracking, which the skin never asks for.
    if (e->type() == QEvent::HoverEnter) {
        hover = true;
        update();
    } else if (e->type() == QEvent::HoverLeave) {
        tracking = false;
        hover = false;
        update();
    }
    return QPushButton::event(e);
}

void CHoverButton::keyPressEvent(QKeyEvent* event) {
    if (IsMenuKey(*event)) {
        Q_EMIT MenuKeyPressed();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
    // The base class emits clicked from inside its release handler, so the point must be set
    // before that call and cleared after it.
    clickPoint = event->globalPosition().toPoint();
    QPushButton::mouseReleaseEvent(event);
    clickPoint.reset();
}

void CHoverButton::focusInEvent(QFocusEvent* event) {
    focusRing.FocusIn(event->reason());
    QPushButton::focusInEvent(event);
    update();
}

void CHoverButton::focusOutEvent(QFocusEvent* event) {
    focusRing.FocusOut(event->reason());
    QPushButton::focusOutEvent(event);
    update();
}

}  // namespace kiroda
