#pragma once

#include "skin/FocusRing.h"

#include <QPixmap>
#include <QPoint>
#include <QPushButton>

#include <cstdint>
#include <optional>

namespace kiroda {

// The skin's bitmap push button. It shows its normal, hover or pressed bitmap at the
// normal bitmap's size from its top-left corner; the latched flag keeps the pressed
// look without the mouse (the current mode, Record, Play, the muted speakers).
// Tab reaches it, Space and Enter press it; a mouse click leaves the focus where it is.
class CHoverButton : public QPushButton {
    Q_OBJECT
public:
    // What the latched look tells a screen reader.
    enum class Latch {
        Look,     // nothing: the name says it (see SetLatchedName)
        Checked,  // a choice that is on: the current mode, the muted speakers
        Pressed,  // something running: the recording
    };

    CHoverButton(int controlId, QWidget* parent);

    // Loads the three bitmaps by id and sizes the button to the normal one without moving it.
    int LoadBitmaps(uint16_t normalId, uint16_t hoverId, uint16_t pressedId);
    bool SetLatched(bool value);
    bool IsLatched() const { return latched; }

    void SetLatchMeaning(Latch meaning) { latchMeaning = meaning; }
    Latch LatchMeaning() const { return latchMeaning; }
    // The name a screen reader gives the button while it is latched, when its pressed
    // face shows what a press does next (Play's face shows the pause bars).
    void SetLatchedName(const QString& name) { latchedName = name; }
    QString SpokenName() const;

    // Where on the screen the mouse click now being delivered was made; none when the
    // press came from the keyboard, a screen reader or the program.
    std::optional<QPoint> ClickPoint() const { return clickPoint; }
    bool FocusRingShown() const { return focusRing.Shown(); }

Q_SIGNALS:
    // Shift+F10 or the menu key: the button's menu, if it has one, is wanted at the button.
    void MenuKeyPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const QPixmap& ChooseBitmap() const;
    void TellLatchChange();

    bool hover = false;
    int width = 0;
    int height = 0;
    QPixmap normalBitmap;
    QPixmap hoverBitmap;
    QPixmap pressedBitmap;
    bool latched = false;
    Latch latchMeaning = Latch::Look;
    QString latchedName;
    std::optional<QPoint> clickPoint;
    FocusRing focusRing;

    // The rest of the button, as the skin's button control has it, though this program
    // never loads or sets these: no disabled face, no hover tracking (so hover stays
    // clear), and nothing disables a button (a disabled one would still show its normal face).
    QPixmap disabledBitmap;
    bool tracking = false;
    bool enabled = true;
};

// Whether the key opens a control's menu: the menu key, or Shift+F10.
bool IsMenuKey(const QKeyEvent& event);

}  // namespace kiroda
