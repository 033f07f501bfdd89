// The program's icon: drawn at every size of the desktop's icon theme, not shrunk from
// 128 pixels, so a 16-pixel title bar shows the picture and not a grey blob.
#include "skin/SkinBitmaps.h"
#include "skin/SkinLayout.h"

#include <QImage>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

TEST(ProgramIconTest, EveryThemeSizeIsRenderedForTheWindow) {
    const QIcon icon = LoadSkinIcon(ProgramIconId);
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        // Drawn with its own edge: not an empty or a fully opaque square.
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

}  // namespace
}  // namespace kiroda::test
