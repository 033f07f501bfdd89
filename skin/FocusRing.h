#pragma once

#include <Qt>

class QPainter;
class QRect;

namespace kiroda {

// Whether a control shows that it has the keyboard focus. The ring shows only when the
// focus came by Tab or Shift+Tab (or the arrows, which move it the same way), so a mouse
// user never sees one; it comes back with the focus when a menu or another window
// took the focus away for a while.
class FocusRing {
public:
    void FocusIn(Qt::FocusReason reason);
    void FocusOut(Qt::FocusReason reason);
    bool Shown() const { return shown; }

private:
    bool shown = false;
    bool kept = false;  // shown when the focus went to a popup or another window
};

// The ring in the skin's blue with a white line inside it, so that it shows on the
// black transport faces as on the grey background; round for the round faces.
void PaintFocusRing(QPainter& painter, const QRect& rect, bool round);

}  // namespace kiroda
