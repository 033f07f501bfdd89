/*
 * Gives a test an empty home folder of its own and puts the environment back afterwards. The
 * constructor creates the root, then records each variable before overwriting it; the destructor
 * deletes the root and replays those records. The scoped variable follows the same save and
 * restore order for a single name, without touching the disk.
 */
#include "tests/support/TestHome.h"

#include <QDir>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace kiroda::test {

TestHome::TestHome(Folder folder) {
    if (folder == Folder::Own) {
        QTemporaryDir made;
        made.setAutoRemove(false);  // the destructor removes it, names that are not UTF-8 too
        root = made.path();
    } else {
        root = QDir::tempPath() + QStringLiteral("/kiroda-home-%1").arg(::getpid());
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(root).toStdString(), ignored);
        ::mkdir(QFile::encodeName(root).constData(), 0700);
    }
    const std::pair<const char*, QString> vars[] = {
        {"HOME", root},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/.config")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/.cache")},
        {"XDG_DATA_HOME", root + QStringLiteral("/.local/share")},
    };
    for (const auto& [name, value] : vars) {
        // qgetenv gives an empty array both for an unset and for an empty variable, so the set
        // flag is what tells the destructor whether to unset or to write back.
        saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        QDir().mkpath(value);
        qputenv(name, value.toLocal8Bit());
    }
}

TestHome::~TestHome() {
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(root).toStdString(), ignored);
    for (const Saved& s : saved) {
        if (s.set)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name(name), old(qgetenv(name)), wasSet(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (wasSet)
        qputenv(name, old);
    else
        qunsetenv(name);
}

}  // namespace kiroda::test
