// The mode and transport controller against recording fakes: every command from every
// activity, the calls it must make and what it leaves: the activity, how the buttons
// look, which graph is live.
#include "controller/MainDlg.h"
#include "controller/ModeState.h"
#include "core/ControlIds.h"
#include "core/Events.h"
#include "platform/DebugOutput.h"
#include "platform/SessionEvents.h"
#include "skin/CHoverButton.h"
#include "tests/controller/Fakes.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace kiroda::test {
namespace {

using M = RecordingMode;
using A = ActivityState;

// What a table row can send to the dialog. Run turns the five mode names into SelectMode calls and
// EndOfStream into a player notification. Failing rows print the number, so "command 2" is Record.
enum class Cmd { Play, Stop, Record, Forward, Backward, Open, Solo, Conference, Video, Tracing, Photo, EndOfStream };

// Holds one dialog over a rig of fakes. A test sets up the fakes, calls Start, brings the dialog
// into an activity, empties the call log with Take, sends a command, and compares the new log and
// the state left behind. Tests that loop over cases reset the dialog before they build the next
// one, and those that replace the rig do so only while no dialog exists.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
        SetDebugSink([this](const QString& t) { debug << t; });
    }
    void TearDown() override {
        // The dialog goes first, so a text it gives out while it is destroyed still finds its sink
        // and the lists. The sinks are emptied afterwards because they hold this.
        dialog.reset();
        SetMessageSink({});
        SetDebugSink({});
    }

    MainDlg& Start(M mode, MainDlgOptions options = {0, QString()}) {
        // The mode is not handed to the dialog, so it has to be stored before the dialog is built
        // and initialised. The default options leave out Record's wait; tests about that wait pass
        // 1000 ms.
        WriteModeState(mode);
        // Real pictures, so that showing one in Photo mode finds a photo to show.
        for (QString& item : rig->list.items) {
            // Outside Photo mode the loop ends at the first item and the list keeps its made-up
            // names. In Photo mode an item such as /r/c becomes c.jpg in the test's documents
            // folder, with a real 64x48 JPEG behind it.
            if (mode != M::Photo) break;
            item = home.Documents() + QStringLiteral("/") + QFileInfo(item).fileName() + QStringLiteral(".jpg");
            QImage photo(64, 48, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            photo.save(item, "JPEG");
        }
        // The assignment builds the new dialog before it destroys an old one, so a caller that
        // starts again must reset dialog first, or two would share the rig for a moment.
        dialog = std::make_unique<MainDlg>(rig->Parts(), options);
        dialog->OnInitDialog();
        return *dialog;
    }

    // Drives the dialog from Idle into the given activity.
    void Reach(A activity) {
        if (activity == A::Idle) return;
        if (activity == A::Recording) {
            dialog->OnRecord();
            return;
        }
        // Item 0 is selected for all playback activities, so a later Forward has somewhere to go,
        // while Backward has no earlier item.
        rig->list.selected = 0;
        dialog->OnPlay();
        // A second Play on the same item pauses. This holds for the sound and video modes; in
        // Photo mode it goes back to the live view, so Paused cannot be reached there.
        if (activity == A::Paused) dialog->OnPlay();
        if (activity == A::Ended) EndOfStream();
    }

    void EndOfStream() {
        // Both players are flagged, so the same helper serves sound and video modes. The dialog
        // then learns of it through OnGraphNotify, called directly here instead of through the
        // event queue.
        rig->audioPlayer.endOfStream = rig->videoPlayer.endOfStream = true;
        dialog->OnGraphNotify();
    }

    void Run(Cmd cmd) {
        switch (cmd) {
        case Cmd::Play: dialog->OnPlay(); break;
        case Cmd::Stop: dialog->OnStop(); break;
        case Cmd::Record: dialog->OnRecord(); break;
        case Cmd::Forward: dialog->OnForward(); break;
        case Cmd::Backward: dialog->OnBackward(); break;
        case Cmd::Open: dialog->OnOpen(); break;
        case Cmd::Solo: dialog->SelectMode(M::Solo); break;
        case Cmd::Conference: dialog->SelectMode(M::Conference); break;
        case Cmd::Video: dialog->SelectMode(M::Video); break;
        case Cmd::Tracing: dialog->SelectMode(M::VideoTracing); break;
        case Cmd::Photo: dialog->SelectMode(M::Photo); break;
        case Cmd::EndOfStream: EndOfStream(); break;
        }
    }

    // The slider once the position timer has caught up with the player (at most 2 s).
    int SliderReaching(int value) {
        QSlider* slider = dialog->PositionSlider();
        QElapsedTimer clock;
        clock.start();
        while (slider->value() != value && clock.elapsed() < 2000) QCoreApplication::processEvents();
        // On a timeout this returns the value the slider stopped at, so the caller's comparison
        // fails and shows it.
        return slider->value();
    }

    bool Pressed(int id) const { return dialog->Button(id)->IsLatched(); }
    // The media objects that hold a graph now, in the order AR AP VR VP PP.
    QString LiveGraphs() const {
        // Built as a list, so that two graphs held at once show up as, for example, "AR AP" and
        // fail a comparison with the one name expected.
        QStringList live;
        if (rig->audioRecorder.recording) live << QStringLiteral("AR");
        if (rig->audioPlayer.graph) live << QStringLiteral("AP");
        if (rig->videoRecorder.holding) live << QStringLiteral("VR");
        if (rig->videoPlayer.graph) live << QStringLiteral("VP");
        if (rig->photoPreview.live) live << QStringLiteral("PP");
        return live.join(QLatin1Char(' '));
    }
    bool LiveTracing() const { return dialog->LiveTracing(); }
    bool PlaybackTracing() const { return dialog->PlaybackTracing(); }

    TestHome home;
    // Declared before the dialog, so it is destroyed after it: the dialog works on the parts this
    // rig gave it.
    std::unique_ptr<Rig> rig = std::make_unique<Rig>();
    std::unique_ptr<MainDlg> dialog;
    QStringList messages;
    QStringList debug;
};

// One line of the command table: the mode and activity to start from, the command, then what must
// follow. The tracing flags default to false, so that rows outside Video Tracing can leave them
// out.
struct Row {
    M mode;
    A from;
    Cmd command;
    QString calls;
    A to;
    bool playPressed;
    bool recordPressed;
    bool liveTracing = false;
    bool playbackTracing = false;
    const char* message = nullptr;
};

