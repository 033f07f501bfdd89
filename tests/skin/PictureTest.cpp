// The picture holder: loading, measuring and drawing photos, and what it tells the user.
#include "platform/MessageBox.h"
#include "skin/CPicture.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kiroda::test {
namespace {

// Exercises the picture holder through the files it may be given: a missing one, one that is no
// image, a real JPEG, and a failing load after a good one. The fixture collects messages in a
// list, because a missing file must be told to the user while undecodable content must not. Photo
// writes a JPEG of one flat colour into a temporary folder, which lets the drawing test judge the
// result by single pixels. The aspect-fit test needs none of this and checks rectangle arithmetic
// alone.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages.push_back(m); });
    }
    void TearDown() override { SetMessageSink({}); }
    QString Photo(const QSize& size) {
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    QTemporaryDir folder;
    std::vector<Message> messages;
};

TEST_F(PictureTest, AMissingFileIsToldWithTheSystemsText) {
    CPicture picture;
    EXPECT_FALSE(picture.LoadFile(folder.filePath(QStringLiteral("none.jpg"))));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("No such file or directory"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("CPicture Error"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(picture.FileSize(), 0);
    QImage target(10, 10, QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_FALSE(picture.Draw(target.rect(), &painter));
}

TEST_F(PictureTest, AFileThatIsNotAnImageGivesFalseAndNoMessage) {
    const QString path = folder.filePath(QStringLiteral("notes.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    // Closing writes out the buffered bytes, which must be on disk before the picture is loaded.
    file.close();
    CPicture picture;
    EXPECT_FALSE(picture.LoadFile(path));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    // The size is that of the 20 bytes written above, and it is known even though decoding failed.
    EXPECT_EQ(picture.FileSize(), 20);
}

TEST_F(PictureTest, APhotoIsLoadedMeasuredAndDrawnStretchedIntoTheRectangle) {
    const QString path = Photo(QSize(800, 600));
    CPicture picture;
    ASSERT_TRUE(picture.LoadFile(path));
    EXPECT_EQ(picture.Width(), 800);
    EXPECT_EQ(picture.Height(), 600);
    EXPECT_EQ(picture.FileSize(), QFile(path).size());
    QImage target(431, 251, QImage::Format_RGB32);
    target.fill(Qt::black);
    EXPECT_TRUE(picture.MeasureFor(&target));
    {
        QPainter painter(&target);
        EXPECT_TRUE(picture.Draw(target.rect(), &painter));
    }
    // Drawing ignores the proportions: had 4:3 been kept, the photo would be 334 wide and a corner
    // would stay black, with blue at 0 instead of about 200. The tolerance of 8 allows for JPEG
    // loss.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(430, 0), QPoint(0, 250), QPoint(430, 250)})
        EXPECT_LT(std::abs(QColor(target.pixel(corner)).blue() - 200), 8) << corner.x() << "," << corner.y();
    EXPECT_TRUE(messages.empty());
}

TEST_F(PictureTest, LoadingAgainReleasesTheFirstPictureEvenWhenTheSecondFails) {
    CPicture picture;
    ASSERT_TRUE(picture.LoadFile(Photo(QSize(64, 48))));
    // The failed load must leave the holder empty and not fall back to the first photo.
    EXPECT_FALSE(picture.LoadFile(folder.filePath(QStringLiteral("gone.jpg"))));
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_FALSE(picture.MeasureFor(nullptr));
}

TEST(AspectFitTest, APhotoKeepsItsProportionsCentredInTheArea) {
    const QRect area(0, 0, 431, 251);
    // The height limits here: 251 * 800 / 600 is 334 after truncation, and (431 - 334) / 2 gives a
    // left edge of 48.
    EXPECT_EQ(AspectFitRect(QSize(800, 600), area), QRect(48, 0, 334, 251));
    // Here the width limits: 431 * 200 / 1000 gives 86, and (251 - 86) / 2 gives a top of 82.
    EXPECT_EQ(AspectFitRect(QSize(1000, 200), area), QRect(0, 82, 431, 86));
    // An empty size has no proportions to keep, so the whole area comes back.
    EXPECT_EQ(AspectFitRect(QSize(), area), area);
}

}  // namespace
}  // namespace kiroda::test
