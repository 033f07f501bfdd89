/*
 * Decides from Qt's focus reasons whether a focus ring shows, and paints it. FocusOut notes in
 * kept that a visible ring left for a popup or another window, and the next FocusIn uses that note
 * up.
 */
#include "skin/FocusRing.h"

#include "skin/Colour.h"

#include <QPainter>
#include <QPen>
#include <QRect>

namespace kiroda {
namespace {

constexpr COLORREF RingColour = 0xFF0000;  // the blue of the captions
constexpr qreal RingWidth = 2.0;

bool ByKeyboard(Qt::FocusReason reason) { return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason; }

bool ForAWhile(Qt::FocusReason reason) {
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

}  // namespace

void FocusRing::FocusIn(Qt::FocusReason reason) {
    shown = ByKeyboard(reason) || (ForAWhile(reason) && kept);
    kept = false;
}

void FocusRing::FocusOut(Qt::FocusReason reason) {
    // Has to come before shown is cleared, or the ring would never return.
    kept = shown && ForAWhile(reason);
    shown = false;
}

void PaintFocusRing(QPainter& painter, const QRect& rect, bool round) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, round);
    painter.setBrush(Qt::NoBrush);
    // A stroke straddles its path, so the blue pen, inset by 1, covers pixels 0 to 2 from the
    // edge; the white line, 1.5 further in, covers 2 to 3.
    const QRectF outer = QRectF(rect).adjusted(RingWidth / 2, RingWidth / 2, -RingWidth / 2, -RingWidth / 2);
    const QRectF inner = outer.adjusted(RingWidth * 0.75, RingWidth * 0.75, -RingWidth * 0.75, -RingWidth * 0.75);
    auto draw = [&painter, round](const QRectF& r) {
        if (round)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    };
    painter.setPen(QPen(ToQColor(RingColour), RingWidth));
    draw(outer);
    painter.setPen(QPen(Qt::white, 1.0));
    draw(inner);
    painter.restore();
}

}  // namespace kiroda