// Each row names the calls a command must make, in their order; calls with no lasting
// effect (releasing what is not running) may come between them. What the command
// leaves is checked as state: the activity, the buttons' looks, the graph that is live.
std::vector<Row> Rows() {
    // The number in L.Reload is the index of the mode whose list is shown, 0 for Solo up to 4 for
    // Photo. Two patterns help when adding rows: a finished recording ends with L.Last, to land on
    // the new file, and a mode change ends with L.First. Likewise a command that ends a recording
    // within its mode undoes the mute with MX.MuteOff, while leaving the mode uses MX.Set(0).
    return {
        // Sound modes.
        {M::Solo, A::Idle, Cmd::Record, "MX.MuteOn AR.Start(AudioSolo,0) L.Reload(0) L.Last", A::Recording, false,
         true},
        {M::Conference, A::Idle, Cmd::Record, "MX.MuteOn AR.Start(AudioConference,0) L.Reload(1) L.Last", A::Recording,
         false, true},
        {M::Solo, A::Recording, Cmd::Record, "MX.MuteOff AR.Stop L.Reload(0) L.Last", A::Idle, false, false},
        {M::Solo, A::Recording, Cmd::Stop, "MX.MuteOff AR.Stop L.Reload(0) L.Last", A::Idle, false, false},
        {M::Solo, A::Recording, Cmd::Play, "MX.MuteOff AR.Stop L.Reload(0) L.Last AP.Play", A::Playing, true, false},
        {M::Solo, A::Recording, Cmd::Forward, "MX.MuteOff AR.Stop L.Reload(0) L.Last", A::Idle, false, false},
        {M::Solo, A::Recording, Cmd::Backward, "MX.MuteOff AR.Stop L.Reload(0) L.Last", A::Idle, false, false},
        {M::Solo, A::Recording, Cmd::Open, "MX.MuteOff AR.Stop L.Reload(0) L.Last AP.Play", A::Playing, true, false},
        {M::Solo, A::Recording, Cmd::Conference, "MX.Set(0) AR.Stop L.Reload(1) L.First", A::Idle, false, false},
        {M::Solo, A::Idle, Cmd::Play, "AP.Play", A::Playing, true, false},
        {M::Solo, A::Idle, Cmd::Open, "AP.Play", A::Playing, true, false},
        {M::Solo, A::Idle, Cmd::Forward, "L.Next", A::Idle, false, false},
        {M::Solo, A::Idle, Cmd::Backward, "", A::Idle, false, false},
        {M::Solo, A::Idle, Cmd::Stop, "", A::Idle, false, false},
        {M::Solo, A::Idle, Cmd::Solo, "", A::Idle, false, false},
        {M::Solo, A::Idle, Cmd::EndOfStream, "", A::Idle, false, false},
        {M::Solo, A::Playing, Cmd::Play, "AP.Pause", A::Paused, false, false},
        {M::Solo, A::Playing, Cmd::Stop, "AP.Release L.Reload(0)", A::Idle, false, false},
        {M::Solo, A::Playing, Cmd::Record, "MX.MuteOn AP.Release AR.Start(AudioSolo,0) L.Reload(0) L.Last",
         A::Recording, false, true},
        {M::Solo, A::Playing, Cmd::Forward, "L.Next AP.Release AP.Play", A::Playing, true, false},
        {M::Solo, A::Playing, Cmd::Backward, "", A::Playing, true, false},
        {M::Solo, A::Playing, Cmd::Open, "AP.Release AP.Play", A::Playing, true, false},
        {M::Solo, A::Playing, Cmd::EndOfStream, "", A::Ended, false, false},
        {M::Solo, A::Playing, Cmd::Video, "AP.Release VR.Preview L.Reload(2) L.First", A::Idle, false, false},
        {M::Solo, A::Paused, Cmd::Play, "AP.Run", A::Playing, true, false},
        {M::Solo, A::Paused, Cmd::Stop, "AP.Release L.Reload(0)", A::Idle, false, false},
        {M::Solo, A::Paused, Cmd::Forward, "L.Next AP.Release AP.Play", A::Playing, true, false},
        {M::Solo, A::Ended, Cmd::Play, "AP.Release AP.Play", A::Playing, true, false},
        {M::Solo, A::Ended, Cmd::Stop, "AP.Release L.Reload(0)", A::Idle, false, false},
        {M::Solo, A::Ended, Cmd::Record, "MX.MuteOn AP.Release AR.Start(AudioSolo,0) L.Reload(0) L.Last", A::Recording,
         false, true},
        // Video.
        {M::Video, A::Idle, Cmd::Record, "MX.MuteOn VR.Release VR.Record(Video) L.Reload(2) L.Last", A::Recording,
         false, true},
        {M::Video, A::Idle, Cmd::Play, "VR.Release VP.Play", A::Playing, true, false},
        {M::Video, A::Recording, Cmd::Stop, "MX.MuteOff VR.Release VR.Preview L.Reload(2) L.Last", A::Idle, false,
         false},
        {M::Video, A::Recording, Cmd::Play, "MX.MuteOff VR.Release L.Reload(2) L.Last VP.Play", A::Playing, true,
         false},
        {M::Video, A::Recording, Cmd::Photo, "MX.Set(0) VR.Release PP.Start L.Reload(4) L.First", A::Idle, false,
         false},
        {M::Video, A::Playing, Cmd::Play, "VP.Pause", A::Paused, false, false},
        {M::Video, A::Playing, Cmd::Stop, "VP.Release VR.Preview L.Reload(2)", A::Idle, false, false},
        {M::Video, A::Playing, Cmd::Record, "MX.MuteOn VP.Release VR.Record(Video) L.Reload(2) L.Last", A::Recording,
         false, true},
        {M::Video, A::Paused, Cmd::Play, "VP.Run", A::Playing, true, false},
        {M::Video, A::Ended, Cmd::Play, "VP.Release VP.Play", A::Playing, true, false},
        {M::Video, A::Ended, Cmd::Solo, "VP.Release L.Reload(0) L.First", A::Idle, false, false},
        // Video Tracing: the live tracer runs with the camera graph, the playback tracer while playing.
        {M::VideoTracing, A::Idle, Cmd::Stop, "", A::Idle, false, false, true, false},
        {M::VideoTracing, A::Idle, Cmd::Record, "MX.MuteOn VR.Release VR.Record(TVideo) L.Reload(3) L.Last",
         A::Recording, false, true, true, false},
        {M::VideoTracing, A::Recording, Cmd::Stop, "MX.MuteOff VR.Release VR.Preview L.Reload(3) L.Last", A::Idle,
         false, false, true, false},
        {M::VideoTracing, A::Idle, Cmd::Play, "VR.Release VP.Play", A::Playing, true, false, false, true},
        {M::VideoTracing, A::Playing, Cmd::Play, "VP.Pause", A::Paused, false, false, false, false},
        {M::VideoTracing, A::Paused, Cmd::Play, "VP.Run", A::Playing, true, false, false, true},
        {M::VideoTracing, A::Playing, Cmd::EndOfStream, "", A::Ended, false, false, false, true},
        {M::VideoTracing, A::Ended, Cmd::Stop, "VP.Release VR.Preview L.Reload(3)", A::Idle, false, false, true, false},
        {M::VideoTracing, A::Playing, Cmd::Video, "VP.Release VR.Preview L.Reload(2) L.First", A::Idle, false, false,
         false, false},
        {M::VideoTracing, A::Recording, Cmd::Conference, "MX.Set(0) VR.Release L.Reload(1) L.First", A::Idle, false,
         false, false, false},
        // Photo: Play shows the selected photo instead of the live view.
        {M::Photo, A::Idle, Cmd::Record, "PP.Take(Photo) L.Reload(4) L.Last", A::Idle, false, false},
        {M::Photo, A::Idle, Cmd::Play, "PP.Pause", A::Playing, true, false},
        {M::Photo, A::Playing, Cmd::Play, "PP.Resume", A::Idle, false, false},
        {M::Photo, A::Playing, Cmd::Record, "PP.Resume PP.Take(Photo) L.Reload(4) L.Last", A::Idle, false, false},
        {M::Photo, A::Playing, Cmd::Stop, "PP.Resume L.Reload(4)", A::Idle, false, false},
        {M::Photo, A::Playing, Cmd::Forward, "L.Next PP.Pause", A::Playing, true, false},
        {M::Photo, A::Playing, Cmd::Solo, "PP.Release L.Reload(0) L.First", A::Idle, false, false},
    };
}

