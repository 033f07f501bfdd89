#pragma once

#include <QDialog>

class QTextBrowser;

namespace kiroda {

// The help file's page shown by the program itself, for desktops with no program for
// ".mht" files.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent);
    // False when the file holds no page.
    bool Load(const QString& helpFile);
    QTextBrowser* Browser() const { return browser; }

private:
    QTextBrowser* browser;
};

}  // namespace kiroda
