/*
 * Paints a push button entirely from skin bitmaps. LoadBitmaps fixes the drawn size, the flags and
 * Qt's pressed state select a face in ChooseBitmap, and paintEvent draws it in place of the native
 * button.
 */
#include "skin/CHoverButton.h"

#include "core/ControlIds.h"
#include "skin/SkinBitmaps.h"

#include <QEvent>
#include <QPainter>

namespace kiroda {

CHoverButton::CHoverButton(int controlId, QWidget* parent) : QPushButton(parent) {
    setProperty(ControlIdProperty, controlId);
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
}

int CHoverButton::LoadBitmaps(uint16_t normalId, uint16_t hoverId, uint16_t pressedId) {
    normalBitmap = LoadSkinBitmap(normalId);
    // The size is in logical pixels and is kept for paintEvent, which draws the other faces at it
    // too.
    const QSize size = SkinBitmapSize(normalBitmap);
    width = size.width();
    height = size.height();
    resize(size);
    raise();
    hoverBitmap = LoadSkinBitmap(hoverId);
    pressedBitmap = LoadSkinBitmap(pressedId);
    return 1;
}

bool CHoverButton::SetLatched(bool value) {
    latched = value;
    repaint();
    return true;
}

// Pressed or latched wins over hover, so a latched button keeps its pressed face under the mouse.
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
    // The source rectangle is in bitmap pixels: at ratio 2, a 40 x 20 face reads 80 x 40 pixels.
    painter.drawPixmap(QRect(0, 0, width, height), bitmap, QRectF(0, 0, width * ratio, height * ratio));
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

}  // namespace kiroda
