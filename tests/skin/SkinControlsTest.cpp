// The skin's controls as they paint: bitmap buttons, labels and the volume slider.
#include "skin/CHoverButton.h"
#include "skin/CLabel.h"
#include "skin/CMySliderControl.h"
#include "skin/SkinBitmaps.h"
#include "tests/support/Wait.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace kiroda::test {
namespace {

// Both helpers convert to RGB32, which has no alpha, so a widget shot and a loaded face can be
// compared with == by colour alone.
QImage Shot(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
QImage Face(int id) { return LoadSkinBitmap(id).toImage().convertToFormat(QImage::Format_RGB32); }

// A parent painted one flat colour, as the skin's background would be.
struct Backdrop : QWidget {
    // With autoFillBackground on, Qt fills the widget from the palette's Window role. SetColour
    // therefore only has to change that role, and a test can call it again later to swap what lies
    // behind a control.
    explicit Backdrop(const QColor& colour) {
        setAutoFillBackground(true);
        SetColour(colour);
        resize(200, 100);
    }
    void SetColour(const QColor& colour) {
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
};

// Stands in for the desktop's opener of files.
class Opener : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls its handler by method name through the meta-object. That is why this
    // must be invokable, why the class needs Q_OBJECT, and why the .moc file is included at the
    // end.
    Q_INVOKABLE void Open(const QUrl& url) { opened = url; }
    QUrl opened;
};

// The button is moved before its faces are loaded. The expected geometry keeps that corner (30,
// 40) and takes its 19 x 17 size from face 160.
TEST(HoverButtonTest, LoadingSizesTheButtonToItsFaceWithoutMovingIt) {
    QWidget parent;
    CHoverButton button(1016, &parent);
    button.move(30, 40);
    EXPECT_EQ(button.LoadBitmaps(160, 160, 159), 1);
    EXPECT_EQ(button.geometry(), QRect(30, 40, 19, 17));
    EXPECT_EQ(Shot(button), Face(160));
}

// The third id, 162, is the pressed face and 300 the normal one. The latch has to win over a mouse
// move and a click, yet the click must still be signalled once. Only SetLatched(false) brings 300
// back.
TEST(HoverButtonTest, LatchedKeepsThePressedFaceUnderTheMouseAndAfterAClick) {
    QWidget parent;
    parent.resize(100, 100);
    CHoverButton button(1017, &parent);
    button.LoadBitmaps(300, 300, 162);
    parent.show();
    EXPECT_EQ(button.SetLatched(true), true);
    EXPECT_EQ(Shot(button), Face(162));
    // The event is sent straight to the button, so the result doesn't depend on where the real
    // pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
    EXPECT_EQ(Shot(button), Face(162));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    button.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Shot(button), Face(162));
    button.SetLatched(false);
    EXPECT_EQ(Shot(button), Face(300));
}

TEST(HoverButtonTest, HeldDownShowsThePressedFace) {
    CHoverButton button(1006, nullptr);
    button.LoadBitmaps(164, 164, 163);
    button.setDown(true);
    EXPECT_EQ(Shot(button), Face(163));
}

// Qt's usual greyed look for disabled buttons must not appear: the shot has to equal the face
// pixel for pixel.
TEST(HoverButtonTest, ADisabledButtonStillShowsItsNormalFace) {
    CHoverButton strip(1030, nullptr);
    strip.LoadBitmaps(139, 139, 139);
    strip.setEnabled(false);
    EXPECT_EQ(Shot(strip), Face(139));
}

// Normal face 158 is 19 pixels wide and pressed face 210 is 20. Drawing is cut to the normal size,
// so column 19, which would hold the last column of face 210, must show the magenta backdrop. The
// button is enlarged to 40 x 30 so that there is room beyond the face to look at.
TEST(HoverButtonTest, OnlyTheNormalFacesSizeIsDrawnFromTheCorner) {
    Backdrop parent(Qt::magenta);
    CHoverButton play(1014, &parent);
    play.LoadBitmaps(158, 158, 210);  // the pressed face is 20 x 17
    play.SetLatched(true);
    play.resize(40, 30);
    parent.show();
    const QImage shot = Shot(play);
    EXPECT_EQ(shot.copy(0, 0, 19, 17), Face(210).copy(0, 0, 19, 17));
    // Beyond the face nothing is painted: what lies behind shows.
    EXPECT_EQ(QColor(shot.pixel(19, 5)), QColor(Qt::magenta));
    EXPECT_EQ(QColor(shot.pixel(30, 25)), QColor(Qt::magenta));
}

// One pixel to probe: a label of this width is shot and the colour at column x of row 10 is
// compared.
struct BandCase {
    int width;
    int x;
    QColor expected;
};

// Here d is the number of bands: 40 for the 40-pixel label, 100 for the 250-pixel one. Red at
// width 40 steps by 255 * 256 / 40 = 1632, so band 1 is 1632 / 256 = 6 and band 39 is 63648 / 256
// = 248. At width 250 the step is 652 and each band but the last is 2 pixels wide, so x = 197 is
// in band 98 (249) and x = 198 in band 99 (252).
TEST(LabelTest, GradedLabelsPaintTheirBandsInFixedPoint) {
    // From black to (255, 100, 10): steps are (255, 100, 10) * 256 / d, truncated.
    const BandCase cases[] = {
        {40, 0, {0, 0, 0}},       {40, 1, {6, 2, 0}},       {40, 39, {248, 97, 9}},
        {250, 0, {0, 0, 0}},      {250, 1, {0, 0, 0}},      {250, 2, {2, 1, 0}},
        {250, 197, {249, 98, 9}}, {250, 198, {252, 99, 9}}, {250, 249, {252, 99, 9}},
    };
    for (const BandCase& c : cases) {
        CLabel label(1, QString(), nullptr);
        label.resize(c.width, 20);
        label.SetFillColors(Rgb(0, 0, 0), Rgb(255, 100, 10), true);
        EXPECT_EQ(QColor(Shot(label).pixel(c.x, 10)), c.expected) << c.width << " at " << c.x;
    }
}

// Up to 100 bands are expected here: 40 pixels give 40 bands of one pixel. 250 pixels give 100
// bands of 250 / 100 = 2 pixels, and the last, starting at 198, takes the remaining 52. The
// rectangle's left edge, 5, is added to each position.
TEST(LabelTest, BandsCoverTheLabelAndTheLastReachesTheRightEdge) {
    const auto narrow = GradientBands(QRect(0, 0, 40, 20), 0, 0xFFFFFF);
    ASSERT_EQ(narrow.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(narrow[size_t(i)].rect, QRect(i, 0, 1, 20));
    const auto wide = GradientBands(QRect(5, 0, 250, 20), 0, 0xFFFFFF);
    ASSERT_EQ(wide.size(), 100u);
    EXPECT_EQ(wide[98].rect, QRect(5 + 196, 0, 2, 20));
    EXPECT_EQ(wide[99].rect, QRect(5 + 198, 0, 52, 20));
    // One step short of the second colour.
    EXPECT_EQ(wide[99].colour, Rgb(252, 252, 252));
    // Even a one-pixel label gets a band, so there is always something to paint.
    EXPECT_EQ(GradientBands(QRect(0, 0, 1, 5), Rgb(10, 20, 30), 0).size(), 1u);
}

TEST(LabelTest, ATransparentLabelShowsTheSkinBehindIt) {
    Backdrop parent(QColor(10, 200, 30));
    // The parent owns the label and deletes it, here and in the other tests that use new with a
    // parent.
    CLabel& label = *new CLabel(1038, QString(), &parent);
    label.setGeometry(10, 10, 70, 50);
    parent.show();
    // Point (40, 30) of the parent lies inside the label, which covers x 10 to 79 and y 10 to 59.
    EXPECT_NE(QColor(parent.grab().toImage().pixel(40, 30)), QColor(10, 200, 30));  // the face colour
    label.SetTransparent(true);
    EXPECT_EQ(QColor(parent.grab().toImage().pixel(40, 30)), QColor(10, 200, 30));
}

// U+2588 is the full block, which gives large solid areas of text colour to count. Colours are
// packed with red in the lowest byte, so 0xFF0000 is blue.
TEST(LabelTest, TextIsPaintedInItsColourWithARaisedCopy) {
    CLabel label(1, QStringLiteral("\u2588\u2588\u2588\u2588"), nullptr, SS_CENTER);
    label.resize(80, 30);
    label.SetFillColors(Rgb(255, 255, 255), 0, false).SetForeColor(0xFF0000).SetPointSize(14);
    const QImage plain = Shot(label);
    auto count = [](const QImage& image, const QColor& colour) {  // pixels near the colour
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                // The three channel differences are summed, and a total under 60 counts as a
                // match, which lets slightly blended edge pixels in.
                n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <
                     60;
            }
        return n;
    };
    EXPECT_GT(count(plain, Qt::blue), 20);
    label.SetRaisedText(true, 0).SetHighlightColor(Rgb(0, 255, 0));
    const QImage raised = Shot(label);
    EXPECT_GT(count(raised, Qt::green), 20);  // the copy lies on top
    int blueEdge = 0;                         // the first shows along the copy's lower right edges
    for (int y = 0; y < raised.height(); ++y)
        for (int x = 0; x < raised.width(); ++x) {
            const QColor c(raised.pixel(x, y));
            // Blue must lead both other channels by more than 60. The white background, with its
            // channels equal, and the green copy both fail this, so only the uncovered part of the
            // first text is counted.
            blueEdge += c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
        }
    EXPECT_GT(blueEdge, 10);
}

// Rows (or columns) of a shot that hold some of the blue text.
std::vector<bool> BlueLines(const QImage& shot, bool rows) {
    // Every line starts as false and is set by its first blue pixel. The test against red alone is
    // enough on a white background, where blue and red are equal.
    std::vector<bool> lines(size_t(rows ? shot.height() : shot.width()));
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            if (c.blue() > c.red() + 100) lines[size_t(rows ? y : x)] = true;
        }
    return lines;
}

