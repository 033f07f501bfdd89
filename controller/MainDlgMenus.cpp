// The popup menus, help and the sharing commands of the main window.
#include "controller/HelpOpener.h"
#include "controller/MainDlg.h"
#include "controller/PopupMenus.h"
#include "core/ControlIds.h"
#include "platform/DebugOutput.h"
#include "sharing/MailAttachment.h"
#include "sharing/UploadHandOff.h"
#include "skin/CHoverButton.h"

#include <QCursor>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QShortcut>

namespace kiroda {

void MainDlg::CreateMenus() {
    mail = new MailAttachment(this);
    help = new HelpOpener(this);
    connect(Button(IDC_DEVICE), &QPushButton::clicked, this, [this] { OpenPopupMenu(IDR_DEVICE_MENU); });
    connect(Button(IDC_SHARE), &QPushButton::clicked, this, [this] { OpenPopupMenu(IDR_SHARE_MENU); });
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView, &QListView::customContextMenuRequested, this, [this] { OpenPopupMenu(IDR_LIST_MENU); });
    // F1 wherever the focus is in the window.
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, [this] { OnHelp(); });
}

QMenu* MainDlg::OpenPopupMenu(int menuId) {
    const QPoint cursor = QCursor::pos();
    QMenu* menu = LoadPopupMenu(menuId, this);
    if (!menu) return nullptr;
    if (menuId == IDR_SHARE_MENU) EnableMenuItem(menu, ID_UPLOAD_TO_FLICKR, Mode() == RecordingMode::Photo);
    // The command runs once the menu has gone, as a posted command does.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        const int id = action->data().toInt();
        QMetaObject::invokeMethod(this, [this, id] { OnMenuCommand(id); }, Qt::QueuedConnection);
    });
    menu->popup(cursor - QPoint(0, menu->sizeHint().height()));
    return menu;
}

void MainDlg::OnMenuCommand(int itemId) {
    switch (itemId) {
    case ID_WEBCAM_PROPERTY: OnWebcamProperty(); break;
    case ID_MICROPHONE_PROPERTY: OnMicrophoneProperty(); break;
    case ID_ATTACH_TO_MAIL: AttachSelectedFilesToMail(); break;
    case ID_UPLOAD_TO_FLICKR: UploadSelectedPhotos(); break;
    case ID_DELETE:
        // A recording played a moment ago may still be open in a graph that is stopping.
        parts.videoPlayer.AwaitReleased();
        parts.recordingList.DeleteSelectedRecordings();
        break;
    default: break;
    }
}

bool MainDlg::OnHelp() {
    const QString folder = ProgramFolderPath();
    if (folder.isEmpty()) {
        OutputDebugString(QStringLiteral("Can't get program files folder path"));
        return true;
    }
    // A missing help file shows nothing.
    const QString file = folder + QStringLiteral("Kiroda Help.mht");
    if (QFileInfo::exists(file)) help->Open(file);
    return true;
}

void MainDlg::AttachSelectedFilesToMail() {
    mail->AttachSelectedFilesToMail(parts.recordingList.SelectedRecordingPaths(Mode()));
}

void MainDlg::UploadSelectedPhotos() {
    const UploadPlaces places{store.baseFolder + QStringLiteral("Kiroda.xml"), GetUploaderPath(ProgramFolderPath())};
    kiroda::UploadSelectedPhotos(this, parts.recordingList.SelectedRecordingPaths(Mode()), places);
}

}  // namespace kiroda
