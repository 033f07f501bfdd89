// A text added to the program without its translation.
#include <QCoreApplication>

QString NewText() { return QCoreApplication::translate("Planted", "A text nobody translated"); }
