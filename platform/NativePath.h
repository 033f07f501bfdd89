#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

class QFile;

namespace kiroda {

// File names on Linux are bytes, and a recording whose name is not UTF-8 must still be
// listed, played and deleted. Such a name travels in a QString with each byte that is
// not part of valid UTF-8 as a lone low surrogate (U+DC80..U+DCFF), so it goes back to
// the same bytes; Qt's own file classes cannot open those, the functions here can.
QString PathFromNative(const QByteArray& bytes);
QByteArray NativePath(const QString& path);
// The name as the user sees it: each byte that is not UTF-8 as a replacement character.
QString DisplayName(const QString& name);

// The names of the regular files in folder that are not hidden, in no order.
QStringList FileNamesIn(const QString& folder);
// Opens file (not yet open) at path by its bytes.
bool OpenNative(QFile& file, const QString& path, QIODevice::OpenMode mode);
bool RemoveNative(const QString& path);
// Whether path (links followed) is a regular file: not a folder, a pipe, a socket or a
// device, which a media framework's file source would wait on or read without end.
bool IsRegularFile(const QString& path);

}  // namespace kiroda