// The one graph each mode keeps live in each activity: a sound mode's recorder or player,
// the camera in the video modes unless a recording plays, the preview in Photo (paused
// while a photo is shown).
QString LiveGraphIn(M mode, A activity) {
    // Ended counts as playback because the player keeps its graph after the last frame; the rows
    // that leave Ended begin with its Release.
    const bool playback = activity == A::Playing || activity == A::Paused || activity == A::Ended;
    switch (mode) {
    case M::Solo:
    case M::Conference:
        return activity == A::Recording ? QStringLiteral("AR") : playback ? QStringLiteral("AP") : QString();
    case M::Video:
    case M::VideoTracing: return playback ? QStringLiteral("VP") : QStringLiteral("VR");
    case M::Photo: return QStringLiteral("PP");
    }
    // Reached only by a value outside the enumeration, since each mode returns from the switch.
    return QString();
}

// The live graph has to be looked up for the mode the command leads to. Photo sent while Video
// records gives Photo, so the expected graph is PP and not VR; commands that are not mode choices
// keep the row's own mode.
M ModeAfter(const Row& row) {
    switch (row.command) {
    case Cmd::Solo: return M::Solo;
    case Cmd::Conference: return M::Conference;
    case Cmd::Video: return M::Video;
    case Cmd::Tracing: return M::VideoTracing;
    case Cmd::Photo: return M::Photo;
    default: return row.mode;
    }
}

const char* ModeName(M m) {
    // The order must follow ModeIndex, or failures are reported under the wrong mode.
    static const char* const names[] = {"Solo", "Conference", "Video", "VideoTracing", "Photo"};
    return names[ModeIndex(m)];
}

// Runs the table row by row with a new rig and dialog for each, so that nothing a row leaves can
// help or spoil the next. The calls are matched in order by MadeInOrder, and the resulting state
// is checked apart from them.
TEST_F(ControllerTest, EveryCommandFromEveryActivity) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(::testing::Message() << ModeName(row.mode) << " from " << int(row.from) << " command "
                                          << int(row.command) << ": " << row.calls.toStdString());
        dialog.reset();
        rig = std::make_unique<Rig>();
        // Cleared before Start and not again, so start-up and the way into the activity must be as
        // silent as the command itself.
        messages.clear();
        Start(row.mode);
        Reach(row.from);
        // If the starting activity was not reached, the rest would judge the wrong transition, so
        // the whole test stops here.
        ASSERT_EQ(dialog->Activity(), row.from);
        // Drops the calls made by start-up and Reach; what Take returns after Run is then the
        // command's own.
        rig->log.Take();
        Run(row.command);
        const QString made = rig->log.Take();
        EXPECT_TRUE(MadeInOrder(made, row.calls)) << made.toStdString();
        EXPECT_EQ(dialog->Activity(), row.to);
        EXPECT_EQ(LiveGraphs().toStdString(), LiveGraphIn(ModeAfter(row), row.to).toStdString());
        // The sound is muted exactly while recording and the idle inhibition follows the same
        // rule, so both are derived from the target activity instead of being columns of the
        // table.
        EXPECT_EQ(rig->mixer.muted, row.to == A::Recording);
        EXPECT_EQ(dialog->IdleInhibited(), row.to == A::Recording);
        EXPECT_EQ(Pressed(IDC_PLAY), row.playPressed);
        EXPECT_EQ(Pressed(IDC_RECORD), row.recordPressed);
        EXPECT_EQ(LiveTracing(), row.liveTracing);
        EXPECT_EQ(PlaybackTracing(), row.playbackTracing);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        dialog.reset();
    }
}

TEST_F(ControllerTest, ModeButtonsAndLayoutFollowTheMode) {
    struct Case {
        M mode;
        int button;
        QSize image;
        int spacing;
        bool videoWindows;
    };
    const Case cases[] = {{M::Solo, IDC_SOLO, {65, 69}, 94, false},
                          {M::Conference, IDC_CONFERENCE, {65, 69}, 94, false},
                          {M::Video, IDC_VIDEO, {87, 65}, 90, true},
                          {M::VideoTracing, IDC_VIDEO_TRACING, {87, 65}, 90, true},
                          {M::Photo, IDC_PHOTO, {87, 65}, 90, true}};
    // A child widget counts as visible only when its window is shown, so the visibility checks
    // below need this show.
    Start(M::Solo).show();
    for (const Case& c : cases) {
        dialog->SelectMode(c.mode);
        SCOPED_TRACE(ModeName(c.mode));
        // Goes through all five mode buttons, so a button left latched from the mode before fails
        // as surely as one that did not latch.
        for (int id : {IDC_SOLO, IDC_CONFERENCE, IDC_VIDEO, IDC_VIDEO_TRACING, IDC_PHOTO})
            EXPECT_EQ(Pressed(id), id == c.button) << id;
        EXPECT_EQ(rig->list.imageSize, c.image);
        EXPECT_EQ(rig->list.verticalSpacing, c.spacing);
        for (int id : {IDC_WHOLE, IDC_LEFT, IDC_RIGHT}) EXPECT_EQ(dialog->Control(id)->isVisible(), c.videoWindows);
        // The picture frame and the three video windows take each other's place: the sound modes
        // show the frame, the other modes the windows.
        EXPECT_EQ(dialog->Control(IDC_PICTURE_FRAME)->isVisible(), !c.videoWindows);
    }
    // The views get the windows in the order whole, right, left.
    EXPECT_EQ(rig->videoRecorder.windows.whole, dialog->Control(IDC_WHOLE));
    EXPECT_EQ(rig->videoRecorder.windows.right, dialog->Control(IDC_RIGHT));
    EXPECT_EQ(rig->videoRecorder.windows.left, dialog->Control(IDC_LEFT));
}

// A file that does not play, found at once or after the player opened it without
// waiting: the user is told, the tracer has stopped and the player's graph is gone. A
// video mode's live view comes back, as after any end of playback; a sound mode keeps
// the state it had before.
TEST_F(ControllerTest, PlayerFailuresKeepTheState) {
    struct Case {
        M mode;
        const char* text;
        QString live;
        bool liveTracing;
    };
    const Case cases[] = {{M::Solo, "Audio Player Fail!!", QString(), false},
                          {M::Video, "Video Player Fail!!", QStringLiteral("VR"), false},
                          {M::VideoTracing, "Tracing Video Player Fail!!", QStringLiteral("VR"), true}};
    // Three modes, a failure found at once or late, and with or without another item played
    // before, make twelve runs.
    for (const Case& c : cases) {
        for (const bool late : {false, true}) {
            for (const bool otherPlayed : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 late %2 after another %3")
                                 .arg(int(c.mode))
                                 .arg(late)
                                 .arg(otherPlayed)
                                 .toStdString());
                // The same rig serves all the runs, so a refusal left by the previous one is
                // lifted first; otherwise Reach could not get to Playing.
                rig->audioPlayer.playResult = rig->videoPlayer.playResult = S_OK;
                Start(c.mode);
                if (otherPlayed) Reach(A::Playing);
                // With item 0 already playing, Play on item 0 would pause it. Choosing item 1
                // makes Play start a new file, which is the one that fails.
                rig->list.selected = otherPlayed ? 1 : 0;
                messages.clear();
                // In the late case Play is accepted and the dialog shows Playing; the fault comes
                // out only at the next graph notification. In the other case the player's Play
                // itself returns the error.
                if (late) {
                    dialog->OnPlay();
                    EXPECT_EQ(dialog->Activity(), A::Playing);
                    rig->audioPlayer.openFails = rig->videoPlayer.openFails = true;
                    dialog->OnGraphNotify();
                } else {
                    rig->audioPlayer.playResult = rig->videoPlayer.playResult = E_FAIL;
                    dialog->OnPlay();
                }
                EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.text)});
                // Solo after another item stays at Playing with its button latched, although no
                // graph is left. The video modes go to Idle in either case, because their live
                // view has come back.
                const A after = IsAudioMode(c.mode) && otherPlayed ? A::Playing : A::Idle;
                EXPECT_EQ(dialog->Activity(), after);
                EXPECT_EQ(Pressed(IDC_PLAY), after == A::Playing);
                EXPECT_FALSE(PlaybackTracing());
                EXPECT_FALSE(rig->audioPlayer.graph || rig->videoPlayer.graph);
                EXPECT_EQ(LiveGraphs(), c.live);
                EXPECT_EQ(LiveTracing(), c.liveTracing);
                rig->audioPlayer.openFails = rig->videoPlayer.openFails = false;
                dialog.reset();
            }
        }
    }
}

