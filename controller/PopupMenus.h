#pragma once

class QMenu;
class QWidget;

namespace kiroda {

// The popup menus of the main window and their items' command ids.
enum MenuId : int {
    IDR_DEVICE_MENU = 132,  // from button 1018
    IDR_SHARE_MENU = 134,   // from button 1015
    IDR_LIST_MENU = 211,    // from a right click on list 1035
};

enum MenuCommand : int {
    ID_WEBCAM_PROPERTY = 32771,
    ID_MICROPHONE_PROPERTY = 32772,
    ID_ATTACH_TO_MAIL = 32773,
    ID_UPLOAD_TO_FLICKR = 32774,
    ID_DELETE = 32775,
};

// A new popup with the menu's items, each carrying its command id as its data; it
// deletes itself when closed. Null for an unknown id.
QMenu* LoadPopupMenu(int menuId, QWidget* parent);

// A disabled item looks like the others but cannot be chosen.
void EnableMenuItem(QMenu* menu, int itemId, bool enable);

}  // namespace kiroda
