/*
 * Converts file names between their bytes and a QString that can also carry bytes that are not
 * UTF-8, and does file work by the bytes. A name from FileNamesIn, joined to its folder, goes back
 * through NativePath before each system call and so reaches the same file. Failures come back as
 * false or an empty list, without a reason.
 */
#include "platform/NativePath.h"

#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiroda {
namespace {

constexpr char16_t EscapeBase = 0xDC00;

// A low surrogate after a high one is half of an ordinary character, not an escape: U+1F480 is
// D83D DC80, and its DC80 must stay with the D83D.
bool IsEscape(const QString& text, qsizetype i) {
    const char16_t c = text[i].unicode();
    const bool paired = i > 0 && text[i - 1].isHighSurrogate();
    return c >= 0xDC80 && c <= 0xDCFF && !paired;
}

// Length of the valid UTF-8 sequence at bytes[i], 0 when there is none.
int SequenceAt(const QByteArray& bytes, qsizetype i) {
    // Past the end reads as 0, which is no continuation byte, so a sequence cut short by the end
    // of the name gets length 0.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? uint8_t(bytes[k]) : 0; };
    const uint8_t lead = at(i);
    int length = lead < 0x80                    ? 1
                 : lead >= 0xC2 && lead <= 0xDF ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
    for (int k = 1; k < length; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    const uint8_t second = at(i + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;  // overlong, a surrogate, or past U+10FFFF
    return length;
}

}  // namespace

QString PathFromNative(const QByteArray& bytes) {
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString plain = strict(bytes);
    if (!strict.hasError()) return plain;
    QString path;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = SequenceAt(bytes, i);
        if (length == 0) {
            // Byte 0xE9 becomes U+DCE9. ASCII has length 1 and never comes here, so the byte is at
            // least 0x80 and the result lies in the range IsEscape accepts.
            path += QChar(char16_t(EscapeBase + uint8_t(bytes[i])));
            ++i;
        } else {
            path += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return path;
}

QByteArray NativePath(const QString& path) {
    QByteArray bytes;
    qsizetype run = 0;  // start of the text not yet converted
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!IsEscape(path, i)) continue;
        bytes += QStringView(path).sliced(run, i - run).toUtf8();
        bytes += char(path[i].unicode() - EscapeBase);
        run = i + 1;
    }
    return bytes + QStringView(path).sliced(run).toUtf8();
}

QString DisplayName(const QString& name) {
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (IsEscape(name, i)) shown[i] = QChar::ReplacementCharacter;
    return shown;
}

QStringList FileNamesIn(const QString& folder) {
    QStringList names;
    const QByteArray native = NativePath(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st {};
        // Without flags fstatat follows links: a link to a regular file is listed, a broken one
        // skipped.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        names << PathFromNative(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

bool OpenNative(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    // ReadWrite is the ReadOnly and WriteOnly bits together, so it is compared whole and tested
    // first. The flags neither create nor truncate, so the file must exist.
    const int flags = (mode & QIODevice::ReadWrite) == QIODevice::ReadWrite ? O_RDWR
                      : mode & QIODevice::WriteOnly                         ? O_WRONLY
                                                                            : O_RDONLY;
    const int fd = ::open(NativePath(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    // Once open, the QFile owns the descriptor and closes it; when that fails it is still ours to
    // close.
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

bool RemoveNative(const QString& path) { return ::unlink(NativePath(path).constData()) == 0; }

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(NativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace kiroda