// The list tells the user that nothing is selected; the dialog asks it and plays nothing.
TEST_F(ControllerTest, PlayWithoutSelectionPlaysNothing) {
    Start(M::Solo);
    rig->list.selected = -1;
    rig->log.Take();
    dialog->OnPlay();
    // The dialog asks for the path even without a selection, since it is the list that tells the
    // user; the count proves that it asked.
    EXPECT_EQ(rig->list.pathRequests, 1);
    EXPECT_EQ(rig->log.Take(), QString());
    EXPECT_EQ(dialog->Activity(), A::Idle);
    EXPECT_FALSE(Pressed(IDC_PLAY));
    // Stop after playback leaves nothing selected.
    rig->list.selected = 1;
    dialog->OnPlay();
    dialog->OnStop();
    rig->log.Take();
    dialog->OnPlay();
    // Three Plays, three requests: the one without a selection, the one that played, and the one
    // after Stop.
    EXPECT_EQ(rig->list.pathRequests, 3);
    EXPECT_FALSE(rig->log.Take().contains(QStringLiteral("AP.Play")));
    EXPECT_EQ(dialog->Activity(), A::Idle);
    EXPECT_EQ(LiveGraphs(), QString());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// Open is a double-click anywhere in the list, on an item or on empty space.
TEST_F(ControllerTest, DoubleClickAnywhereInTheListOpens) {
    Start(M::Solo);
    auto* list = qobject_cast<QAbstractScrollArea*>(dialog->Control(IDC_LIST));
    ASSERT_NE(list, nullptr);
    // Five pixels in from the lower right corner, clear of the few items at the top. Both
    // double-clicks use this point, so only the selection tells them apart: -1 plays nothing, 0
    // plays.
    const QPoint emptySpace(list->viewport()->width() - 5, list->viewport()->height() - 5);
    auto doubleClick = [&] {
        // Sent to the viewport, because a scroll area gets its mouse events there and not on its
        // own frame.
        QMouseEvent press(QEvent::MouseButtonDblClick, emptySpace, list->viewport()->mapToGlobal(emptySpace),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &press);
    };
    rig->list.selected = -1;
    doubleClick();
    EXPECT_EQ(rig->list.pathRequests, 1);
    EXPECT_EQ(dialog->Activity(), A::Idle);
    rig->list.selected = 0;
    doubleClick();
    EXPECT_EQ(dialog->Activity(), A::Playing);
}

TEST_F(ControllerTest, PlayOnAnotherItemRestartsWithIt) {
    Start(M::Solo);
    rig->list.selected = 0;
    dialog->OnPlay();
    // The selection has moved from the playing item 0 to item 2, so the same command that would
    // pause must now let the old graph go and open the other file.
    rig->list.selected = 2;
    rig->log.Take();
    dialog->OnPlay();
    EXPECT_EQ(rig->log.Take(), QStringLiteral("AP.Release AP.Play"));
    EXPECT_EQ(rig->audioPlayer.file, QStringLiteral("/r/c"));
    // The store follows the file that plays, not merely the selection.
    EXPECT_EQ(dialog->Store().currentFile, QStringLiteral("/r/c"));
}

TEST_F(ControllerTest, ForwardAtTheLastItemDoesNothing) {
    Start(M::Solo);
    // The list has three items, so index 2 is the last. The empty log shows that not even L.Next
    // is called.
    rig->list.selected = 2;
    rig->log.Take();
    dialog->OnForward();
    EXPECT_EQ(rig->log.Take(), QString());
    EXPECT_EQ(rig->list.selected, 2);
}

TEST_F(ControllerTest, MutePolicy) {
    // Already muted before the recording: stays muted after it, and a mode change keeps it.
    Start(M::Solo);
    // Set on the mixer directly, without latching the dialog's Mute button.
    rig->mixer.muted = true;
    rig->log.Take();
    dialog->OnRecord();
    // No MX.MuteOn: the recording did not set this mute, so neither Stop nor the mode change that
    // follows may lift it.
    EXPECT_EQ(rig->log.Take(), QStringLiteral("AR.Start(AudioSolo,0) L.Reload(0) L.Last"));
    dialog->OnStop();
    EXPECT_TRUE(rig->mixer.muted);
    dialog->SelectMode(M::Conference);
    EXPECT_FALSE(rig->log.Take().contains(QStringLiteral("MX.")));
    EXPECT_TRUE(rig->mixer.muted);
    dialog.reset();

    // Unmuted before: muted for the recording only; a mute the user sets later is
    // lifted when a mode is entered.
    rig = std::make_unique<Rig>();
    Start(M::Solo);
    dialog->OnRecord();
    EXPECT_TRUE(rig->mixer.muted);
    dialog->OnStop();
    EXPECT_FALSE(rig->mixer.muted);
    rig->mixer.muted = true;
    // Sets both the mixer and the button, the state a user's own mute leaves. Entering Video must
    // clear the two together, or the button would show a mute that is gone.
    dialog->Button(IDC_MUTE)->SetLatched(true);
    rig->log.Take();
    dialog->SelectMode(M::Video);
    // The unmute comes first, ahead of any call that changes graphs or the list.
    EXPECT_TRUE(rig->log.Take().startsWith(QStringLiteral("MX.Set(0)")));
    EXPECT_FALSE(rig->mixer.muted);
    EXPECT_FALSE(dialog->Button(IDC_MUTE)->IsLatched());
}

TEST_F(ControllerTest, NestedRecordWhileAMessageIsOpenIsIgnored) {
    Start(M::Solo);
    // The recorder tells the user something; a click on Record is delivered meanwhile.
    rig->audioRecorder.onStart = [this] { dialog->OnRecord(); };
    rig->log.Take();
    dialog->OnRecord();
    // One start and no stop. Had the inner click been taken as a command of its own, it would have
    // started a second recording or ended the first.
    EXPECT_EQ(rig->log.Take(), QStringLiteral("MX.MuteOn AR.Start(AudioSolo,0) L.Reload(0) L.Last"));
    EXPECT_EQ(dialog->Activity(), A::Recording);
}

TEST_F(ControllerTest, RecordWaitsASecondWhileTheWindowKeepsRunning) {
    Start(M::Solo, MainDlgOptions{1000, QString()});
    dialog->show();
    // Timers, painting and media notifications go on during the wait; user input is
    // held back by the wait's event loop until the command has finished.
    QElapsedTimer clock;
    // Stays -1 if the timer does not run, which then fails the lower bound below.
    qint64 firedAt = -1;
    // The timer can fire only from an event loop, and the first one to run is the one inside
    // Record's wait, so it reads the clock after the start on the next line.
    QTimer::singleShot(100, dialog.get(), [&] { firedAt = clock.elapsed(); });
    clock.start();
    dialog->OnRecord();
    const qint64 returnedAt = clock.elapsed();
    // The bounds sit 10 ms under the nominal 1000 and 100, so that timer rounding does not fail
    // the test.
    EXPECT_GE(returnedAt, 990);
    // Fired inside the wait, however slowly a sanitizer build got there.
    EXPECT_GE(firedAt, 90);
    // A firing before OnRecord returned is the proof that events were handled during the wait and
    // not after it.
    EXPECT_LT(firedAt, returnedAt);
    EXPECT_EQ(dialog->Activity(), A::Recording);
}

// Clicks made on the window during Record's wait are answered once Record is over, in
// the order they were made: Stop ends the recording, the Record after it starts the next.
TEST_F(ControllerTest, ClicksMadeDuringRecordsWaitAreAnsweredAfterItInOrder) {
    Start(M::Solo, MainDlgOptions{1000, QString()});
    dialog->show();
    // The clicks go through the native window, so it has to be on screen before they are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Clicks on the window and not on the button widget, so that they travel as user input, the
    // kind the wait holds back. A call to the button's own slot would get round the very thing
    // under test.
    const auto click = [this](int id) {
        const CHoverButton* button = dialog->Button(id);
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(dialog.get(), button->rect().center()));
    };
    QString duringWait;
    QTimer::singleShot(300, dialog.get(), [&] {
        click(IDC_STOP);
        click(IDC_RECORD);
        // Taken after both clicks. It holds the whole first recording's start and nothing from
        // Stop or Record, so the recorder and the list are done before the wait begins.
        duringWait = rig->log.Take();
    });
    rig->log.Take();
    dialog->OnRecord();
    EXPECT_EQ(duringWait, QStringLiteral("MX.MuteOn AR.Start(AudioSolo,0) L.Reload(0) L.Last"));
    // Still empty when OnRecord returns: the clicks are answered by a later turn of the event
    // loop, not on the way out of the command.
    EXPECT_EQ(rig->log.Take(), QString());
    EXPECT_EQ(dialog->Activity(), A::Recording);

    // The second Record waits in its turn; 10 s is room for a sanitizer build.
    QElapsedTimer clock;
    clock.start();
    QString after;
    while (!after.contains(QStringLiteral("AR.Start")) && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Take empties the log, so the pieces from each round are joined to judge the order over
        // the whole stretch.
        after += rig->log.Take();
    }
    const qsizetype stop = after.indexOf(QStringLiteral("AR.Stop"));
    EXPECT_GE(stop, 0) << after.toStdString();
    // A missing start gives -1, which is not above the stop's index either, so this one comparison
    // covers both absence and wrong order.
    EXPECT_GT(after.indexOf(QStringLiteral("AR.Start(AudioSolo,0)")), stop) << after.toStdString();
    EXPECT_EQ(dialog->Activity(), A::Recording);
}

