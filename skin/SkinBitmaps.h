#pragma once

#include <QIcon>
#include <QPixmap>

namespace kiroda {

// A skin bitmap by its resource id, at the screen's scale: the 2x rendering on a screen
// of device pixel ratio above 1, so the fixed-pixel skin stays sharp there. Null when
// the resource is missing. Its size in window pixels is deviceIndependentSize().
QPixmap LoadSkinBitmap(int id);

// The bitmap at both scales, for the window's icon, with the sizes rendered for the
// desktop where the id has them (the program's icon: 16 to 256 pixels).
QIcon LoadSkinIcon(int id);

// Width and height of a bitmap in window pixels.
QSize SkinBitmapSize(const QPixmap& bitmap);

}  // namespace kiroda
