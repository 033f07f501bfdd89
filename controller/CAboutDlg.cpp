/*
 * The dialog is built whole in its constructor; its controls are its children, so Qt deletes them
 * with it, and OK closes it through accept.
 */
#include "controller/CAboutDlg.h"

#include "core/ControlIds.h"
#include "skin/SkinBitmaps.h"
#include "skin/SkinLayout.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace kiroda {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About Kiroda"));
    const QIcon icon = LoadSkinIcon(ProgramIconId);
    setWindowIcon(icon);
    auto* picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(32, 32));
    picture->setProperty(ControlIdProperty, IDR_MAINFRAME);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setProperty(ControlIdProperty, IDOK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(tr("Kiroda Version 1.0"), this), 0, 1);
    layout->addWidget(new QLabel(tr("Copyright (C) 2026 Borvane"), this), 1, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    // The window keeps to the layout's size hint, so a longer translated text widens it and the
    // user can not resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace kiroda
