#pragma once

#include "skin/Colour.h"

#include <QPixmap>
#include <QSlider>

namespace kiroda {

// The volume slider of the skin: the channel shows the skin behind the slider, as it
// was at the first paint, with a sunken edge; the thumb is a filled ellipse.
class CMySliderControl : public QSlider {
    Q_OBJECT
public:
    CMySliderControl(int controlId, Qt::Orientation orientation, QWidget* parent);

    // The snapshot of the parent behind the slider; null before the first paint.
    const QPixmap& Background() const { return background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeBackground();
    void DrawChannel(QPainter& painter);
    void DrawThumb(QPainter& painter);

    QPixmap background;
    bool takingBackground = false;
    COLORREF thumbColour = 0;         // 0: the button-face colour
    COLORREF pressedThumbColour = 0;  // 0: the highlight colour
};

}  // namespace kiroda
