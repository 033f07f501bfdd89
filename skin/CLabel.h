#pragma once

#include "skin/Colour.h"

#include <QCursor>
#include <QFrame>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiroda {

// Layout and behaviour bits of a label, as a static control's style has them.
enum StaticStyle : uint32_t {
    SS_LEFT = 0x0,
    SS_CENTER = 0x1,
    SS_RIGHT = 0x2,
    SS_LEFTNOWORDWRAP = 0xC,
    SS_TYPEMASK = 0x1F,
    SS_NOTIFY = 0x100,
    SS_CENTERIMAGE = 0x200,
};

// What a label with notify-parent set sends its parent when clicked.
constexpr uint32_t LabelClickedCode = 0x8200;

struct GradientBand {
    QRect rect;
    COLORREF colour;
};

// The horizontal gradient of a graded label over r: at most 100 bands in 8.8 fixed
// point from first toward second, the last one reaching r's right edge.
std::vector<GradientBand> GradientBands(const QRect& r, COLORREF first, COLORREF second);

// A static text that paints itself: colours, font, solid, graded or no background,
// a raised copy of the text, rotation, flashing and an optional link behaviour.
// Every setter returns the label, so calls chain.
class CLabel : public QFrame {
    Q_OBJECT
public:
    CLabel(int controlId, const QString& text, QWidget* parent, uint32_t style = SS_LEFT);
    ~CLabel() override;

    // What the window sets on its mode captions.
    virtual CLabel& SetLabelText(const QString& text);
    virtual CLabel& SetTransparent(bool value);
    virtual CLabel& SetForeColor(COLORREF colour);

    // The rest of the label's interface, as the skin's label control offers it: the
    // window never calls these, only the label's tests do.
    virtual CLabel& SetFillColors(COLORREF first, COLORREF second, bool graded);
    virtual CLabel& SetBold(bool bold);
    virtual CLabel& SetFace(const QString& face, uint8_t charSet);
    virtual CLabel& SetUnderline(bool underline);
    virtual CLabel& SetItalic(bool italic);
    virtual CLabel& SetPointSize(int points);
    virtual CLabel& SetSunkenEdge(bool sunken);
    virtual CLabel& SetThinBorder(bool border);
    virtual CLabel& FlashText(bool on);
    virtual CLabel& FlashFill(bool on);
    virtual CLabel& SetHyperlink(bool link, bool notifyParent);
    virtual CLabel& SetHoverCursor(const std::optional<QCursor>& cursor);
    virtual CLabel& SetRaisedText(bool raised, int direction);
    virtual CLabel& SetAngle(int degrees, bool rotated);
    virtual CLabel& SetHighlightColor(COLORREF colour);

    // The control the label names, as a screen reader tells it: the caption under a
    // button is that button's label rather than a text of its own.
    void SetBuddy(QWidget* control) { buddy = control; }
    QWidget* Buddy() const { return buddy; }

    // What the label shows: its text, which is also a screen reader's name for it, and,
    // for its tests, its style, font and flash phase.
    uint32_t Style() const { return style; }
    QString Text() const { return text; }
    const QFont& LabelFont() const { return font; }
    bool FlashPhase() const { return flashPhase; }

Q_SIGNALS:
    // The click notification a label with notify-parent set sends its parent.
    void Notify(CLabel* label, int controlId, uint32_t code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Repaint();
    CLabel& Repainted();
    template <typename Change>
    CLabel& ChangeFont(Change change);
    void PaintOn(QPainter& painter, const QRect& r);
    void PaintBackground(QPainter& painter, const QRect& r) const;
    void PaintText(QPainter& painter, const QRect& r);
    int TextFlags() const;
    void NewFont();
    void UpdateFrame();
    void UpdateClickThrough();
    void StopFlashTimer();
    CLabel& StartFlash(int kind);

    QString text;
    uint32_t style;
    COLORREF textColour;
    COLORREF highlightColour = 0xFFFFFF;
    COLORREF faceColour;                  // the default background
    std::optional<COLORREF> colourBrush;  // own solid background
    QFont fontDescription;
    QFont font;
    bool flashPhase = false;
    bool flashTimerOn = false;
    int flashTimerId = 0;
    bool transparent = false;
    bool raisedText = false;
    bool notifyParent = false;
    bool rotated = false;
    int flashKind = 0;  // 0 none, 1 text, 2 background
    std::optional<QCursor> hoverCursor;
    int raisedDirection = 0;
    bool graded = false;
    COLORREF secondColour = 0;
    COLORREF firstColour = 0;
    int angleTenths = 0;
    bool sunkenEdge = false;
    bool thinBorder = false;
    QPointer<QWidget> buddy;
};

}  // namespace kiroda
