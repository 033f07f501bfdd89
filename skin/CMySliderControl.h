#pragma once

#include "skin/Colour.h"
#include "skin/FocusRing.h"

#include <QPixmap>
#include <QSlider>

namespace kiroda {

// The volume slider of the skin: the channel shows the skin behind the slider, as it
// was at the first paint, with a sunken edge; the thumb is a filled ellipse. Tab
// reaches it; the arrows, Page Up/Down, Home and End move it; a mouse click leaves the
// focus where it is.
class CMySliderControl : public QSlider {
    Q_OBJECT
public:
    CMySliderControl(int controlId, Qt::Orientation orientation, QWidget* parent);

    // The snapshot of the parent behind the slider; null before the first paint.
    const QPixmap& Background() const { return background; }
    // A value chosen from outside the window, as a screen reader sets it.
    void ChooseValue(int value);
    bool FocusRingShown() const { return focusRing.Shown(); }

Q_SIGNALS:
    // The user has chosen a position: let go of the mouse (after a drag or a click on
    // the track), pressed a key that moves the slider, or set a value through a screen
    // reader. A drag in progress and the program's own moves are not choices.
    void ValueChosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void TakeBackground();
    void DrawChannel(QPainter& painter);
    void DrawThumb(QPainter& painter);

    QPixmap background;
    bool takingBackground = false;
    COLORREF thumbColour = 0;         // 0: the button-face colour
    COLORREF pressedThumbColour = 0;  // 0: the highlight colour
    FocusRing focusRing;
};

}  // namespace kiroda
