/*
 * Paints a slider by hand over a snapshot of its parent and reports the positions a user picks.
 * With a parent but no snapshot yet, a paint only schedules the grab and draws nothing. The grab
 * re-enters paintEvent, which takingBackground turns into an empty pass, and the update after it
 * draws channel, thumb and focus ring in that order. Input goes to QSlider first, so the value has
 * moved by the time ValueChosen is emitted.
 */
#include "skin/CMySliderControl.h"

#include "core/ControlIds.h"
#include "skin/SkinAccessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

namespace kiroda {
namespace {

// QSlider's own initStyleOption is protected, so a free function has to copy the fields the style
// reads. subControls starts empty, and a caller names the parts it wants drawn.
QStyleOptionSlider OptionOf(const QSlider& slider) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.subControls = QStyle::SC_None;
    option.orientation = slider.orientation();
    option.maximum = slider.maximum();
    option.minimum = slider.minimum();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    // A vertical slider normally has its maximum at the top, which the style calls upside down:
    // with invertedAppearance off, a vertical slider gives true here and a horizontal one false.
    option.upsideDown =
        slider.orientation() == Qt::Horizontal ? slider.invertedAppearance() : !slider.invertedAppearance();
    option.direction = slider.layoutDirection();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    if (slider.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return option;
}

// A two-pixel sunken edge around r.
void DrawSunkenEdge(QPainter& painter, const QRect& r, const QPalette& palette) {
    const QRect outer = r.adjusted(0, 0, -1, -1);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    // The bottom and right lines come last, so the bottom-left and top-right corner pixels take
    // the bottomRight colour.
    auto edge = [&painter](const QRect& box, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    edge(outer, palette.color(QPalette::Mid), palette.color(QPalette::Light));
    edge(inner, palette.color(QPalette::Shadow), palette.color(QPalette::Midlight));
}

}  // namespace

CMySliderControl::CMySliderControl(int controlId, Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    InstallSkinAccessibility();
    setProperty(ControlIdProperty, controlId);
    setFocusPolicy(Qt::TabFocus);
}

// setValue clamps to the range, so 150 on a slider of 0 to 100 becomes 100. ValueChosen is emitted
// even when the value does not change.
void CMySliderControl::ChooseValue(int value) {
    setValue(value);
    Q_EMIT ValueChosen();
}

void CMySliderControl::keyPressEvent(QKeyEvent* event) {
    QSlider::keyPressEvent(event);
    // The slider takes only the keys that move it; at an end they still choose that end.
    if (event->isAccepted()) Q_EMIT ValueChosen();
}

void CMySliderControl::mouseReleaseEvent(QMouseEvent* event) {
    // This ends the drag. With tracking off the value changes only here, so a listener told any
    // sooner would read the old one.
    QSlider::mouseReleaseEvent(event);
    Q_EMIT ValueChosen();
}

void CMySliderControl::focusInEvent(QFocusEvent* event) {
    focusRing.FocusIn(event->reason());
    QSlider::focusInEvent(event);
    update();
}

void CMySliderControl::focusOutEvent(QFocusEvent* event) {
    focusRing.FocusOut(event->reason());
    QSlider::focusOutEvent(event);
    update();
}

void CMySliderControl::TakeBackground() {
    // The parent's pixels behind the slider, taken once and kept for the slider's life.
    takingBackground = true;
    // grab renders the parent's children too, this slider among them, so paintEvent runs inside
    // this call. paintEvent has checked for a parent before scheduling it.
    background = parentWidget()->grab(geometry());
    takingBackground = false;
}

void CMySliderControl::paintEvent(QPaintEvent*) {
    if (takingBackground) return;  // the snapshot shows what lies behind the slider
    if (background.isNull() && parentWidget()) {
        // The window cannot be rendered again from inside its own painting: the snapshot
        // is taken as soon as this paint is over, and the slider paints again with it.
        QTimer::singleShot(0, this, [this] {
            // Several paints may each queue a timer before the first fires; the later ones stop
            // here.
            if (!background.isNull()) return;
            TakeBackground();
            update();
        });
        return;
    }
    QPainter painter(this);
    DrawChannel(painter);
    DrawThumb(painter);
    if (focusRing.Shown()) PaintFocusRing(painter, rect(), false);
}

void CMySliderControl::DrawChannel(QPainter& painter) {
    painter.drawPixmap(0, 0, background);
    QStyleOptionSlider option = OptionOf(*this);
    if (tickPosition() != NoTicks) {
        option.subControls = QStyle::SC_SliderTickmarks;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }
    QRect channel = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // A vertical groove grows by one pixel on each side, any other by two above and below: 90 by 4
    // becomes 90 by 8.
    if (channel.width() < channel.height())
        channel.adjust(-1, 0, 1, 0);
    else
        channel.adjust(0, -2, 0, 2);
    DrawSunkenEdge(painter, channel, palette());
}

void CMySliderControl::DrawThumb(QPainter& painter) {
    const QStyleOptionSlider option = OptionOf(*this);
    const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool held = isSliderDown();
    COLORREF colour = held ? pressedThumbColour : thumbColour;
    if (colour == 0) colour = ToColorRef(palette().color(held ? QPalette::Light : QPalette::Button));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(ToQColor(colour));
    // The half-pixel inset keeps the one-pixel outline inside the thumb: a thumb 10 wide gets an
    // ellipse 9 wide plus half a pen on either side.
    painter.drawEllipse(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace kiroda
