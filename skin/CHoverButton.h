#pragma once

#include <QPushButton>

namespace kiroda {

// A skin button. Mode buttons carry a selected flag, Play and Record a pressed flag and
// the mute button a latched look; the controller sets them and the button repaints at once.
class CHoverButton : public QPushButton {
    Q_OBJECT
public:
    explicit CHoverButton(int controlId, const QString& text, QWidget* parent);

    bool IsSelected() const { return selected; }
    void SetSelected(bool value);
    bool IsLatched() const { return latched; }
    bool SetLatched(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RedrawNow();
    bool selected = false;
    bool latched = false;
};

}  // namespace kiroda
