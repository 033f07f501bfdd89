/*
 * Paints a text label with its own colours, fill, font, frame, rotation and flashing, and can act
 * as a link. The setters store a value, mostly repaint at once, and return the label so that calls
 * can be chained. Painting reads the stored values afresh each time: background first unless the
 * label is transparent, then text, then the frame. One timer drives the flashing by flipping a
 * phase that the text painting looks at. The style bits decide both the text alignment and whether
 * the label takes mouse clicks at all.
 */
#include "skin/CLabel.h"

#include "core/ControlIds.h"
#include "skin/SkinAccessibility.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace kiroda {
namespace {

// Half a flash cycle: the phase flips at each tick, so hidden and shown together last one second.
constexpr int FlashIntervalMs = 500;
constexpr int FaceNameMax = 31;  // 32 characters with the terminator

}  // namespace

// Splits r into at most 100 upright bands of equal width, with the last one taking what the
// division leaves over. At a width of 205 there are 99 bands of 2 pixels, which cover 198, and a
// last one of 7. An empty width gives no bands, and d stays at 1 so that nothing is divided by
// zero.
std::vector<GradientBand> GradientBands(const QRect& r, COLORREF first, COLORREF second) {
    const int width = r.width();
    const int n = std::min(width, 100);
    const int d = n > 1 ? n : 1;
    // Colours are kept times 256 so that small steps survive integer division. From red 0 to 255
    // over 100 bands the step is 652, and the last band gets 99 * 652 / 256 = 252: the final band
    // stops just short of the second colour.
    int red = RedOf(first) * 256, green = GreenOf(first) * 256, blue = BlueOf(first) * 256;
    const int redStep = (RedOf(second) - RedOf(first)) * 256 / d;
    const int greenStep = (GreenOf(second) - GreenOf(first)) * 256 / d;
    const int blueStep = (BlueOf(second) - BlueOf(first)) * 256 / d;
    const int band = width / d;
    const int rightEnd = r.left() + width;
    std::vector<GradientBand> bands;
    int x = r.left();
    for (int i = 0; i < n; ++i) {
        const int rightEdge = i == n - 1 ? rightEnd : x + band;
        bands.push_back({QRect(x, r.top(), rightEdge - x, r.height()), Rgb(red / 256, green / 256, blue / 256)});
        red += redStep;
        green += greenStep;
        blue += blueStep;
        x = rightEdge;
    }
    return bands;
}

CLabel::CLabel(int controlId, const QString& text, QWidget* parent, uint32_t style)
    : QFrame(parent),
      text(text),
      style(style),
      textColour(ToColorRef(palette().color(QPalette::WindowText))),
      faceColour(ToColorRef(palette().color(QPalette::Button))),
      fontDescription(QFrame::font()),
      font(fontDescription) {
    InstallSkinAccessibility();
    setProperty(ControlIdProperty, controlId);
    setAccessibleName(text);
    UpdateClickThrough();
}

void CLabel::UpdateClickThrough() {
    // Without the notify bit a click passes through the label to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !(style & SS_NOTIFY));
}

CLabel::~CLabel() { StopFlashTimer(); }

void CLabel::Repaint() {
    repaint();
    // The parent under the label repaints too, so a transparent label shows the skin.
    if (QWidget* parent = parentWidget()) parent->repaint(geometry());
}

// Painting uses font, so an edit of fontDescription shows only after this copy.
void CLabel::NewFont() { font = fontDescription; }

// The one path for font changes: the caller's function edits the description, which is then copied
// to the painting font before the repaint.
template <typename Change>
CLabel& CLabel::ChangeFont(Change change) {
    change(fontDescription);
    NewFont();
    Repaint();
    return *this;
}

CLabel& CLabel::Repainted() {
    Repaint();
    return *this;
}

CLabel& CLabel::SetFillColors(COLORREF first, COLORREF second, bool isGraded) {
    firstColour = first;
    secondColour = second;
    graded = isGraded;
    // An empty brush means no solid colour was chosen; PaintBackground then uses the bands or,
    // when not graded, the face colour.
    colourBrush.reset();
    if (!graded) colourBrush = first;
    return Repainted();
}

