#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kiroda::test {

// A fresh HOME with its own XDG config, cache, data and Documents folders for one test;
// the previous environment comes back when it goes.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString Path() const { return dir.path(); }
    QString Documents() const { return dir.path() + QStringLiteral("/Documents"); }
    QString ConfigHome() const { return dir.path() + QStringLiteral("/.config"); }

private:
    QTemporaryDir dir;
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    const char* name;
    QByteArray old;
    bool wasSet;
};

}  // namespace kiroda::test
