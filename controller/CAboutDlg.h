#pragma once

#include <QDialog>

namespace kiroda {

// The About box: the program's icon, name and version, and its copyright.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kiroda
