#include "skin/SkinBitmaps.h"

#include <QGuiApplication>

namespace kiroda {

QPixmap LoadSkinBitmap(int id) {
    const bool sharp = qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
    QPixmap bitmap(QStringLiteral(":/skin/%1%2.png").arg(id).arg(sharp ? QStringLiteral("@2x") : QString()));
    if (sharp) bitmap.setDevicePixelRatio(2.0);
    return bitmap;
}

QSize SkinBitmapSize(const QPixmap& bitmap) { return bitmap.deviceIndependentSize().toSize(); }

}  // namespace kiroda
