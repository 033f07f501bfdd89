// Start-up, the controls and teardown of the main window.
#include "controller/ControlIds.h"
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "platform/DebugOutput.h"
#include "platform/Events.h"
#include "platform/KnownFolders.h"
#include "platform/MessageBox.h"
#include "skin/CHoverButton.h"
#include "skin/SkinLayout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QSlider>

namespace kiroda {
namespace {

struct ButtonSpec {
    int id;
    const char* text;
};

// Mode buttons in mode order, then the rest.
constexpr ButtonSpec modeButtonSpecs[RecordingModeCount] = {
    {IDC_SOLO, "S"}, {IDC_CONFERENCE, "C"}, {IDC_VIDEO, "V"}, {IDC_VIDEO_TRACING, "T"}, {IDC_PHOTO, "P"}};
constexpr ButtonSpec otherButtonSpecs[] = {
    {IDC_BACKWARD, "|<"}, {IDC_STOP, "[]"}, {IDC_PLAY, ">"}, {IDC_FORWARD, ">|"}, {IDC_RECORD, "o"},
    {IDC_VOLUME_UP, "+"}, {IDC_VOLUME_DOWN, "-"}, {IDC_DEVICE, "A"},  {IDC_SHARE, "ATT"},
    {IDC_STRIP, ""},      {IDC_HIDDEN, ""},     {IDC_MUTE, "m"}};

struct LabelSpec {
    int id;
    const char* text;
};
constexpr LabelSpec modeLabels[] = {{IDC_LABEL_SOLO, "Solo"},
                                    {IDC_LABEL_CONFERENCE, "Conference"},
                                    {IDC_LABEL_VIDEO, "Video"},
                                    {IDC_LABEL_VIDEO_TRACING, "Video Tracing"},
                                    {IDC_LABEL_PHOTO, "Photo"}};

template <typename Widget>
Widget* Tagged(Widget* widget, int id) {
    widget->setProperty(ControlIdProperty, id);
    return widget;
}

}  // namespace

MainDlg::MainDlg(MainDlgParts parts, MainDlgOptions options) : parts(parts), options(std::move(options)) {
    setWindowTitle(QStringLiteral("Kiroda"));
    setFixedSize(BackgroundSize);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(247, 247, 247));
    setPalette(background);
    trace.videoRecorder = &parts.videoRecorder;
    trace.videoPlayer = &parts.videoPlayer;
    CreateControls();
}

MainDlg::~MainDlg() { OnDestroy(); }

void MainDlg::CreateControls() {
    for (int m = 0; m < RecordingModeCount; ++m) {
        const ButtonSpec& spec = modeButtonSpecs[m];
        modeButtons[m] = new CHoverButton(spec.id, QString::fromLatin1(spec.text), this);
        connect(modeButtons[m], &QPushButton::clicked, this, [this, m] { SelectMode(RecordingMode(m)); });
    }
    for (const ButtonSpec& spec : otherButtonSpecs) new CHoverButton(spec.id, QString::fromLatin1(spec.text), this);
    playButton = Button(IDC_PLAY);
    recordButton = Button(IDC_RECORD);
    muteButton = Button(IDC_MUTE);
    connect(Button(IDC_STOP), &QPushButton::clicked, this, &MainDlg::OnStop);
    connect(playButton, &QPushButton::clicked, this, &MainDlg::OnPlay);
    connect(Button(IDC_BACKWARD), &QPushButton::clicked, this, &MainDlg::OnBackward);
    connect(Button(IDC_FORWARD), &QPushButton::clicked, this, &MainDlg::OnForward);
    connect(recordButton, &QPushButton::clicked, this, &MainDlg::OnRecord);
    Button(IDC_STRIP)->setEnabled(false);
    Button(IDC_HIDDEN)->setEnabled(false);
    Button(IDC_HIDDEN)->hide();

    for (const LabelSpec& spec : modeLabels) {
        QLabel* label = Tagged(new QLabel(QString::fromLatin1(spec.text), this), spec.id);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setStyleSheet(QStringLiteral("color: #0000ff; background: transparent;"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    pictureFrame = Tagged(new QLabel(this), IDC_PICTURE_FRAME);
    pictureFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    Tagged(new QLabel(QStringLiteral("Kiroda"), this), IDC_LOGO)->setAlignment(Qt::AlignCenter);
    whole = Tagged(new QWidget(this), IDC_WHOLE);
    right = Tagged(new QWidget(this), IDC_RIGHT);
    left = Tagged(new QWidget(this), IDC_LEFT);
    // The half views lie over the whole view; they stay transparent so that only
    // their renderers, once the tracer places them, cover it.
    whole->setAutoFillBackground(true);
    QPalette black = whole->palette();
    black.setColor(QPalette::Window, Qt::black);
    whole->setPalette(black);
    photoView = new QLabel(whole);
    photoView->setAlignment(Qt::AlignCenter);
    photoView->hide();

    positionSlider = Tagged(new QSlider(Qt::Horizontal, this), IDC_POSITION);
    positionSlider->setFocusPolicy(Qt::NoFocus);
    connect(positionSlider, &QSlider::actionTriggered, this, [this] { OnPositionScroll(); });
    connect(positionSlider, &QSlider::sliderReleased, this, [this] { OnPositionScroll(); });
    volumeSlider = Tagged(new QSlider(Qt::Horizontal, this), IDC_VOLUME);
    volumeSlider->setFocusPolicy(Qt::NoFocus);

    listView = Tagged(new QListView(this), IDC_LIST);
    listView->setViewMode(QListView::IconMode);
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(listView, &QListView::doubleClicked, this, [this] { OnOpen(); });
}

CHoverButton* MainDlg::Button(int id) const { return qobject_cast<CHoverButton*>(Control(id)); }

QWidget* MainDlg::Control(int id) const {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->property(ControlIdProperty).toInt() == id) return child;
    return nullptr;
}

void MainDlg::LayoutControls() {
    for (const ControlPlacement& place : SkinLayout()) {
        QWidget* control = Control(place.id);
        control->setGeometry(place.rect);
        control->raise();
    }
    // The disabled strip is the backing of the transport buttons inside it: they must
    // paint over it and get its clicks, so it goes to the bottom.
    Control(IDC_STRIP)->lower();
    photoView->setGeometry(whole->rect());
}

void MainDlg::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.x() + area.width() / 2 - BackgroundSize.width() / 2,
         area.y() + area.height() / 2 - BackgroundSize.height() / 2);
}

