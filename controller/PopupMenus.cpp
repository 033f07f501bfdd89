/*
 * Builds popup menus from one static table whose rows pair a menu id with an item id and a text.
 * Rows of the requested menu become actions carrying the item id as their data, by which
 * EnableMenuItem finds them later.
 */
#include "controller/PopupMenus.h"

#include <QCoreApplication>
#include <QMenu>

namespace kiroda {
namespace {

struct MenuItem {
    int menu;
    int id;
    const char* text;
};

// Items appear in row order. The translation context here must match the one LoadPopupMenu passes
// to translate.
constexpr MenuItem menuItems[] = {
    {IDR_DEVICE_MENU, ID_WEBCAM_PROPERTY, QT_TRANSLATE_NOOP("PopupMenus", "Webcam Property")},
    {IDR_DEVICE_MENU, ID_MICROPHONE_PROPERTY, QT_TRANSLATE_NOOP("PopupMenus", "Microphone Property")},
    {IDR_SHARE_MENU, ID_ATTACH_TO_MAIL, QT_TRANSLATE_NOOP("PopupMenus", "Attach File(s) to Mail")},
    {IDR_SHARE_MENU, ID_UPLOAD_TO_FLICKR, QT_TRANSLATE_NOOP("PopupMenus", "Upload File(s) to Flickr")},
    {IDR_LIST_MENU, ID_DELETE, QT_TRANSLATE_NOOP("PopupMenus", "delete")},
};

// A disabled item is drawn with the disabled colours: making them the active ones keeps
// it from looking greyed, while the menu still refuses to choose it.
void KeepDisabledLook(QMenu* menu) {
    QPalette palette = menu->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Disabled, r, palette.brush(QPalette::Active, r));
    }
    menu->setPalette(palette);
}

}  // namespace

QMenu* LoadPopupMenu(int menuId, QWidget* parent) {
    QMenu* menu = nullptr;
    for (const MenuItem& item : menuItems) {
        if (item.menu != menuId) continue;
        // The menu is made at the first matching row, so an id without rows returns null.
        if (!menu) {
            menu = new QMenu(parent);
            // The menu deletes itself once closed: load a new one for each showing and don't keep
            // the pointer.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            KeepDisabledLook(menu);
        }
        menu->addAction(QCoreApplication::translate("PopupMenus", item.text))->setData(item.id);
    }
    return menu;
}

void EnableMenuItem(QMenu* menu, int itemId, bool enable) {
    for (QAction* action : menu->actions())
        if (action->data().toInt() == itemId) action->setEnabled(enable);
}

}  // namespace kiroda