CLabel& CLabel::SetForeColor(COLORREF colour) {
    textColour = colour;
    return Repainted();
}

CLabel& CLabel::SetLabelText(const QString& value) {
    text = value;
    setAccessibleName(value);
    return Repainted();
}

CLabel& CLabel::SetBold(bool bold) {
    return ChangeFont([&](QFont& f) { f.setWeight(bold ? QFont::Bold : QFont::Normal); });
}

// Qt picks the script from the text itself; the character set has nothing left to choose.
CLabel& CLabel::SetFace(const QString& face, uint8_t) {
    return ChangeFont([&](QFont& f) { f.setFamily(face.left(FaceNameMax)); });
}

CLabel& CLabel::SetUnderline(bool underline) {
    return ChangeFont([&](QFont& f) { f.setUnderline(underline); });
}

CLabel& CLabel::SetItalic(bool italic) {
    return ChangeFont([&](QFont& f) { f.setItalic(italic); });
}

CLabel& CLabel::SetPointSize(int points) {
    return ChangeFont([&](QFont& f) { f.setPointSize(points); });
}

// The sunken edge wins when both flags are set. Both are remembered, so turning it off brings a
// thin border back.
void CLabel::UpdateFrame() {
    if (sunkenEdge)
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else if (thinBorder)
        setFrameStyle(QFrame::Box | QFrame::Plain);
    else
        setFrameStyle(QFrame::NoFrame);
    setLineWidth(1);
}

CLabel& CLabel::SetSunkenEdge(bool sunken) {
    sunkenEdge = sunken;
    UpdateFrame();
    return *this;
}

CLabel& CLabel::SetThinBorder(bool border) {
    thinBorder = border;
    UpdateFrame();
    return *this;
}

CLabel& CLabel::SetTransparent(bool value) {
    transparent = value;
    return Repainted();
}

// An id of 0 stands for no timer, which makes a second call harmless.
void CLabel::StopFlashTimer() {
    if (flashTimerId) killTimer(flashTimerId);
    flashTimerId = 0;
}

CLabel& CLabel::StartFlash(int kind) {
    // There is room for one timer id, so the old timer must be killed before its id is
    // overwritten. Starting one kind of flash therefore replaces the other.
    StopFlashTimer();
    flashPhase = false;
    flashTimerOn = true;
    flashTimerId = startTimer(FlashIntervalMs);
    flashKind = kind;
    return *this;
}

CLabel& CLabel::FlashText(bool on) {
    if (on) return StartFlash(1);
    if (flashTimerOn) StopFlashTimer();
    // With the kind cleared, the next paint shows the text whatever phase the timer stopped in.
    flashKind = 0;
    return *this;
}

CLabel& CLabel::FlashFill(bool on) {
    if (on) return StartFlash(2);
    if (flashTimerOn) StopFlashTimer();
    return *this;
}

// The link decides whether clicks arrive at all, through the notify bit. The notify argument
// decides what mousePressEvent does with one: emit the signal, or open the label's text as an
// address.
CLabel& CLabel::SetHyperlink(bool link, bool notify) {
    notifyParent = notify;
    style = link ? style | SS_NOTIFY : style & ~uint32_t(SS_NOTIFY);
    UpdateClickThrough();
    return *this;
}

CLabel& CLabel::SetHoverCursor(const std::optional<QCursor>& value) {
    hoverCursor = value;
    if (hoverCursor)
        setCursor(*hoverCursor);
    else
        unsetCursor();
    return *this;
}

CLabel& CLabel::SetRaisedText(bool raised, int direction) {
    raisedText = raised;
    raisedDirection = direction;
    return Repainted();
}

CLabel& CLabel::SetAngle(int degrees, bool isRotated) {
    // Held in tenths of a degree: 45 becomes 450, and PaintText turns it back into a rotation of
    // -45.
    angleTenths = degrees * 10;
    rotated = isRotated;
    return ChangeFont([](QFont&) {});
}

CLabel& CLabel::SetHighlightColor(COLORREF colour) {
    highlightColour = colour;
    return Repainted();
}