// A single line sits in the vertical middle: row 40 of 80 is hit and row 5 is empty. With a line
// break the text starts at the top instead, so row 5 is hit and row 70 is empty, while it is still
// centred from left to right, as columns 5 and 40 show.
TEST(LabelTest, CentredImageStyleCentresOneLineButOnlyWidensTwo) {
    CLabel label(1, QStringLiteral("\u2588"), nullptr, SS_CENTERIMAGE);
    label.resize(80, 80);
    label.SetFillColors(Rgb(255, 255, 255), 0, false).SetForeColor(0xFF0000).SetPointSize(12);
    const std::vector<bool> single = BlueLines(Shot(label), true);
    EXPECT_FALSE(single[5]);
    EXPECT_TRUE(single[40]);
    label.SetLabelText(QStringLiteral("\u2588\r\n\u2588"));
    const std::vector<bool> two = BlueLines(Shot(label), true);
    EXPECT_TRUE(two[5]);
    EXPECT_FALSE(two[70]);
    const std::vector<bool> columns = BlueLines(Shot(label), false);
    EXPECT_FALSE(columns[5]);
    EXPECT_TRUE(columns[40]);
}

// The centre is at 40. At angle 0 the text runs right from there, so column 50 is hit and column
// 30 is not. At 90 it runs upwards, so row 20 is hit and row 50, below the centre, is not.
TEST(LabelTest, RotatedTextStartsAtTheCentreAndTurnsCounterClockwise) {
    CLabel label(1, QStringLiteral("\u2588\u2588\u2588"), nullptr);
    label.resize(80, 80);
    label.SetFillColors(Rgb(255, 255, 255), 0, false).SetForeColor(0xFF0000).SetPointSize(12);
    label.SetAngle(0, true);
    const std::vector<bool> flatColumns = BlueLines(Shot(label), false);
    EXPECT_FALSE(flatColumns[30]);
    EXPECT_TRUE(flatColumns[50]);
    label.SetAngle(90, true);
    const std::vector<bool> upRows = BlueLines(Shot(label), true);
    EXPECT_TRUE(upRows[20]);
    EXPECT_FALSE(upRows[50]);
}

