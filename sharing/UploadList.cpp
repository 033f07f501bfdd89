/*
 * Builds the photo list as an XML document in memory and writes it to disk. CreateUploadDocument
 * must come first, since AddPhotoElement appends to the root it makes; SaveUploadDocument comes
 * last.
 */
#include "UploadList.h"

#include <QSaveFile>

namespace kiroda {

bool CreateUploadDocument(QDomDocument& document) {
    document = QDomDocument();
    if (!document.setContent(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Kiroda/>"))) return false;
    // The parser keeps the declaration with its quotes changed to apostrophes; the
    // uploader gets it as written.
    document.replaceChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
        document.firstChild());
    return true;
}

// QDom objects are handles to shared nodes, so appending to the root copy changes the caller's
// document.
void AddPhotoElement(QDomDocument& document, QDomElement root, const QString& elementName,
                     const QString& attributeName, const QString& attributeValue, const QString& text) {
    QDomElement element = document.createElement(elementName);
    element.setAttribute(attributeName, attributeValue);
    element.appendChild(document.createTextNode(text));
    root.appendChild(element);
}

bool SaveUploadDocument(const QDomDocument& document, const QString& file) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // A failed write makes commit return false and leaves the old file.
    out.write(document.toByteArray(-1));
    return out.commit();
}

}  // namespace kiroda
