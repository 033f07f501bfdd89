// Start-up, the controls and teardown of the main window.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "core/Events.h"
#include "platform/DebugOutput.h"
#include "platform/KnownFolders.h"
#include "platform/MessageBox.h"
#include "platform/SessionEvents.h"
#include "skin/CHoverButton.h"
#include "skin/CLabel.h"
#include "skin/CMySliderControl.h"
#include "skin/SkinBitmaps.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QSlider>

#include <vector>

namespace kiroda {
namespace {

// Builds the main window, brings it into its first mode and takes it down again. The constructor
// creates the controls and menus; OnInitDialog then loads the skin, lays the controls out and
// readies the mixer, folders and face detector before the remembered mode is applied. Controls are
// looked up by a numeric id held as a property on the dialog's direct children. The program's own
// events enter through event, while done and the destructor share OnDestroy, whose destroyed flag
// lets the mode be torn down once.
struct ControlName {
    int id;
    const char* name;  // what a screen reader says: the buttons show no text
};

// Mode buttons in mode order, then the rest.
constexpr ControlName modeButtonNames[RecordingModeCount] = {
    {IDC_SOLO, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Solo")},
    {IDC_CONFERENCE, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Conference")},
    {IDC_VIDEO, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Video")},
    {IDC_VIDEO_TRACING, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Video Tracing")},
    {IDC_PHOTO, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Photo")}};
constexpr ControlName otherButtonNames[] = {{IDC_BACKWARD, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Backward")},
                                            {IDC_STOP, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Stop")},
                                            {IDC_PLAY, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Play")},
                                            {IDC_FORWARD, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Forward")},
                                            {IDC_RECORD, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Record")},
                                            {IDC_VOLUME_UP, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Volume up")},
                                            {IDC_VOLUME_DOWN, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Volume down")},
                                            {IDC_DEVICE, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Settings")},
                                            {IDC_SHARE, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Share")},
                                            {IDC_STRIP, ""},
                                            {IDC_HIDDEN, ""},
                                            {IDC_MUTE, QT_TRANSLATE_NOOP("kiroda::MainDlg", "Mute")}};
constexpr int captionIds[] = {IDC_LABEL_SOLO, IDC_LABEL_CONFERENCE, IDC_LABEL_VIDEO, IDC_LABEL_VIDEO_TRACING,
                              IDC_LABEL_PHOTO};

// Puts on a plain Qt widget the id that Control searches by, and returns it with its own type so
// that it can be assigned directly.
template <typename Widget>
Widget* Tagged(Widget* widget, int id) {
    widget->setProperty(ControlIdProperty, id);
    return widget;
}

}  // namespace

MainDlg::MainDlg(MainDlgParts parts, MainDlgOptions options)
    : parts(parts),
      options(std::move(options)),
      recordingMute(this->parts.mixer, [this](bool muted) { muteButton->SetLatched(muted); }) {
    setWindowTitle(QStringLiteral("Kiroda"));
    setWindowIcon(LoadSkinIcon(ProgramIconId));
    // The skin is drawn for a small, narrow face: the captions fit under their buttons.
    setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));
    CreateControls();
}

// The media objects outlive the dialog but show in its child windows: whatever still
// holds a window lets go of it here, before the children go with the QWidget.
MainDlg::~MainDlg() {
    closing = true;
    OnDestroy();
    ReleaseAllMedia();
    AwaitTraceWorkersAtClose();
}

void MainDlg::CreateControls() {
    for (int m = 0; m < RecordingModeCount; ++m) {
        modeButtons[m] = new CHoverButton(modeButtonNames[m].id, this);
        modeButtons[m]->setAccessibleName(tr(modeButtonNames[m].name));
        modeButtons[m]->SetLatchMeaning(CHoverButton::Latch::Checked);
        connect(modeButtons[m], &QPushButton::clicked, this, [this, m] { SelectMode(RecordingMode(m)); });
    }
    for (const ControlName& entry : otherButtonNames)
        (new CHoverButton(entry.id, this))->setAccessibleName(tr(entry.name));
    playButton = Button(IDC_PLAY);
    recordButton = Button(IDC_RECORD);
    muteButton = Button(IDC_MUTE);
    // A screen reader hears what each latched look means; Play's pressed face shows the
    // pause bars, and a press then pauses.
    playButton->SetLatchedName(tr("Pause"));
    recordButton->SetLatchMeaning(CHoverButton::Latch::Pressed);
    muteButton->SetLatchMeaning(CHoverButton::Latch::Checked);
    connect(Button(IDC_STOP), &QPushButton::clicked, this, &MainDlg::OnStop);
    connect(playButton, &QPushButton::clicked, this, &MainDlg::OnPlay);
    connect(Button(IDC_BACKWARD), &QPushButton::clicked, this, &MainDlg::OnBackward);
    connect(Button(IDC_FORWARD), &QPushButton::clicked, this, &MainDlg::OnForward);
    connect(recordButton, &QPushButton::clicked, this, &MainDlg::OnRecord);
    Button(IDC_STRIP)->setEnabled(false);
    Button(IDC_HIDDEN)->setEnabled(false);
    Button(IDC_HIDDEN)->hide();

    // Each caption is its button's label.
    for (int m = 0; m < RecordingModeCount; ++m) (new CLabel(captionIds[m], QString(), this))->SetBuddy(modeButtons[m]);

    pictureFrame = Tagged(new QLabel(this), IDC_PICTURE_FRAME);
    logo = Tagged(new QLabel(this), IDC_LOGO);
    whole = Tagged(new QWidget(this), IDC_WHOLE);
    right = Tagged(new QWidget(this), IDC_RIGHT);
    left = Tagged(new QWidget(this), IDC_LEFT);
    whole->setAccessibleName(tr("Live picture"));
    right->setAccessibleName(tr("First face"));
    left->setAccessibleName(tr("Second face"));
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
    positionSlider->setFocusPolicy(Qt::TabFocus);
    positionSlider->setAccessibleName(tr("Position"));
    connect(positionSlider, &QSlider::actionTriggered, this, [this] { OnPositionScroll(); });
    connect(positionSlider, &QSlider::sliderReleased, this, [this] { OnPositionScroll(); });
    volumeSlider = new CMySliderControl(IDC_VOLUME, Qt::Horizontal, this);
    volumeSlider->setAccessibleName(tr("Volume"));
    ConnectVolumePanel();

    listView = Tagged(new QListView(this), IDC_LIST);
    listView->setViewMode(QListView::IconMode);
    listView->setAccessibleName(tr("Recordings"));
    // A recording's whole name fits under its picture; should one not, the end (the time)
    // is what tells it from the others.
    QFont names = font();
    names.setPointSizeF(7.5);
    listView->setFont(names);
    listView->setTextElideMode(Qt::ElideLeft);
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView->installEventFilter(this);
    listView->viewport()->installEventFilter(this);
    CreateMenus();
    SetTabOrder();
}

// Tab goes through the controls in reading order: the modes, the list, the position,
// the transport, the volume panel, settings and share. The focus starts on the list.
void MainDlg::SetTabOrder() {
    std::vector<QWidget*> order(modeButtons.begin(), modeButtons.end());
    order.insert(order.end(), {listView, positionSlider});
    for (int id : {IDC_BACKWARD, IDC_STOP, IDC_RECORD, IDC_PLAY, IDC_FORWARD, IDC_MUTE, IDC_VOLUME_DOWN})
        order.push_back(Button(id));
    order.push_back(volumeSlider);
    for (int id : {IDC_VOLUME_UP, IDC_DEVICE, IDC_SHARE}) order.push_back(Button(id));
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    listView->setFocus();
}

// Null both when no control has the id and when the one found is not a CHoverButton.
CHoverButton* MainDlg::Button(int id) const { return qobject_cast<CHoverButton*>(Control(id)); }

// Searches direct children only, so photoView, inside the whole view, is not reachable. A child
// without the property reads as 0, which makes 0 unusable as an id.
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
    // Here, before the window takes a click: the files to mend are listed now, so a
    // recording started at once is never among them. Deferred, it would be.
    if (options.recoverRecordings && store.IsUsable()) parts.recordingList.RecoverUnfinishedRecordings();

    LoadFaceDetector();
    PreparePhotoArea();
    recordingMute.TakeStateKeptByEarlierRun();
    ApplyRememberedMode();
    return true;
}

// A folder given in the options wins over ProgramFolder(). OnHelp appends its file name directly,
// so the path has to end in a separator.
QString MainDlg::ProgramFolderPath() const {
    return options.programFolder.isEmpty() ? ProgramFolder() : options.programFolder;
}

void MainDlg::LoadFaceDetector() {
    if (!parts.faceTracker.LoadDetector(ProgramFolderPath()))
        ShowMessage(this, tr("Can not load libfacedetect.so and tracing function will be disabled "));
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
    // With commandDepth above zero the teardown is put off; the destructor calls OnDestroy at the
    // latest.
    if (commandDepth == 0) OnDestroy();
    QDialog::done(result);
}

void MainDlg::OnDestroy() {
    parts.devicePropertyGraph.Release();
    // Without a mode there is none to write or stop. The flag is set before the work, so a call
    // arriving during StopEverything returns here.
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
    case EventType::RecordingStarted: {
        const auto* started = static_cast<RecordingStartedEvent*>(e);
        OnRecordingStarted(started->result, started->text);
        return true;
    }
    case EventType::RecordingClosed: OnRecordingClosed(); return true;
    case EventType::RecordingNotice: ShowMessage(this, static_cast<RecordingNoticeEvent*>(e)->text); return true;
    }
    return QDialog::event(e);
}

}  // namespace kiroda
