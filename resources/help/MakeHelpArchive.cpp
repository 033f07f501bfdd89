// Packs the help page and its pictures into the one-file help the program installs.
// Usage: kiroda_make_help OUTPUT PAGE [PICTURE...]
#include "controller/MhtmlArchive.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Where the page says its parts live; the pictures are named relative to the page.
const QString base = QStringLiteral("https://help.kiroda.invalid/");

bool ReadFile(const QString& path, QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    content = file.readAll();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT PAGE [PICTURE...]\n", argv[0]);
        return 2;
    }
    kiroda::MhtmlArchive archive;
    for (int i = 2; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        QByteArray content;
        if (!ReadFile(path, content)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const QByteArray type =
            i == 2 ? QByteArrayLiteral("text/html; charset=\"utf-8\"") : QByteArrayLiteral("image/png");
        archive.Add({type, base + QFileInfo(path).fileName(), content});
    }
    QFile out(QFile::decodeName(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(archive.Write(QStringLiteral("Kiroda Help"))) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
