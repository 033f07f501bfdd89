// The reference: the smallest Qt dialog program, measured the same way.
#include "bench/startup/FirstPaint.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Reference"));
    dialog.setFixedSize(622, 415);
    new QLabel(QStringLiteral("Reference"), &dialog);
    FirstPaint probe(&dialog, 0);
    dialog.show();
    return app.exec();
}