// A worker slow to see its stop (busy in the detection library) does not hold the
// window: the commands go on at once, a new worker starts beside the old one, and the
// close waits for them to end.
TEST_F(ControllerTest, ATracingWorkerSlowToStopDoesNotHoldTheWindow) {
    // A stopped worker goes on for 3 s. A command that waited for it would take about that long
    // and miss CommandBoundMs.
    rig->tracker.lingerAfterStop = std::chrono::milliseconds(3000);
    Start(M::VideoTracing);
    EXPECT_TRUE(LiveTracing());
    QElapsedTimer clock;
    // Returns how long the command held the calling thread, in milliseconds; what the command
    // leaves to workers is not counted.
    const auto timed = [&](const std::function<void()>& command) {
        clock.start();
        command();
        return clock.elapsed();
    };
    EXPECT_LT(timed([&] { dialog->SelectMode(M::Video); }), CommandBoundMs);
    EXPECT_FALSE(LiveTracing());
    // The dialog already reports no live tracing while the stopped worker is still counted as
    // running. This shows that the next start happens beside it.
    EXPECT_EQ(rig->tracker.running.load(), 1);
    EXPECT_LT(timed([&] { dialog->SelectMode(M::VideoTracing); }), CommandBoundMs);
    EXPECT_TRUE(LiveTracing());
    rig->list.selected = 0;
    EXPECT_LT(timed([&] { dialog->OnPlay(); }), CommandBoundMs);
    EXPECT_TRUE(PlaybackTracing());
    EXPECT_LT(timed([&] { dialog->OnStop(); }), CommandBoundMs);
    EXPECT_TRUE(LiveTracing());
    // Three live runs: at start-up, on the return to Video Tracing, and when Stop brings the
    // camera back. The last worker may not have begun yet, so the count is waited for.
    EXPECT_TRUE(WaitUntil([&] { return rig->tracker.liveRuns.load() == 3; }));
    EXPECT_EQ(rig->tracker.playbackRuns.load(), 1);
    dialog.reset();
    // The reset has to outlast the lingering workers, because they use the rig's tracker.
    EXPECT_EQ(rig->tracker.running.load(), 0);
}

TEST_F(ControllerTest, TracingNeedsTheDetectorAndAStartedGraph) {
    struct Case {
        const char* name;
        bool detector;
        HRESULT preview;
        bool started;
        bool tracing;
    };
    // Each failing case breaks one condition. "preview failed" leaves started at true, so that the
    // error result alone must prevent tracing. "no camera" returns S_FALSE, which is a success
    // code, so there it is the missing start that must count.
    const Case cases[] = {{"running", true, S_OK, true, true},
                          {"no detector", false, S_OK, true, false},
                          {"preview failed", true, E_FAIL, true, false},
                          {"no camera", true, S_FALSE, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Start, because the dialog opens the live view while it initialises.
        rig->tracker.available = c.detector;
        rig->videoRecorder.previewResult = c.preview;
        rig->videoRecorder.setsStarted = c.started;
        Start(M::VideoTracing);
        EXPECT_EQ(LiveTracing(), c.tracing);
        rig->list.selected = 0;
        dialog->OnPlay();
        // Playback tracing takes its pictures from the file, so it depends on the detector alone
        // and works even where the camera did not start.
        EXPECT_EQ(PlaybackTracing(), c.detector);
        dialog.reset();
    }
}

TEST_F(ControllerTest, PositionTimerAndSeeking) {
    Start(M::Video);
    QSlider* slider = dialog->PositionSlider();
    rig->list.selected = 0;
    dialog->OnPlay();
    rig->videoPlayer.position = 15;
    rig->videoPlayer.duration = 60;
    // The slider runs to 1000: 15 of 60 seconds is a quarter, so 250.
    EXPECT_EQ(SliderReaching(250), 250);

    // Dragging seeks, paused or not.
    dialog->OnPlay();
    EXPECT_EQ(dialog->Activity(), A::Paused);
    rig->log.Take();
    // The other direction of the same scale: 500 of 1000 over 60 seconds is a seek to 30.
    slider->setSliderPosition(500);  // as a drag of the thumb does
    EXPECT_EQ(rig->log.Take(), QStringLiteral("VP.Seek(30)"));
    // Were the timer still following the player, 40 of 60 seconds would move the slider to about
    // 667.
    rig->videoPlayer.position = 40;
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->value(), 500) << "a paused player holds the slider";

    // After Stop the slider returns to 0 and stays there.
    dialog->OnStop();
    // Keeps the events running for 300 ms, since a position timer left on would need time to move
    // the slider away from 0.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents();
    EXPECT_EQ(slider->value(), 0);
}

