#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace kiroda {

// A web page in one file (MHTML, ".mht"): a MIME multipart/related message whose first
// part is the page and whose further parts are what it shows, each named by its URL.
class MhtmlArchive {
public:
    struct Part {
        QByteArray contentType;  // "text/html; charset=utf-8", "image/png", ...
        QString location;        // the URL the page refers to it by
        QByteArray body;         // decoded
    };

    void Add(Part part) { parts.push_back(std::move(part)); }
    const std::vector<Part>& Parts() const { return parts; }
    // The first part whose type starts with "text/html", or null.
    const Part* Page() const;

    // Every part base64-encoded, in the order added.
    QByteArray Write(const QString& subject) const;
    // False when data is not a multipart MIME message; parts in base64, quoted-printable
    // or as they stand are read.
    bool Read(const QByteArray& data);

private:
    std::vector<Part> parts;
};

}  // namespace kiroda
