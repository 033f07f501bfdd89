#include "platform/SessionBus.h"

#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QtGlobal>

namespace kiroda {

void KeepAbsentSessionBusAbsent() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) return;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray bus =
        (runtime.isEmpty() ? QByteArray("/run/user/") + QByteArray::number(getuid()) : runtime) + "/bus";
    if (QFileInfo::exists(QString::fromLocal8Bit(bus))) return;  // the desktop's own, found as it is
    // A D-Bus address spells every byte but [-0-9A-Za-z_/.*] in %XX.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.toPercentEncoding("/*", "~"));
}

}  // namespace kiroda
