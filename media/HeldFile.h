#pragma once

#include <QString>

namespace kiroda {

// A descriptor of our own on a file another part writes (a recording's file sink). The
// data stays reachable through it when the file's folder is deleted or moved while
// the file is written, so it can be saved again where it belongs.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Makes path as an empty file and holds it, locked (flock) while held. False when it
    // cannot be made.
    bool Create(const QString& path);

    // When path no longer names the held file (its folder was deleted or moved, or the
    // file itself removed), makes the folder again and copies what the file holds there,
    // under a free name if path is taken meanwhile. Returns where it was saved; empty
    // when nothing had to be saved, the file being where it was or empty.
    QString SaveAgainIfGone(const QString& path);

private:
    bool CopyTo(const QString& path) const;

    int fd = -1;
};

// A path no file has: path itself, or with "_1", "_2", … before the extension.
QString FreeFileName(const QString& path);

}  // namespace kiroda
