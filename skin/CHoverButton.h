#pragma once

#include <QPixmap>
#include <QPushButton>

#include <cstdint>

namespace kiroda {

// The skin's bitmap push button. It shows its normal, hover or pressed bitmap at the
// normal bitmap's size from its top-left corner; the latched flag keeps the pressed
// look without the mouse (the current mode, Record, Play, the muted speakers).
class CHoverButton : public QPushButton {
    Q_OBJECT
public:
    CHoverButton(int controlId, QWidget* parent);

    // Loads the three bitmaps by id and sizes the button to the normal one without moving it.
    int LoadBitmaps(uint16_t normalId, uint16_t hoverId, uint16_t pressedId);
    bool SetLatched(bool value);
    bool IsLatched() const { return latched; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    const QPixmap& ChooseBitmap() const;

    bool hover = false;
    int width = 0;
    int height = 0;
    QPixmap normalBitmap;
    QPixmap hoverBitmap;
    QPixmap pressedBitmap;
    bool latched = false;

    // Kept as the skin's button has them, though this program never sets them: no
    // disabled face is loaded, hover tracking is never asked for (so hover stays clear)
    // and nothing disables a button (a disabled one would still show its normal face).
    QPixmap disabledBitmap;
    bool tracking = false;
    bool enabled = true;
};

}  // namespace kiroda
