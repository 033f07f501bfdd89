#include "app/CKirodaApp.h"

#include "app/NullParts.h"
#include "controller/MainDlg.h"
#include "library/RecordingList.h"
#include "platform/Events.h"
#include "platform/SessionWatcher.h"
#include "platform/TerminationSignals.h"
#include "tracing/FaceTracker.h"

#include <QIcon>

namespace kiroda {

CKirodaApp::CKirodaApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kiroda"));
    setOrganizationName(QStringLiteral("Borvane"));
    setDesktopFileName(QStringLiteral("kiroda"));
    // Outside a desktop session Qt knows no icon theme; the list's file-type icons
    // then come from the theme every Debian desktop installs.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // The main window is the only window; the program ends when it closes.
    setQuitOnLastWindowClosed(false);
}

bool CKirodaApp::InitInstance() { return instance.Acquire(); }

int CKirodaApp::Run(const std::function<void(MainDlg&)>& beforeShow) {
    RecordingList recordingList;
    NullAudioRecorder audioRecorder;
    NullAudioPlayer audioPlayer;
    NullVideoRecorder videoRecorder;
    NullPhotoPreview photoPreview;
    NullVideoPlayer videoPlayer;
    NullMixerControl mixer;
    FaceTracker faceTracker;
    NullMicArrayProbe micArray;

    MainDlg dialog({recordingList, audioRecorder, audioPlayer, videoRecorder, photoPreview, videoPlayer, mixer,
                    faceTracker, micArray});
    // A logout or Ctrl+C closes the window as its close box does, also while a
    // start-up message is still open.
    bool quitRequested = false;
    TerminationSignals signals;
    QObject::connect(&signals, &TerminationSignals::Requested, &dialog, [&] {
        quitRequested = true;
        if (QWidget* modal = activeModalWidget(); modal && modal != &dialog) modal->close();
        dialog.reject();
    });
    SessionWatcher sessions(&dialog);
    sessions.Start();

    dialog.OnInitDialog();
    if (beforeShow) beforeShow(dialog);
    if (!quitRequested) dialog.exec();
    dialog.reject();
    sessions.Stop();
    return 0;
}

}  // namespace kiroda