bool MainDlg::OnInitDialog() {
    bool present = false;
    micArrayLoaded = parts.micArray.ProbeMicArray(present);
    if (!micArrayLoaded) OutputDebugString(QStringLiteral("Load MicArray lib fail"));
    micArrayPresent = present;
    if (!micArrayPresent) OutputDebugString(QStringLiteral("Can not get MicArray"));

    LayoutControls();
    CentreOnScreen();
    parts.mixer.InitMute(muteButton, this);
    volumeSlider->setRange(0, 7);
    volumeSlider->setValue(parts.mixer.GetVolumeSliderPosition());
    positionSlider->setRange(0, 1000);
    positionSlider->setValue(0);

    ModeFolders listFolders;
    InitRecordingFolders(store, listFolders);
    parts.recordingList.SetFolders(listFolders);
    if (options.recoverRecordings && store.IsUsable()) parts.recordingList.RecoverUnfinishedRecordings();

    LoadFaceDetector();
    ApplyRememberedMode();
    return true;
}

void MainDlg::LoadFaceDetector() {
    const QString folder = options.programFolder.isEmpty() ? ProgramFolder() : options.programFolder;
    if (!parts.faceTracker.LoadDetector(folder))
        ShowMessage(this, QStringLiteral("Can not load libfacedetect.so and tracing function will be disabled "));
}

void MainDlg::keyPressEvent(QKeyEvent* event) {
    // The window never closes by Esc or Enter.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainDlg::done(int result) {
    OnDestroy();
    QDialog::done(result);
}

void MainDlg::OnDestroy() {
    if (destroyed || !mode) return;
    destroyed = true;
    WriteModeState(*mode);
    StopEverything();
    if (micArrayLoaded) parts.micArray.Unload();
}

bool MainDlg::event(QEvent* e) {
    switch (static_cast<EventType>(e->type())) {
    case EventType::GraphNotify: OnGraphNotify(); return true;
    case EventType::SessionChange: OnSessionChange(static_cast<SessionChangeEvent*>(e)->code); return true;
    case EventType::PowerBroadcast: OnPowerBroadcast(static_cast<PowerBroadcastEvent*>(e)->code); return true;
    case EventType::MixerControlChange: return true;
    case EventType::RecordingFailed: {
        const auto* failed = static_cast<RecordingFailedEvent*>(e);
        OnRecordingFailed(failed->text, failed->nothingKept);
        return true;
    }
    }
    return QDialog::event(e);
}

}  // namespace kiroda