// The activity follows the commands even when the player refuses them; the slider
// follows the player, which goes on playing.
TEST_F(ControllerTest, APauseThePlayerRefusesLeavesTheSliderMoving) {
    for (const M mode : {M::Solo, M::Video}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Start(mode);
        FakeAudioPlayer& audio = rig->audioPlayer;
        FakeVideoPlayer& video = rig->videoPlayer;
        const bool sound = mode == M::Solo;
        // References let one body serve both players. They stay valid because the rig is not
        // replaced in this test.
        HRESULT& pauseResult = sound ? audio.pauseResult : video.pauseResult;
        double& position = sound ? audio.position : video.position;
        pauseResult = E_FAIL;
        rig->list.selected = 0;
        dialog->OnPlay();
        // The second Play asks for a pause, which the player refuses. The dialog still counts
        // itself as Paused.
        dialog->OnPlay();
        EXPECT_EQ(dialog->Activity(), A::Paused);
        position = 30;
        // Half the duration, so half of 1000. Compare the seeking test, where a pause that worked
        // holds the slider still.
        EXPECT_EQ(SliderReaching(500), 500);
        dialog->OnPlay();
        EXPECT_EQ(dialog->Activity(), A::Playing);
        // The rig is shared by both modes, so the refusal is taken back before the next round.
        pauseResult = S_OK;
        dialog.reset();
    }
}

TEST_F(ControllerTest, GraphNotificationWithoutAGraphIsIgnored) {
    Start(M::Solo);
    rig->list.selected = 0;
    dialog->OnPlay();
    // Releases the audio graph, so the notification below comes from a player that is gone.
    dialog->SelectMode(M::Video);
    // Both players are flagged: whichever of them the dialog might ask, an answer taken as real
    // would turn Idle into Ended.
    rig->audioPlayer.endOfStream = true;
    rig->videoPlayer.endOfStream = true;
    dialog->OnGraphNotify();
    EXPECT_EQ(dialog->Activity(), A::Idle);
}

TEST_F(ControllerTest, SessionAndPowerEvents) {
    Start(M::Video);
    dialog->OnRecord();
    rig->log.Take();
    debug.clear();

    // Lock and unlock leave the recording running.
    dialog->OnSessionChange(WTS_SESSION_LOCK);
    dialog->OnSessionChange(WTS_SESSION_UNLOCK);
    EXPECT_EQ(dialog->Activity(), A::Recording);
    EXPECT_TRUE(dialog->IdleInhibited());
    EXPECT_EQ(rig->log.Take(), QString());

    // Losing the console stops the recording; the mute and the Record look stay.
    dialog->SelectMode(M::Video);
    dialog->OnSessionChange(WTS_CONSOLE_DISCONNECT);
    // The comparison is exact: no unmute, no new preview and no list reload, unlike Stop, which
    // makes all three calls. They are left for the return of the console.
    EXPECT_EQ(rig->log.Take(), QStringLiteral("VR.Release"));
    EXPECT_EQ(dialog->Activity(), A::Idle);
    EXPECT_FALSE(dialog->IdleInhibited());
    EXPECT_TRUE(Pressed(IDC_RECORD));
    EXPECT_TRUE(rig->mixer.muted);
    // 2 is the index of Video: the stored mode is kept for the reconnect.
    EXPECT_EQ(ReadModeState(), 2u);
    EXPECT_FALSE(dialog->ConsoleConnected());

    // Suspend and resume while another user has the console change nothing.
    dialog->OnPowerBroadcast(PBT_APMSUSPEND);
    dialog->OnPowerBroadcast(PBT_APMRESUMESUSPEND);
    EXPECT_EQ(rig->log.Take(), QString());

    dialog->OnSessionChange(WTS_CONSOLE_CONNECT);
    EXPECT_TRUE(dialog->ConsoleConnected());
    const QString reconnected = rig->log.Take();
    // Reconnecting enters the stored mode afresh: the mute left by the cut-off recording is
    // lifted, the preview starts and the first item is chosen.
    EXPECT_TRUE(MadeInOrder(reconnected, QStringLiteral("MX.Set(0) VR.Preview L.Reload(2) L.First")))
        << reconnected.toStdString();
    EXPECT_EQ(LiveGraphs(), QStringLiteral("VR"));
    EXPECT_FALSE(Pressed(IDC_RECORD));
    // Compared as a whole, so the order counts as well as the exact text, including the blank at
    // the end of the resume entry.
    EXPECT_EQ(debug, (QStringList{"WTS_SESSION_LOCK", "WTS_SESSION_UNLOCK", "WTS_CONSOLE_DISCONNECT", "PBT_APMSUSPEND",
                                  "PBT_APMRESUMESUSPEND ", "WTS_CONSOLE_CONNECT"}));

    // Suspend while playing ends the playback; resume brings the live view back.
    rig->list.selected = 0;
    dialog->OnPlay();
    rig->log.Take();
    dialog->OnPowerBroadcast(PBT_APMSUSPEND);
    EXPECT_EQ(rig->log.Take(), QStringLiteral("VP.Release"));
    dialog->OnPowerBroadcast(PBT_APMRESUMESUSPEND);
    // Only the ending is fixed, so that releasing calls may come before the preview.
    EXPECT_TRUE(rig->log.Take().endsWith(QStringLiteral("VR.Preview L.Reload(2) L.First")));
    EXPECT_EQ(dialog->Activity(), A::Idle);
}

TEST_F(ControllerTest, PowerAndSessionDebugTexts) {
    Start(M::Solo);
    // A null text means that nothing may be written, as for the unknown code 99. The blanks at the
    // end of some texts are part of what is compared.
    const std::pair<uint32_t, const char*> power[] = {
        {PBT_APMQUERYSUSPEND, "PBT_APMQUERYSUSPEND "},       {PBT_APMQUERYSUSPENDFAILED, "PBT_APMQUERYSUSPENDFAILED "},
        {PBT_APMRESUMECRITICAL, "PBT_APMRESUMECRITICAL "},   {PBT_APMPOWERSTATUSCHANGE, "PBT_APMPOWERSTATUSCHANGE"},
        {PBT_APMRESUMEAUTOMATIC, "PBT_APMRESUMEAUTOMATIC "}, {99, nullptr}};
    for (const auto& [code, text] : power) {
        debug.clear();
        // Power events answer 0 whether the code is known or not; session changes below answer
        // with the code they were given.
        EXPECT_EQ(dialog->OnPowerBroadcast(code), 0);
        EXPECT_EQ(debug, text ? QStringList{QString::fromLatin1(text)} : QStringList());
    }
    // The two remote codes are real session events but must stay as silent as the unknown 42.
    const std::pair<uint32_t, const char*> session[] = {{WTS_REMOTE_CONNECT, nullptr},
                                                        {WTS_REMOTE_DISCONNECT, nullptr},
                                                        {WTS_SESSION_LOGON, "WTS_SESSION_LOGON"},
                                                        {WTS_SESSION_LOGOFF, "WTS_SESSION_LOGOFF"},
                                                        {42, nullptr}};
    for (const auto& [code, text] : session) {
        debug.clear();
        EXPECT_EQ(dialog->OnSessionChange(code), code);
        EXPECT_EQ(debug, text ? QStringList{QString::fromLatin1(text)} : QStringList());
    }
}

