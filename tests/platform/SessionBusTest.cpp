// Which session bus the program looks for: the desktop's own when it has one, and
// otherwise one that is not there, so that nothing starts a bus of its own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/SessionBus.h"

namespace kiroda::test {
namespace {

struct BusCase {
    const char* what;
    const char* address;   // DBUS_SESSION_BUS_ADDRESS, null: unset
    const char* folder;    // under the runtime folder
    bool busThere;         // a bus socket in the runtime folder
    const char* expected;  // "%1": the runtime folder; null: left unset
};

class SessionBusTest : public ::testing::TestWithParam<BusCase> {
protected:
    void SetUp() override {
        savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        if (hadAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
    QByteArray savedAddress, savedRuntime;
    bool hadAddress = false;
};

// A socket as a bus daemon leaves one: something is listening there.
void ListenAt(const QString& path, int& fd) {
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::copy(name.begin(), name.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
}

TEST_P(SessionBusTest, LooksForTheDesktopsBusOrNone) {
    const BusCase& c = GetParam();
    SCOPED_TRACE(c.what);
    QTemporaryDir home;
    const QString runtime = QDir(home.path()).filePath(QString::fromUtf8(c.folder));
    ASSERT_TRUE(QDir().mkpath(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    int fd = -1;
    if (c.busThere) ListenAt(QDir(runtime).filePath(QStringLiteral("bus")), fd);
    if (c.address)
        qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    KeepAbsentSessionBusAbsent();

    if (!c.expected) {
        EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
    } else {
        const QByteArray folder = QFile::encodeName(runtime).toPercentEncoding("/", "~");
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray(c.expected).replace("%1", folder));
        EXPECT_FALSE(qgetenv("DBUS_SESSION_BUS_ADDRESS").contains(' '));
    }
    if (fd >= 0) close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionBusTest,
    ::testing::Values(BusCase{"an address given is kept", "unix:path=/elsewhere/bus", "run", false,
                              "unix:path=/elsewhere/bus"},
                      BusCase{"the runtime folder's bus is found as it is", nullptr, "run", true, nullptr},
                      BusCase{"no bus: the runtime folder's, not there", nullptr, "run", false, "unix:path=%1/bus"},
                      BusCase{"a folder with a blank and a tilde, spelt as an address", nullptr, "my run~1", false,
                              "unix:path=%1/bus"}),
    [](const ::testing::TestParamInfo<BusCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace kiroda::test
