#include "app/CKirodaApp.h"

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/DevicePropertyGraph.h"
#include "audio/MicArrayProbe.h"
#include "capture/PhotoPreview.h"
#include "capture/VideoRecorder.h"
#include "controller/CAboutDlg.h"
#include "controller/MainDlg.h"
#include "library/RecordingList.h"
#include "mixer/MixerControl.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/SessionBus.h"
#include "platform/SessionWatcher.h"
#include "platform/SettingsStore.h"
#include "platform/TerminationSignals.h"
#include "playback/VideoPlayer.h"
#include "skin/SkinAccessibility.h"
#include "tracing/FaceTracker.h"

#include <QIcon>
#include <QPointer>

namespace kiroda {

namespace {

// What the process's environment needs before Qt starts its threads.
int& PrepareEnvironment(int& argc) {
    KeepAbsentSessionBusAbsent();
    return argc;
}

}  // namespace

CKirodaApp::CKirodaApp(int& argc, char** argv) : QApplication(PrepareEnvironment(argc), argv) {
    setApplicationName(QStringLiteral("Kiroda"));
    setOrganizationName(QStringLiteral("Borvane"));
    // The application id: the desktop file's name and the Wayland app_id.
    setDesktopFileName(QStringLiteral("com.borvane.Kiroda"));
    // Outside a desktop session Qt knows no icon theme; the list's file-type icons
    // then come from the theme every Debian desktop installs.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // The main window is the only window; the program ends when it closes.
    setQuitOnLastWindowClosed(false);
    translations.Install();
    // Before a screen reader asks for anything, the program's own window included.
    InstallSkinAccessibility();
}

bool CKirodaApp::InitInstance() {
    if (instance.Acquire()) return true;
    if (!instance.Problem().isEmpty()) {
        // Not another instance: without its lock the program would start with nothing to
        // tell it whether another one is writing recordings.
        OutputDebugString(instance.Problem());
        ShowMessage(nullptr, tr("Kiroda cannot start: %1").arg(instance.Problem()), MessageIcon::Error);
        return false;
    }
    SingleInstance::AskRunningToRaise();
    return false;
}

void CKirodaApp::OnAppAbout() {
    CAboutDlg about;
    about.exec();
}

int CKirodaApp::Run(const std::function<void(MainDlg&)>& beforeShow) {
    RecordingList recordingList;
    AudioRecorder audioRecorder;
    AudioPlayer audioPlayer;
    VideoRecorder videoRecorder;
    PhotoPreview photoPreview;
    VideoPlayer videoPlayer;
    MixerControl mixer;
    FaceTracker faceTracker;
    MicArrayProbe micArray;
    DevicePropertyGraph devicePropertyGraph;

    // The instance lock is held, so no other instance is writing a recording.
    MainDlgOptions options;
    options.recoverRecordings = true;
    MainDlg dialog({recordingList, audioRecorder, audioPlayer, videoRecorder, photoPreview, videoPlayer, mixer,
                    faceTracker, micArray, devicePropertyGraph},
                   options);
    // A logout or Ctrl+C closes the window as its close box does, also while a
    // start-up message is still open.
    bool quitRequested = false;
    TerminationSignals signals;
    QObject::connect(&signals, &TerminationSignals::Requested, &dialog, [&] {
        quitRequested = true;
        if (QWidget* modal = activeModalWidget(); modal && modal != &dialog) modal->close();
        dialog.reject();
    });
    // A recording that ends by itself (device gone, disk full) is reported to the dialog.
    audioRecorder.SetNotifyTarget(&dialog);
    videoRecorder.SetNotifyTarget(&dialog);
    SessionWatcher sessions(&dialog);
    sessions.Start();
    // A second start brings this window to the front.
    instance.ListenForRaise([window = QPointer<MainDlg>(&dialog)] {
        if (!window) return;  // the listener outlives the window
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    });

    dialog.OnInitDialog();
    if (beforeShow) beforeShow(dialog);
    if (!quitRequested) dialog.exec();
    dialog.reject();
    sessions.Stop();
    // The mute given back at the close goes out after the settings reach the disk.
    if (!SettingsStore::Flush(std::chrono::seconds(2)))
        OutputDebugString(QStringLiteral("the settings did not reach the disk before the end"));
    return 0;
}

}  // namespace kiroda