TEST_F(ControllerTest, RecordingThatEndsByItselfReturnsToIdleAndTellsOnce) {
    struct Case {
        M mode;
        A from;
        QString calls;
        QStringList told;
        bool nothingKept = false;
    };
    const QString text = QStringLiteral("Microphone device is not detected.!");
    // The rows that start from Recording expect the same calls as Stop does in that mode. Without
    // a recording no call is made at all, and the text is shown only when the event says that
    // nothing was kept.
    const Case cases[] = {
        {M::Solo, A::Recording, QStringLiteral("MX.MuteOff AR.Stop L.Reload(0) L.Last"), {text}},
        {M::Conference, A::Recording, QStringLiteral("MX.MuteOff AR.Stop L.Reload(1) L.Last"), {text}},
        {M::Video, A::Recording, QStringLiteral("MX.MuteOff VR.Release VR.Preview L.Reload(2) L.Last"), {text}},
        // Stale: the recording had already ended some other way.
        {M::Solo, A::Idle, QString(), {}},
        {M::Solo, A::Playing, QString(), {}},
        // Found on closing: nothing of the recording could be kept.
        {M::Video, A::Idle, QString(), {text}, true},
        {M::Video, A::Recording, QStringLiteral("MX.MuteOff VR.Release VR.Preview L.Reload(2) L.Last"), {text}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModeIndex(c.mode));
        rig = std::make_unique<Rig>();
        Start(c.mode);
        Reach(c.from);
        rig->log.Take();
        messages.clear();
        // Posted as a recorder off the UI thread would do it. Qt owns the event from here on, and
        // sendPostedEvents delivers it at once, without waiting for a turn of the event loop.
        QCoreApplication::postEvent(dialog.get(), new RecordingFailedEvent(text, c.nothingKept));
        QCoreApplication::sendPostedEvents(dialog.get());
        EXPECT_EQ(rig->log.Take(), c.calls);
        EXPECT_EQ(messages, c.told);
        // Only a recording is ended by the event; a playback in progress goes on, and Idle stays
        // Idle.
        EXPECT_EQ(dialog->Activity(), c.from == A::Recording ? A::Idle : c.from);
        EXPECT_FALSE(Pressed(IDC_RECORD));
        EXPECT_FALSE(dialog->IdleInhibited());
        if (c.from == A::Recording) {
            EXPECT_FALSE(rig->mixer.muted);
        }
        dialog.reset();
    }
}

TEST_F(ControllerTest, ARecordingThatCannotStartTellsOnceAndLeavesIdle) {
    const QString failed = QStringLiteral("The recording could not be started. Nothing was recorded.");
    const QString videoFailed = QStringLiteral("Record fail");
    struct Case {
        M mode;
        HRESULT result;
        bool camera;
        QString calls;
        QStringList told;
        bool liveTracing;
    };
    // The calls show the start being undone in full: mute, the try, then the same steps as Stop.
    // E_FAIL makes the dialog speak for itself, while S_FALSE leaves it silent, since a second
    // text would tell the user twice.
    const Case cases[] = {
        {M::Solo,
         E_FAIL,
         true,
         "MX.MuteOn AR.Start(AudioSolo,0) MX.MuteOff AR.Stop L.Reload(0) L.Last",
         {failed},
         false},
        // A missing device: the recorder has told the user.
        {M::Conference,
         S_FALSE,
         true,
         "MX.MuteOn AR.Start(AudioConference,0) MX.MuteOff AR.Stop L.Reload(1) L.Last",
         {},
         false},
        {M::Video,
         E_FAIL,
         true,
         "MX.MuteOn VR.Release VR.Record(Video) MX.MuteOff VR.Release VR.Preview L.Reload(2) L.Last",
         {videoFailed},
         false},
        // No camera: no live view to bring back, and no second message about it.
        {M::Video,
         S_FALSE,
         false,
         "MX.MuteOn VR.Release VR.Record(Video) MX.MuteOff VR.Release L.Reload(2) L.Last",
         {},
         false},
        {M::VideoTracing,
         E_FAIL,
         true,
         "MX.MuteOn VR.Release VR.Record(TVideo) MX.MuteOff VR.Release VR.Preview L.Reload(3) L.Last",
         {videoFailed},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.toStdString());
        rig = std::make_unique<Rig>();
        // Set before Start and for both recorders, so the same lines serve the sound and the video
        // cases.
        rig->audioRecorder.result = rig->videoRecorder.recordResult = c.result;
        rig->videoRecorder.camera = c.camera;
        Start(c.mode);
        rig->log.Take();
        messages.clear();
        dialog->OnRecord();
        EXPECT_EQ(rig->log.Take(), c.calls);
        EXPECT_EQ(messages, c.told);
        EXPECT_EQ(dialog->Activity(), A::Idle);
        EXPECT_FALSE(Pressed(IDC_RECORD));
        EXPECT_FALSE(rig->mixer.muted);
        EXPECT_FALSE(dialog->IdleInhibited());
        // Only in Video Tracing does the live tracer come back, together with the preview that the
        // failed recording had replaced.
        EXPECT_EQ(LiveTracing(), c.liveTracing);
        dialog.reset();
    }
}

// A recorder that starts off the UI thread says later how its start went: a failure
// ends the recording as one the recorder refused at once, a missing device is told in
// the recorder's words, and a start that runs shows the new file in the list.
TEST_F(ControllerTest, AStartReportedLaterEndsOrListsTheRecording) {
    const QString failed = QStringLiteral("The recording could not be started. Nothing was recorded.");
    const QString missing = QStringLiteral("Microphone device is not detected.!");
    struct Case {
        M mode;
        HRESULT result;
        A activity;  // after the report
        QString calls;
        QStringList told;
        bool stoppedBefore = false;  // the report comes after a Stop: stale
    };
    // The failures end without a list reload, unlike a refusal at once. S_OK is the one report
    // that touches the list, and the last row shows that after a Stop even a failure changes
    // nothing and tells nothing.
    const Case cases[] = {
        {M::Solo, E_FAIL, A::Idle, "MX.MuteOff AR.Stop", {failed}},
        {M::Conference, S_FALSE, A::Idle, "MX.MuteOff AR.Stop", {missing}},
        {M::Video, S_FALSE, A::Idle, "MX.MuteOff VR.Release VR.Preview", {missing}},
        {M::Video, E_FAIL, A::Idle, "MX.MuteOff VR.Release VR.Preview", {QStringLiteral("Record fail")}},
        {M::Solo, S_OK, A::Recording, "L.Reload(0) L.Last", {}},
        {M::Solo, E_FAIL, A::Idle, "", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.toStdString());
        rig = std::make_unique<Rig>();
        Start(c.mode);
        // The fake accepts the start here, so the dialog is in Recording before the report
        // arrives.
        dialog->OnRecord();
        if (c.stoppedBefore) dialog->OnStop();
        // Drops the calls of the start itself, which include a first list reload; a reload seen
        // later is due to the report.
        rig->log.Take();
        messages.clear();
        QCoreApplication::postEvent(dialog.get(), new RecordingStartedEvent(c.result, missing));
        QCoreApplication::sendPostedEvents(dialog.get());
        EXPECT_EQ(rig->log.Take(), c.calls);
        EXPECT_EQ(messages, c.told);
        EXPECT_EQ(dialog->Activity(), c.activity);
        EXPECT_EQ(Pressed(IDC_RECORD), c.activity == A::Recording);
        dialog.reset();
    }
}