void CLabel::paintEvent(QPaintEvent*) {
    const QRect r = contentsRect();
    if (transparent) {
        QPainter painter(this);
        PaintOn(painter, r);
        drawFrame(&painter);
        return;
    }
    // Sized in device pixels, so a 100 x 20 label at ratio 2 gets a 200 x 40 surface, while the
    // drawing code keeps using label coordinates. Composing it there puts fill and text on the
    // widget in one step.
    QPixmap surface(r.size() * devicePixelRatio());
    surface.setDevicePixelRatio(devicePixelRatio());
    {
        // This painter has to end before the surface is drawn, hence the inner block.
        QPainter offscreen(&surface);
        PaintOn(offscreen, QRect(QPoint(0, 0), r.size()));
    }
    QPainter painter(this);
    painter.drawPixmap(r.topLeft(), surface);
    drawFrame(&painter);
}

void CLabel::PaintOn(QPainter& painter, const QRect& r) {
    painter.setFont(font);
    if (!transparent) PaintBackground(painter, r);
    PaintText(painter, r);
}

void CLabel::PaintBackground(QPainter& painter, const QRect& r) const {
    if (graded) {
        for (const GradientBand& band : GradientBands(r, firstColour, secondColour))
            painter.fillRect(band.rect, ToQColor(band.colour));
        return;
    }
    painter.fillRect(r, ToQColor(colourBrush.value_or(faceColour)));
}

// The type bits pick the horizontal alignment and wrapping, with left and wrapped for types not
// named here. SS_CENTERIMAGE then overrides that choice altogether: a single line is centred both
// ways, while text holding a CR LF pair is centred across only and starts at the top.
int CLabel::TextFlags() const {
    int flags;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: flags = Qt::AlignHCenter | Qt::TextWordWrap; break;
    case SS_RIGHT: flags = Qt::AlignRight | Qt::TextWordWrap; break;
    case SS_LEFTNOWORDWRAP: flags = Qt::AlignLeft; break;
    default: flags = Qt::AlignLeft | Qt::TextWordWrap; break;
    }
    if (style & SS_CENTERIMAGE)
        flags = text.contains(QStringLiteral("\r\n")) ? int(Qt::AlignHCenter)
                                                      : Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    if (!(flags & Qt::AlignVCenter)) flags |= Qt::AlignTop;
    return flags;
}

void CLabel::PaintText(QPainter& painter, const QRect& r) {
    COLORREF colour = textColour;
    // A text flash hides the text in its background for half of each period.
    if (flashKind == 1 && !flashPhase) colour = colourBrush.value_or(0);
    painter.setPen(ToQColor(colour));
    QString shown = text;
    // Done on a copy, since TextFlags looks for the CR LF pairs in the stored text.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (rotated) {
        // Rotated text starts at the centre on its baseline, turned counter-clockwise.
        painter.save();
        painter.translate(r.width() / 2, r.height() / 2);
        painter.rotate(-angleTenths / 10.0);
        painter.drawText(QPoint(0, 0), shown);
        painter.restore();
        return;
    }
    const int flags = TextFlags();
    painter.drawText(r, flags, shown);
    if (!raisedText) return;
    painter.setPen(ToQColor(highlightColour));
    // Direction 0 moves the second, highlight-coloured copy one pixel up and left, any other value
    // one pixel down and right. It is drawn after the normal text, so it covers it where they
    // overlap.
    const int offset = raisedDirection == 0 ? -1 : 1;
    painter.drawText(r.translated(offset, offset), flags, shown);
}

void CLabel::timerEvent(QTimerEvent* event) {
    // Ticks of other timers belong to the base class and must not flip the phase.
    if (event->timerId() != flashTimerId) return QFrame::timerEvent(event);
    flashPhase = !flashPhase;
    Repaint();
}

void CLabel::mousePressEvent(QMouseEvent* event) {
    if (!(style & SS_NOTIFY) || event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    if (notifyParent)
        Q_EMIT Notify(this, property(ControlIdProperty).toInt(), LabelClickedCode);
    else
        QDesktopServices::openUrl(QUrl::fromUserInput(text));
    event->accept();
}

void CLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // Only the face colour follows the palette; the text colour keeps the value from
        // construction or SetForeColor.
        faceColour = ToColorRef(palette().color(QPalette::Button));
        update();
    }
    QFrame::changeEvent(event);
}

}  // namespace kiroda
