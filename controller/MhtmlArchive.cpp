/*
 * Turns a list of parts into one MIME multipart message and back. Write puts out a header block
 * naming the boundary, then each part between delimiter lines. Read takes the boundary from the
 * message's own content-type, cuts the body at the delimiters and passes each piece through the
 * same header reader before decoding it. Both work on the one list of parts, which Read replaces.
 */
#include "controller/MhtmlArchive.h"

#include <QList>

namespace kiroda {
namespace {

// Base64 has neither '-' nor '_', so an encoded body can never contain this text and be cut in
// two.
constexpr char Boundary[] = "----=_NextPart_Kiroda_Help";

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Header lines up to the first empty one, folded lines joined; the rest goes to body.
Headers ReadHeaders(const QByteArray& text, QByteArray& body) {
    Headers headers;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        QByteArray line = text.mid(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        start = end + 1;
        if (line.isEmpty()) break;
        // A line starting with a space or tab continues the previous value: "multipart/related;"
        // followed by a tab and "boundary=x" becomes "multipart/related; boundary=x", where
        // Parameter can find it.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
            headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Names are lowered here, so callers of Header must ask in lower case; values keep their
        // case because a boundary is matched exactly.
        if (colon > 0) headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    // If the last line had no newline, start is one past the size and mid gives an empty body.
    body = text.mid(start);
    return headers;
}

QByteArray Header(const Headers& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

// The name must be lower case. For "boundary" in multipart/related; boundary="ab", the value
// starts at offset 9 of its piece and loses its quotes, leaving ab.
QByteArray Parameter(const QByteArray& value, const QByteArray& name) {
    for (QByteArray piece : value.split(';')) {
        piece = piece.trimmed();
        if (!piece.toLower().startsWith(name + '=')) continue;
        QByteArray found = piece.mid(name.size() + 1).trimmed();
        if (found.size() >= 2 && found.startsWith('"') && found.endsWith('"')) found = found.mid(1, found.size() - 2);
        return found;
    }
    return {};
}

QByteArray DecodeQuotedPrintable(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {  // soft line break
            i += (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n') ? 2 : 1;
            continue;
        }
        bool ok = false;
        // "=3D" gives 61, the character '='; the loop's own step then passes the '='. When no hex
        // number follows, the '=' is kept as it stands.
        const int value = text.mid(i + 1, 2).toInt(&ok, 16);
        if (ok) {
            out += char(value);
            i += 2;
        } else {
            out += '=';
        }
    }
    return out;
}

QByteArray Decode(const QByteArray& body, const QByteArray& encoding) {
    const QByteArray how = encoding.toLower();
    if (how == "base64") return QByteArray::fromBase64(body);
    if (how == "quoted-printable") return DecodeQuotedPrintable(body);
    return body;
}

}  // namespace

// The pointer goes into the parts vector, so a later Add or Read can leave it dangling.
const MhtmlArchive::Part* MhtmlArchive::Page() const {
    for (const Part& part : parts)
        if (part.contentType.toLower().startsWith("text/html")) return &part;
    return nullptr;
}

QByteArray MhtmlArchive::Write(const QString& subject) const {
    QByteArray out = "From: <Saved by Kiroda>\r\nSubject: " + subject.toUtf8() +
                     "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n"
                     "\tboundary=\"" +
                     QByteArray(Boundary) + "\"\r\n\r\n";
    for (const Part& part : parts) {
        out += "--" + QByteArray(Boundary) + "\r\nContent-Type: " + part.contentType +
               "\r\nContent-Transfer-Encoding: base64\r\nContent-Location: " + part.location.toUtf8() + "\r\n\r\n";
        const QByteArray encoded = part.body.toBase64();
        // Lines hold at most 76 characters, MIME's limit for base64: a 100-byte body encodes to
        // 136, written as 76 and 60.
        for (qsizetype at = 0; at < encoded.size(); at += 76) out += encoded.mid(at, 76) + "\r\n";
        out += "\r\n";
    }
    return out + "--" + QByteArray(Boundary) + "--\r\n";
}

bool MhtmlArchive::Read(const QByteArray& data) {
    // The old parts go first, so a failed Read leaves the archive empty.
    parts.clear();
    QByteArray body;
    const Headers headers = ReadHeaders(data, body);
    const QByteArray boundary = Parameter(Header(headers, "content-type"), "boundary");
    if (boundary.isEmpty()) return false;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        qsizetype start = at + delimiter.size();
        if (body.mid(start, 2) == "--") break;  // the closing delimiter
        start = body.indexOf('\n', start);
        if (start < 0) break;
        const qsizetype next = body.indexOf("\n" + delimiter, start);
        const QByteArray text = body.mid(start + 1, (next < 0 ? body.size() : next) - start - 1);
        QByteArray content;
        const Headers partHeaders = ReadHeaders(text, content);
        parts.push_back({Header(partHeaders, "content-type"),
                         QString::fromUtf8(Header(partHeaders, "content-location")),
                         Decode(content, Header(partHeaders, "content-transfer-encoding"))});
        // Steps over the newline so that at is again on a delimiter. With no further delimiter the
        // part ran to the end of the data, so a message cut short keeps its last part.
        at = next < 0 ? -1 : next + 1;
    }
    return !parts.empty();
}

}  // namespace kiroda