// Play, or a double click, that ends a recording plays its file only once the recorder
// has closed it; a Stop meanwhile drops the playback it waited for.
TEST_F(ControllerTest, APlaybackOfARecordingThatStillClosesWaitsForItsFile) {
    struct Case {
        M mode;
        bool open;       // a double click instead of Play
        bool stopAfter;  // Stop before the file is closed
        QString calls;   // once closed
    };
    // In Video the preview that came back after the recording has to be released before the file
    // can play, hence the extra VR.Release.
    const Case cases[] = {
        {M::Solo, false, false, "AP.Release AP.Play"},
        {M::Video, false, false, "VR.Release VP.Release VP.Play"},
        {M::Conference, true, false, "AP.Release AP.Play"},
        {M::Solo, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.toStdString());
        rig = std::make_unique<Rig>();
        rig->audioRecorder.closesLater = rig->videoRecorder.closesLater = true;
        rig->list.selected = 0;
        Start(c.mode);
        dialog->OnRecord();
        if (c.open)
            dialog->OnOpen();
        else
            dialog->OnPlay();
        if (c.stopAfter) dialog->OnStop();
        // The recording has ended but its playback is still held back, so the dialog is Idle in
        // between, with or without the extra Stop.
        EXPECT_EQ(dialog->Activity(), A::Idle);
        EXPECT_FALSE(rig->log.Take().contains(QStringLiteral(".Play")));
        // Cleared before the event is delivered, so that a dialog that asks the recorder finds the
        // file closed.
        rig->audioRecorder.closing = rig->videoRecorder.closing = false;
        QCoreApplication::postEvent(dialog.get(), new RecordingClosedEvent);
        QCoreApplication::sendPostedEvents(dialog.get());
        const QString calls = rig->log.Take();
        EXPECT_TRUE(calls.endsWith(c.calls)) << calls.toStdString();
        // An empty text matches any ending, so in the case with Stop it is this check that shows
        // nothing plays.
        EXPECT_EQ(dialog->Activity(), c.calls.isEmpty() ? A::Idle : A::Playing);
        dialog.reset();
    }
}

TEST_F(ControllerTest, AFolderThatCannotBeMadeTellsOnceAndRecordsNothing) {
    for (M mode : {M::Solo, M::Conference, M::Video, M::VideoTracing, M::Photo}) {
        SCOPED_TRACE(ModeName(mode));
        rig = std::make_unique<Rig>();
        Start(mode);
        // A plain file where the mode's folder must go, which no rights can get past.
        const QString folder = dialog->Store().FolderOf(mode);
        // The folder exists after start-up and has to go before a file can take its name.
        // cleanPath drops a trailing slash, with which the name could not be opened as a file.
        QDir(folder).removeRecursively();
        QFile blocker(QDir::cleanPath(folder));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        rig->log.Take();
        messages.clear();
        dialog->OnRecord();
        const QString calls = rig->log.Take();
        // None of the three ways to record may be tried, whichever mode is on; other calls, such
        // as a mute and its undoing, are allowed.
        for (const char* start : {"AR.Start", "VR.Record", "PP.Take"})
            EXPECT_FALSE(calls.contains(QLatin1String(start))) << start;
        ASSERT_EQ(messages.size(), 1);
        // The single message must name the folder in the platform's own notation, so the user can
        // find what is in the way.
        EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(folder))) << messages[0].toStdString();
        EXPECT_EQ(dialog->Activity(), A::Idle);
        EXPECT_FALSE(Pressed(IDC_RECORD));
        EXPECT_FALSE(rig->mixer.muted);
        // The test home is shared by all the modes, so the blocking file is removed before the
        // next round.
        blocker.remove();
        dialog.reset();
    }
}

TEST_F(ControllerTest, RecordMakesTheFoldersAgain) {
    for (M mode : {M::Solo, M::Conference, M::Video, M::VideoTracing, M::Photo}) {
        SCOPED_TRACE(ModeName(mode));
        rig = std::make_unique<Rig>();
        Start(mode);
        const QString folder = dialog->Store().FolderOf(mode);
        // Removes the base folder with everything under it, so Record has to make the whole path
        // and not just the last part.
        ASSERT_TRUE(QDir(dialog->Store().baseFolder).removeRecursively());
        messages.clear();
        dialog->OnRecord();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        // In Photo mode Record takes one picture and is done, so there is no Recording activity to
        // stay in.
        EXPECT_EQ(dialog->Activity(), mode == M::Photo ? A::Idle : A::Recording);
        dialog.reset();
    }
}

TEST_F(ControllerTest, AClosedWindowRunsNothingAndItsViewsGoBeforeItsWindows) {
    Start(M::Video);
    dialog->OnRecord();
    // Closes the window in the middle of a recording; the graph and the idle inhibition must be
    // gone when it returns.
    dialog->reject();
    EXPECT_FALSE(rig->videoRecorder.holding);
    EXPECT_FALSE(dialog->IdleInhibited());
    rig->log.Take();
    // Clicks still queued for the closed window, and late notifications, do nothing.
    rig->list.selected = 0;
    for (Cmd cmd : {Cmd::Record, Cmd::Play, Cmd::Stop, Cmd::Forward, Cmd::Backward, Cmd::Open, Cmd::Solo, Cmd::Tracing,
                    Cmd::Photo})
        Run(cmd);
    // On an open window a console connect starts the preview again. Here it must not, or a closed
    // dialog would hold the camera.
    SessionChangeEvent connect(WTS_CONSOLE_CONNECT);
    QCoreApplication::sendEvent(dialog.get(), &connect);
    EXPECT_EQ(rig->log.Take(), QString());
    EXPECT_TRUE(messages.isEmpty());
    // A view still held when the dialog goes is let go before the dialog's windows are.
    rig->videoRecorder.StartPreview(rig->videoRecorder.windows, false);
    dialog.reset();
    EXPECT_FALSE(rig->videoRecorder.holding);
    EXPECT_FALSE(rig->videoRecorder.releasedAfterItsWindowWent);
}

TEST_F(ControllerTest, ACloseEndsRecordsWaitAtOnceButNeverRunsInsideAMediaCall) {
    Start(M::Video, MainDlgOptions{1000, QString()});
    dialog->show();
    QTimer::singleShot(100, dialog.get(), [this] { dialog->reject(); });
    QElapsedTimer clock;
    clock.start();
    dialog->OnRecord();
    // Well under the 1000 ms wait and well over the 100 ms at which the close comes, so it passes
    // only if the close cuts the wait short.
    EXPECT_LT(clock.elapsed(), 800);
    EXPECT_FALSE(rig->videoRecorder.holding);
    // Closing during a recording leaves the stored mode at 2, the index of Video.
    EXPECT_EQ(ReadModeState(), 2u);
    dialog.reset();

    // Closed while the recorder shows a message: the recording is closed once it returns.
    rig = std::make_unique<Rig>();
    Start(M::Solo);
    QString duringStart;
    // Closes the window from inside the recorder's Start, and takes the log there to see what the
    // close did while that call was still running.
    rig->audioRecorder.onStart = [&] {
        dialog->reject();
        duringStart = rig->log.Take();
    };
    rig->log.Take();
    dialog->OnRecord();
    // Nothing follows the start yet: stopping the recorder inside its own call is put off, and
    // AR.Stop turns up only in the log taken after OnRecord returns.
    EXPECT_EQ(duringStart, QStringLiteral("MX.MuteOn AR.Start(AudioSolo,0)"));
    EXPECT_TRUE(rig->log.Take().contains(QStringLiteral("AR.Stop")));
    EXPECT_EQ(dialog->Activity(), A::Idle);
    // The late close also undoes the mute, which the recording had set before it called the
    // recorder.
    EXPECT_FALSE(rig->mixer.muted);
}

}  // namespace
}  // namespace kiroda::test
