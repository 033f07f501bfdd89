// The popup menus, help and the sharing commands of the main window.
#include "controller/HelpOpener.h"
#include "controller/MainDlg.h"
#include "controller/PopupMenus.h"
#include "core/ControlIds.h"
#include "platform/DebugOutput.h"
#include "sharing/MailAttachment.h"
#include "sharing/UploadHandOff.h"
#include "skin/CHoverButton.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QShortcut>

#include <algorithm>
#include <utility>

namespace kiroda {

void MainDlg::CreateMenus() {
    mail = new MailAttachment(this);
    help = new HelpOpener(this);
    for (const auto& [id, menuId] : {std::pair{IDC_DEVICE, IDR_DEVICE_MENU}, std::pair{IDC_SHARE, IDR_SHARE_MENU}}) {
        CHoverButton* button = Button(id);
        connect(button, &QPushButton::clicked, this,
                [this, button, menuId] { OpenPopupMenu(menuId, button->ClickPoint()); });
        connect(button, &CHoverButton::MenuKeyPressed, this, [this, menuId] { OpenPopupMenu(menuId); });
    }
    // The list's menu comes from its context menu events (OnListEvent).
    // F1 wherever the focus is in the window.
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, [this] { OnHelp(); });
}

QMenu* MainDlg::OpenPopupMenu(int menuId, std::optional<QPoint> clickPoint) {
    const QPoint place = clickPoint.value_or(MenuPlace(menuId));
    QMenu* menu = LoadPopupMenu(menuId, this);
    if (!menu) return nullptr;
    if (menuId == IDR_SHARE_MENU) EnableMenuItem(menu, ID_UPLOAD_TO_FLICKR, Mode() == RecordingMode::Photo);
    // The command runs once the menu has gone, as a posted command does.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        const int id = action->data().toInt();
        QMetaObject::invokeMethod(
            this, [this, id] { OnMenuCommand(id); }, Qt::QueuedConnection);
    });
    menu->popup(place - QPoint(0, menu->sizeHint().height()));
    // From the keyboard the first item is ready for Enter, and a screen reader says it.
    if (!clickPoint) {
        const QList<QAction*> items = menu->actions();
        const auto first = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->isEnabled(); });
        if (first != items.end()) menu->setActiveAction(*first);
    }
    return menu;
}

// A menu not opened by a click stands on its control: a button's above the button, the
// list's at its current item (or its middle when it has none).
QPoint MainDlg::MenuPlace(int menuId) const {
    if (menuId != IDR_LIST_MENU)
        return Button(menuId == IDR_DEVICE_MENU ? IDC_DEVICE : IDC_SHARE)->mapToGlobal(QPoint());
    const QRect item = listView->visualRect(listView->currentIndex());
    QWidget* viewport = listView->viewport();
    const bool shown = item.isValid() && viewport->rect().contains(item.center());
    return viewport->mapToGlobal(shown ? item.center() : viewport->rect().center());
}

// The list's keys and menus: Return opens the current recording as a double-click does,
// Delete deletes the selected ones as the menu's "delete" does, and the menu key or
// Shift+F10 opens the menu at the list; a right click opens it at the click.
bool MainDlg::OnListEvent(QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Mouse)
            OpenPopupMenu(IDR_LIST_MENU, menuEvent->globalPos());
        else
            OpenPopupMenu(IDR_LIST_MENU);
        return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (IsMenuKey(*key)) {
        OpenPopupMenu(IDR_LIST_MENU);
    } else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
        OnOpen();
    } else if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        OnMenuCommand(ID_DELETE);
    } else {
        return false;
    }
    return true;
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
