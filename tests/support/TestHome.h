#pragma once

#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace kiroda::test {

// A fresh HOME with its own XDG config, cache, data and Documents folders for one test;
// the previous environment comes back when it goes.
class TestHome {
public:
    // GLib reads HOME and the XDG folders once per process and keeps them. Tests of what
    // GLib does there (the trash) take a home whose path is the same for every test of
    // the process, emptied each time, so that what GLib keeps is the current test's home.
    // One such home at a time.
    enum class Folder { Own, SameInEveryTest };

    explicit TestHome(Folder folder = Folder::Own);
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString Path() const { return root; }
    QString Documents() const { return root + QStringLiteral("/Documents"); }
    QString ConfigHome() const { return root + QStringLiteral("/.config"); }

private:
    QString root;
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
