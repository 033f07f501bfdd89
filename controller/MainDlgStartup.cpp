// Start-up, the controls and teardown of the main window.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "platform/DebugOutput.h"
#include "platform/Events.h"
#include "platform/KnownFolders.h"
#include "platform/MessageBox.h"
#include "skin/CHoverButton.h"
#include "skin/CLabel.h"
#include "skin/CMySliderControl.h"
#include "skin/SkinBitmaps.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QSlider>

namespace kiroda {
namespace {

struct ControlName {
    int id;
    const char* name;  // what a screen reader says: the buttons show no text
};

// Mode buttons in mode order, then the rest.
constexpr ControlName modeButtonNames[RecordingModeCount] = {
    {IDC_SOLO, "Solo"}, {IDC_CONFERENCE, "Conference"}, {IDC_VIDEO, "Video"}, {IDC_VIDEO_TRACING, "Video Tracing"},
    {IDC_PHOTO, "Photo"}};
constexpr ControlName otherButtonNames[] = {
    {IDC_BACKWARD, "Backward"},   {IDC_STOP, "Stop"},         {IDC_PLAY, "Play"},           {IDC_FORWARD, "Forward"},
    {IDC_RECORD, "Record"},       {IDC_VOLUME_UP, "Volume up"}, {IDC_VOLUME_DOWN, "Volume down"},
    {IDC_DEVICE, "Settings"},     {IDC_SHARE, "Share"},       {IDC_STRIP, ""},              {IDC_HIDDEN, ""},
    {IDC_MUTE, "Mute"}};
constexpr int captionIds[] = {IDC_LABEL_SOLO, IDC_LABEL_CONFERENCE, IDC_LABEL_VIDEO, IDC_LABEL_VIDEO_TRACING,
                              IDC_LABEL_PHOTO};

template <typename Widget>
Widget* Tagged(Widget* widget, int id) {
    widget->setProperty(ControlIdProperty, id);
    return widget;
}

}  // namespace

MainDlg::MainDlg(MainDlgParts parts, MainDlgOptions options) : parts(parts), options(std::move(options)) {
    setWindowTitle(QStringLiteral("Kiroda"));
    setWindowIcon(LoadSkinIcon(ProgramIconId));
    // The skin is drawn for a small, narrow face: the captions fit under their buttons.
    setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));
    trace.videoRecorder = &parts.videoRecorder;
    trace.videoPlayer = &parts.videoPlayer;
    CreateControls();
}

// The media objects outlive the dialog but show in its child windows: whatever still
// holds a window lets go of it here, before the children go with the QWidget.
MainDlg::~MainDlg() {
    closing = true;
    OnDestroy();
    ReleaseAllMedia();
}

void MainDlg::CreateControls() {
    for (int m = 0; m < RecordingModeCount; ++m) {
        modeButtons[m] = new CHoverButton(modeButtonNames[m].id, this);
        modeButtons[m]->setAccessibleName(QString::fromLatin1(modeButtonNames[m].name));
        connect(modeButtons[m], &QPushButton::clicked, this, [this, m] { SelectMode(RecordingMode(m)); });
    }
    for (const ControlName& entry : otherButtonNames)
        (new CHoverButton(entry.id, this))->setAccessibleName(QString::fromLatin1(entry.name));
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

    for (int id : captionIds) new CLabel(id, QString(), this);

    pictureFrame = Tagged(new QLabel(this), IDC_PICTURE_FRAME);
    logo = Tagged(new QLabel(this), IDC_LOGO);
    whole = Tagged(new QWidget(this), IDC_WHOLE);
    right = Tagged(new QWidget(this), IDC_RIGHT);
    left = Tagged(new QWidget(this), IDC_LEFT);
    // The half views lie over the whole view; they stay transparent so that only
    // their renderers, once the tracer places them, cover it.
    whole->setAutoFillBackground(true);
    QPalette black = whole->palette();
    black.setColor(QPalette::Window, Qt::black);
    whole->setPalette(black);
    photoView = new QWidget(whole);
    photoView->installEventFilter(this);
    photoView->hide();

    positionSlider = Tagged(new QSlider(Qt::Horizontal, this), IDC_POSITION);
    positionSlider->setFocusPolicy(Qt::NoFocus);
    positionSlider->setAccessibleName(QStringLiteral("Position"));
    connect(positionSlider, &QSlider::actionTriggered, this, [this] { OnPositionScroll(); });
    connect(positionSlider, &QSlider::sliderReleased, this, [this] { OnPositionScroll(); });
    volumeSlider = new CMySliderControl(IDC_VOLUME, Qt::Horizontal, this);
    volumeSlider->setFocusPolicy(Qt::NoFocus);
    volumeSlider->setAccessibleName(QStringLiteral("Volume"));
    ConnectVolumePanel();

    listView = Tagged(new QListView(this), IDC_LIST);
    listView->setViewMode(QListView::IconMode);
    listView->setAccessibleName(QStringLiteral("Recordings"));
    // A recording's whole name fits under its picture; should one not, the end (the time)
    // is what tells it from the others.
    QFont names = font();
    names.setPointSizeF(7.5);
    listView->setFont(names);
    listView->setTextElideMode(Qt::ElideLeft);
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView->viewport()->installEventFilter(this);
    CreateMenus();
}

