/*
 * Both classes change the process environment in the constructor and put it back in the
 * destructor. Nested objects must therefore end in reverse order, or an older value overwrites a
 * newer one.
 */
#include "tests/support/TestHome.h"

#include <QDir>

namespace kiroda::test {

TestHome::TestHome() {
    const QString root = dir.path();
    const std::pair<const char*, QString> vars[] = {
        {"HOME", root},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/.config")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/.cache")},
        {"XDG_DATA_HOME", root + QStringLiteral("/.local/share")},
    };
    for (const auto& [name, value] : vars) {
        // Recorded before the change. qgetenv() gives an empty value for an unset variable too, so
        // the flag tells the two apart when restoring.
        saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        QDir().mkpath(value);
        qputenv(name, value.toLocal8Bit());
    }
}

TestHome::~TestHome() {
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
