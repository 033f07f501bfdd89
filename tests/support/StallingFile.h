#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kiroda::test {

// A file that the rig's plugin types as the format of its stalling decoder, which holds
// the data and never puts anything out (tests/support/fakecamera/stalldecoder.cpp): a
// player given it never prerolls. True when written.
inline bool MakeStallingFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write("KIRODA-STALL") == 12 && file.write(QByteArray(64 * 1024, '\0')) == 64 * 1024;
}

}  // namespace kiroda::test