CHoverButton* MainDlg::Button(int id) const { return qobject_cast<CHoverButton*>(Control(id)); }

QWidget* MainDlg::Control(int id) const {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->property(ControlIdProperty).toInt() == id) return child;
    return nullptr;
}

bool MainDlg::OnInitDialog() {
    bool present = false;
    micArrayLoaded = parts.micArray.ProbeMicArray(present);
    if (!micArrayLoaded) OutputDebugString(QStringLiteral("Load MicArray lib fail"));
    micArrayPresent = present;
    if (!micArrayPresent) OutputDebugString(QStringLiteral("Can not get MicArray"));

    LoadSkinBitmaps();
    MeasureSkinBitmaps();
    SetModeCaptions();
    LoadButtonBitmaps();
    LayoutControls();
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
    PreparePhotoArea();
    TakeMutedBeforeRecording();
    ApplyRememberedMode();
    return true;
}

QString MainDlg::ProgramFolderPath() const {
    return options.programFolder.isEmpty() ? ProgramFolder() : options.programFolder;
}

void MainDlg::LoadFaceDetector() {
    if (!parts.faceTracker.LoadDetector(ProgramFolderPath()))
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
    closing = true;
    recordWait.End();
    if (commandDepth == 0) OnDestroy();
    QDialog::done(result);
}

void MainDlg::OnDestroy() {
    parts.devicePropertyGraph.Release();
    if (destroyed || !mode) return;
    destroyed = true;
    WriteModeState(*mode);
    StopEverything();
    if (micArrayLoaded) parts.micArray.Unload();
}

bool MainDlg::event(QEvent* e) {
    // Events of the types below User are Qt's own; the rest are the program's.
    if (e->type() < QEvent::User) return QDialog::event(e);
    const Command command(*this);
    if (command.Refused()) return true;
    switch (static_cast<EventType>(e->type())) {
    case EventType::GraphNotify: OnGraphNotify(); return true;
    case EventType::SessionChange: OnSessionChange(static_cast<SessionChangeEvent*>(e)->code); return true;
    case EventType::PowerBroadcast: OnPowerBroadcast(static_cast<PowerBroadcastEvent*>(e)->code); return true;
    case EventType::MixerControlChange: {
        const auto* change = static_cast<MixerControlChangeEvent*>(e);
        OnMixerControlChange(change->mixer, change->control, change->mute, change->volume);
        return true;
    }
    case EventType::RecordingFailed: {
        const auto* failed = static_cast<RecordingFailedEvent*>(e);
        OnRecordingFailed(failed->text, failed->nothingKept);
        return true;
    }
    case EventType::RecordingNotice:
        ShowMessage(this, static_cast<RecordingNoticeEvent*>(e)->text);
        return true;
    }
    return QDialog::event(e);
}

}  // namespace kiroda
