#include "sharing/UploadList.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace kiroda {

bool CreateUploadDocument(QDomDocument& document) {
    document = QDomDocument();
    if (!document.setContent(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Kiroda/>"))) return false;
    // The parser keeps the declaration with its quotes changed to apostrophes; the
    // uploader gets it as written.
    document.replaceChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                               QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
                          document.firstChild());
    return true;
}

void AddPhotoElement(QDomDocument& document, QDomElement root, const QString& elementName, const QString& attributeName,
                     const QString& attributeValue, const QString& text) {
    QDomElement element = document.createElement(elementName);
    element.setAttribute(attributeName, attributeValue);
    element.appendChild(document.createTextNode(text));
    root.appendChild(element);
}

bool IsXmlText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;  // a character beyond U+FFFF, all of which XML allows
            continue;
        }
        // A carriage return would come back as a line feed.
        const bool allowed = c == u'\t' || c == u'\n' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE);
        if (!allowed) return false;
    }
    return true;
}

bool SaveUploadDocument(const QDomDocument& document, const QString& file) {
    // Made beside the list, so the rename stays on one file system.
    QTemporaryFile temp(QFileInfo(file).path() + QStringLiteral("/Kiroda.xml-XXXXXX"));
    const QByteArray text = document.toByteArray(-1);
    if (!temp.open() || temp.write(text) != text.size() || !temp.flush() || ::fsync(temp.handle()) != 0) return false;
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

}  // namespace kiroda
