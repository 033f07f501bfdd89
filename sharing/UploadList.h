#pragma once

#include <QDomDocument>
#include <QString>

namespace kiroda {

// The list of photos handed to the uploader: Documents/Kiroda/Kiroda.xml, a Kiroda root
// holding one Photo element per photo.

// A new document holding the declaration and an empty Kiroda root; false when it
// cannot be made.
bool CreateUploadDocument(QDomDocument& document);

// Appends <elementName attributeName="attributeValue">text</elementName> to root.
void AddPhotoElement(QDomDocument& document, QDomElement root, const QString& elementName, const QString& attributeName,
                     const QString& attributeValue, const QString& text);

// Whether text can stand in the list as it is: XML 1.0 has no way to write most control
// characters, U+FFFE and U+FFFF, nor a name's bytes that are not UTF-8, so a reader would
// refuse the whole list or read another name.
bool IsXmlText(const QString& text);

// Writes the document as UTF-8 with no whitespace added, replacing file in one step: a
// reader sees the old list or the new one, never a part. Whatever stands at file's place
// is replaced, a link included, never written through.
bool SaveUploadDocument(const QDomDocument& document, const QString& file);

}  // namespace kiroda
