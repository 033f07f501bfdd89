// The main window's skin: its bitmaps, the controls' places, centring and painting.
#include "controller/MainDlg.h"
#include "core/ControlIds.h"
#include "platform/MessageBox.h"
#include "skin/CHoverButton.h"
#include "skin/CLabel.h"
#include "skin/SkinBitmaps.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QFocusEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>

namespace kiroda {
namespace {

struct Caption {
    int id;
    const char* text;
};
constexpr Caption captions[] = {{IDC_LABEL_SOLO, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Solo")},
                                {IDC_LABEL_CONFERENCE, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Conference")},
                                {IDC_LABEL_VIDEO, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Video")},
                                {IDC_LABEL_VIDEO_TRACING, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Video Tracing")},
                                {IDC_LABEL_PHOTO, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Photo")}};
constexpr COLORREF CaptionColour = 0xFF0000;  // blue
constexpr int ListRingMargin = 4;             // the ring goes round the frame of the list

// Where a bitmap stands among the measuring ones; the end when it is not one of them.
size_t MeasuringIndex(int bitmapId) {
    return size_t(std::find(MeasuringBitmapIds.begin(), MeasuringBitmapIds.end(), bitmapId) -
                  MeasuringBitmapIds.begin());
}

}  // namespace

void MainDlg::LoadSkinBitmaps() {
    for (size_t i = 0; i < MeasuringBitmapIds.size(); ++i) skinBitmaps[i] = LoadSkinBitmap(MeasuringBitmapIds[i]);
}

void MainDlg::MeasureSkinBitmaps() {
    for (size_t i = 0; i < skinBitmaps.size(); ++i) skinSizes[i] = SkinBitmapSize(skinBitmaps[i]);
}

QSize MainDlg::SkinSize(int bitmapId) const {
    const size_t i = MeasuringIndex(bitmapId);
    return i < skinSizes.size() ? skinSizes[i] : QSize();
}

void MainDlg::SetModeCaptions() {
    for (const Caption& caption : captions) {
        auto* label = static_cast<CLabel*>(Control(caption.id));
        label->SetLabelText(tr(caption.text)).SetTransparent(true).SetForeColor(CaptionColour);
    }
}

void MainDlg::LoadButtonBitmaps() {
    for (const ButtonBitmaps& faces : ButtonBitmapTable)
        Button(faces.id)->LoadBitmaps(faces.normal, faces.normal, faces.pressed);
    pictureFrame->setPixmap(skinBitmaps[MeasuringIndex(PictureAreaBitmapId)]);
    logo->setPixmap(skinBitmaps[MeasuringIndex(LogoBitmapId)]);
}

QRect MainDlg::PlacementRect(const ControlPlacement& place) const {
    const QSize area = SkinSize(place.bitmapId);
    const int half = area.width() / 2;
    switch (place.from) {
    case SizeFrom::Fixed: return {place.pos, place.size};
    case SizeFrom::Bitmap: return {place.pos, area};
    case SizeFrom::LeftHalf: return {place.pos, QSize(half, area.height())};
    case SizeFrom::RightHalf: return {place.pos + QPoint(half, 0), QSize(half, area.height())};
    }
    return {};
}

void MainDlg::LayoutControls() {
    for (const ControlPlacement& place : SkinLayout()) {
        QWidget* control = Control(place.id);
        control->setGeometry(PlacementRect(place));
        control->raise();
    }
    // The disabled strip is the backing of the transport buttons inside it: they must
    // paint over it and get its clicks, so it goes to the bottom.
    Control(IDC_STRIP)->lower();
    photoView->setGeometry(whole->rect());
}

void MainDlg::PreparePhotoArea() {
    pictureArea = pictureFrame->rect();
    picture.MeasureFor(pictureFrame);
}

void MainDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (backgroundBitmap.isNull()) OnFirstSize();
}

// The window takes the background's size, centred on the screen by that size.
void MainDlg::OnFirstSize() {
    const QPixmap loaded = LoadSkinBitmap(BackgroundBitmapId);
    if (loaded.isNull()) {
        ShowMessage(this, tr("Error loading bitmap"));
        return;
    }
    backgroundBitmap = loaded;
    const QSize size = SkinBitmapSize(backgroundBitmap);
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + area.width() / 2 - size.width() / 2, area.y() + area.height() / 2 - size.height() / 2);
    }
}

// The list's ring goes round the frame the background draws about the list.
void MainDlg::PaintListFocusRing(QPainter& painter) {
    if (!listView || !listFocusRing.Shown()) return;
    const QRect around =
        listView->geometry().adjusted(-ListRingMargin, -ListRingMargin, ListRingMargin, ListRingMargin);
    PaintFocusRing(painter, around, false);
}

void MainDlg::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, backgroundBitmap);
        PaintListFocusRing(painter);
    }
    QDialog::paintEvent(event);
}

bool MainDlg::eventFilter(QObject* watched, QEvent* event) {
    // A double-click anywhere in the list opens, on its empty space too.
    if (listView && watched == listView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        OnOpen();
        return true;
    }
    if (listView && (watched == listView || watched == listView->viewport())) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (event->type() == QEvent::FocusIn)
                listFocusRing.FocusIn(reason);
            else
                listFocusRing.FocusOut(reason);
            update(listView->geometry().adjusted(-ListRingMargin, -ListRingMargin, ListRingMargin, ListRingMargin));
            return false;
        }
        return OnListEvent(event) || QDialog::eventFilter(watched, event);
    }
    if (watched != photoView || event->type() != QEvent::Paint) return QDialog::eventFilter(watched, event);
    // A photo being shown is drawn again whenever its view repaints, so it survives repaints.
    if (mode == RecordingMode::Photo && activity == ActivityState::Playing) {
        QPainter painter(photoView);
        const QSize photo(picture.Width(), picture.Height());
        picture.Draw(AspectFitRect(photo, pictureArea), &painter);
    }
    return true;
}

}  // namespace kiroda