TEST(LabelTest, FontSettersChainIntoTheLabelsFont) {
    CLabel label(1, QStringLiteral("x"), nullptr);
    // The face name is kept to 31 characters, the room a Windows LOGFONT leaves beside its
    // terminating null. This one is cut to "DejaVu Sans Condensed With A Na".
    const QString longFace = QStringLiteral("DejaVu Sans Condensed With A Name Too Long");
    label.SetBold(true).SetItalic(true).SetUnderline(true).SetPointSize(13).SetFace(longFace, 0);
    EXPECT_EQ(label.LabelFont().weight(), 700);
    EXPECT_TRUE(label.LabelFont().italic());
    EXPECT_TRUE(label.LabelFont().underline());
    EXPECT_EQ(label.LabelFont().pointSize(), 13);
    EXPECT_EQ(label.LabelFont().family(), longFace.left(31));
    label.SetBold(false).SetItalic(false).SetUnderline(false);
    EXPECT_EQ(label.LabelFont().weight(), 400);
    EXPECT_FALSE(label.LabelFont().italic());
    EXPECT_FALSE(label.LabelFont().underline());
}

TEST(LabelTest, EdgesAndTheHoverCursor) {
    CLabel label(1, QString(), nullptr);
    label.resize(30, 20);
    label.SetFillColors(Rgb(255, 255, 255), 0, false);
    EXPECT_EQ(QColor(Shot(label).pixel(0, 0)), QColor(Qt::white));
    label.SetThinBorder(true);
    // Either edge takes one pixel on each side, so 30 x 20 leaves 28 x 18 at (1, 1). The thin
    // border is switched off before the sunken edge is tried, to show that each does this alone.
    EXPECT_EQ(label.contentsRect(), QRect(1, 1, 28, 18));
    EXPECT_NE(QColor(Shot(label).pixel(0, 0)), QColor(Qt::white));
    label.SetThinBorder(false).SetSunkenEdge(true);
    EXPECT_EQ(label.contentsRect(), QRect(1, 1, 28, 18));
    label.SetSunkenEdge(false);
    EXPECT_EQ(label.contentsRect(), label.rect());
    label.SetHoverCursor(QCursor(Qt::PointingHandCursor));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    // Without a hover cursor the label falls back to the arrow.
    label.SetHoverCursor(std::nullopt);
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
}

