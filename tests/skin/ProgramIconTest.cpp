// The program's icon: drawn at every size of the desktop's icon theme, not shrunk from
// 128 pixels, so a 16-pixel title bar shows the picture and not a grey blob.
#include "skin/SkinBitmaps.h"
#include "skin/SkinLayout.h"
#include "tests/support/ProcessMaps.h"

#include <QImage>

#include <cstdlib>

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

// The icon is made while the window is, before its first paint: from the PNG files it
// is, without loading every image format plugin to ask which one reads them. In a
// process of its own, where no other test has loaded a plugin.
TEST(ProgramIconTest, IsMadeWithoutImageFormatPlugins) {
    constexpr const char* ImagePlugins = "/plugins/imageformats/";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (IsMappedUnder(ImagePlugins)) std::exit(2);
            const QIcon icon = LoadSkinIcon(ProgramIconId);
            if (icon.availableSizes().size() < 7) std::exit(3);
            std::exit(IsMappedUnder(ImagePlugins) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kiroda::test
