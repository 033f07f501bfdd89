#include "controller/HelpWindow.h"

#include "controller/MhtmlArchive.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kiroda {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser(new QTextBrowser(this)) {
    setWindowTitle(tr("Kiroda Help"));
    browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    // Within the screen it opens on, whatever its scale: at 2x a 1280 x 1024 screen
    // holds 640 x 512 of the window's points.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() * 9 / 10 : QSize(720, 640);
    resize(QSize(720, 640).boundedTo(room));
}

bool HelpWindow::Load(const QString& helpFile) {
    QFile file(helpFile);
    MhtmlArchive archive;
    // Page() is tested here because its body is used below; on false the browser is left
    // untouched.
    if (!file.open(QIODevice::ReadOnly) || !archive.Read(file.readAll()) || !archive.Page()) return false;
    QTextDocument* document = browser->document();
    for (const MhtmlArchive::Part& part : archive.Parts()) {
        if (!part.contentType.startsWith("image/")) continue;
        const QImage image = QImage::fromData(part.body);
        // The page names its pictures relative to its own place.
        document->addResource(QTextDocument::ImageResource, QUrl(part.location), image);
        // A part located at "files/a.png" is thus also found as "a.png". Of two pictures with the
        // same file name, the later one takes the short name.
        document->addResource(QTextDocument::ImageResource, QUrl(QUrl(part.location).fileName()), image);
    }
    browser->setHtml(QString::fromUtf8(archive.Page()->body));
    return true;
}

}  // namespace kiroda