// No fill colour is set here, so the background must follow the palette's Button role even when
// that changes after construction.
TEST(LabelTest, ANewButtonFaceColourRepaintsTheDefaultBackground) {
    CLabel label(1, QString(), nullptr);
    label.resize(20, 20);
    QPalette p = label.palette();
    p.setColor(QPalette::Button, QColor(12, 34, 56));
    label.setPalette(p);
    EXPECT_EQ(QColor(Shot(label).pixel(10, 10)), QColor(12, 34, 56));
}

TEST(LabelTest, ATextFlashBlinksBetweenTheTextColourAndBlack) {
    CLabel label(1, QStringLiteral("\u2588\u2588\u2588"), nullptr);
    label.resize(60, 30);
    label.SetForeColor(0xFF0000).SetPointSize(14);
    label.show();
    label.FlashText(true);
    auto hasBlue = [&label] {
        // Row 15 is the middle of the 30-pixel label and crosses the solid blocks, so an exact
        // match with pure blue can be asked for.
        const QImage shot = Shot(label);
        for (int x = 0; x < shot.width(); ++x)
            if (QColor(shot.pixel(x, 15)) == QColor(Qt::blue)) return true;
        return false;
    };
    EXPECT_FALSE(label.FlashPhase());
    EXPECT_FALSE(hasBlue());
    ASSERT_TRUE(WaitUntil([&label] { return label.FlashPhase(); }));
    EXPECT_TRUE(hasBlue());
    // Flashing is stopped in the black phase on purpose: blue afterwards can then only come from
    // FlashText(false) restoring the text colour.
    ASSERT_TRUE(WaitUntil([&label] { return !label.FlashPhase(); }));
    label.FlashText(false);
    EXPECT_TRUE(hasBlue());
}

TEST(LabelTest, AClickNotifiesTheParentOrOpensTheText) {
    QWidget parent;
    CLabel& label = *new CLabel(1042, QStringLiteral("/tmp/kiroda-label-link"), &parent);
    label.resize(60, 20);
    // Only a press is sent, without a release: the label acts on the press.
    auto click = [&label] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&label, &press);
    };
    EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));  // no notify bit: clicks pass through
    uint32_t code = 0;
    // A notification carrying another id leaves 1 in code, and none at all leaves 0.
    QObject::connect(&label, &CLabel::Notify, [&code](CLabel*, int id, uint32_t c) { code = id == 1042 ? c : 1; });
    label.SetHyperlink(true, true);
    EXPECT_FALSE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
    click();
    EXPECT_EQ(code, LabelClickedCode);

    Opener opener;
    // The handler takes over file URLs for the whole process, so nothing is opened on the desktop
    // and the path needn't exist. It is removed right after the click so that later tests are not
    // affected.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    // With the second argument false the click opens the label's text as a local file instead of
    // notifying.
    label.SetHyperlink(true, false);
    click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opener.opened, QUrl::fromLocalFile(QStringLiteral("/tmp/kiroda-label-link")));
}

TEST(SliderTest, TheChannelKeepsTheFirstSnapshotOfTheSkin) {
    Backdrop parent(QColor(200, 30, 30));
    CMySliderControl& slider = *new CMySliderControl(1021, Qt::Horizontal, &parent);
    slider.setGeometry(20, 20, 90, 20);
    slider.setRange(0, 7);
    parent.show();
    // The snapshot is taken while painting, so each try forces a repaint until Background() holds
    // one. The parent may change colour only after that, or the old colour would never be
    // captured.
    ASSERT_TRUE(WaitUntil([&slider] {
        slider.repaint();
        return !slider.Background().isNull();
    }));
    parent.SetColour(QColor(30, 200, 30));
    const QImage shot = Shot(slider);
    EXPECT_EQ(QColor(shot.pixel(80, 1)), QColor(200, 30, 30));  // outside the channel's edge
    EXPECT_EQ(QColor(parent.grab().toImage().pixel(5, 5)), QColor(30, 200, 30));
    // The thumb at the start is an ellipse in the button-face colour.
    const QColor face = slider.palette().color(QPalette::Button);
    // Row 10 is half the slider's height and crosses the thumb, which lies at the left end while
    // the value is at its minimum.
    int facePixels = 0;
    for (int x = 0; x < 20; ++x) facePixels += QColor(shot.pixel(x, 10)) == face;
    EXPECT_GT(facePixels, 3);
}

}  // namespace
}  // namespace kiroda::test

#include "SkinControlsTest.moc"
