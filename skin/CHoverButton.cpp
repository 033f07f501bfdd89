#include "skin/CHoverButton.h"

#include "controller/ControlIds.h"

#include <QPainter>

namespace kiroda {

CHoverButton::CHoverButton(int controlId, const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setProperty(ControlIdProperty, controlId);
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
}

void CHoverButton::SetSelected(bool value) {
    selected = value;
    RedrawNow();
}

bool CHoverButton::SetLatched(bool value) {
    latched = value;
    RedrawNow();
    return true;
}

void CHoverButton::RedrawNow() { repaint(); }

void CHoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool down = selected || latched || isDown();
    painter.fillRect(rect(), down ? QColor(0, 96, 112) : QColor(0, 140, 160));
    painter.setPen(down ? QColor(255, 220, 64) : Qt::white);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont small = font();
    small.setPixelSize(qMax(8, height() / 2));
    painter.setFont(small);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace kiroda
