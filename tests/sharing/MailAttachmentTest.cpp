// Attaching files to a new mail message through the real xdg-email: the mail program the
// desktop names gets every path, whatever it holds, and each outcome reaches the user
// once the tool ends.
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/NativePath.h"
#include "sharing/MailAttachment.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace kiroda::test {
namespace {

// The desktop as xdg-email meets it, the same on every machine: the named desktop (none
// detected when empty), a display (without one it opens nothing), no session bus to find
// a desktop on, no mailer or browser of the machine's to fall back on, the C locale, and
// system folders that hold no mail program.
class MailDesktop {
public:
    MailDesktop(const TestHome& home, const QByteArray& desktop) {
        const QByteArray empty = QFile::encodeName(home.Path() + QStringLiteral("/no-system"));
        QDir().mkpath(QString::fromLocal8Bit(empty));
        Set("XDG_CURRENT_DESKTOP", desktop);
        for (const char* name : {"KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "LXQT_SESSION_CONFIG", "DESKTOP",
                                 "MAILER", "XDG_MENU_PREFIX", "XDG_UTILS_DEBUG_LEVEL", "WAYLAND_DISPLAY"})
            Set(name, {});
        Set("DISPLAY", ":9999");
        Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + empty + "/bus");
        Set("BROWSER", "false");
        Set("LC_ALL", "C");
        Set("XDG_DATA_DIRS", empty);
        Set("XDG_CONFIG_DIRS", empty);
    }

private:
    void Set(const char* name, const QByteArray& value) {
        saved.push_back(std::make_unique<ScopedEnv>(name, value));
        if (value.isEmpty()) qunsetenv(name);
    }
    std::vector<std::unique_ptr<ScopedEnv>> saved;
};

// A mail program that records what it is handed, made the desktop's mailto handler as a
// desktop's settings do it: a desktop file in the user's applications, named the default
// by xdg-mime.
std::unique_ptr<RecordingTool> RegisterMailer(const QString& folder, const QString& name) {
    auto mailer = std::make_unique<RecordingTool>(folder, name);
    QFile desktopFile(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + name +
                      QStringLiteral(".desktop"));
    QDir().mkpath(QFileInfo(desktopFile).path());
    EXPECT_TRUE(desktopFile.open(QIODevice::WriteOnly));
    desktopFile.write("[Desktop Entry]\nType=Application\nName=Mailer\nExec=" + QFile::encodeName(mailer->Path()) +
                      " %u\n");
    desktopFile.close();
    EXPECT_EQ(
        Run(QStringLiteral("xdg-mime"),
            {QStringLiteral("default"), name + QStringLiteral(".desktop"), QStringLiteral("x-scheme-handler/mailto")},
            30000)
            .exitCode,
        0);
    return mailer;
}

// The files a mailto URI attaches, as bytes; empty when it is not one of attachments only.
QList<QByteArray> Attachments(const QList<QByteArray>& arguments) {
    QList<QByteArray> files;
    if (arguments.size() != 1 || !arguments[0].startsWith("mailto:?")) return files;
    for (const QByteArray& field : arguments[0].mid(8).split('&')) {
        if (!field.startsWith("attach=")) return {};
        files << QByteArray::fromPercentEncoding(field.mid(7));
    }
    return files;
}

void MakeFile(const QString& path) {
    const int fd = ::open(NativePath(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}

class MailAttachmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
        SetDebugSink([this](const QString& t) { debug << t; });
        QDir().mkpath(folder);
    }
    void TearDown() override {
        SetMessageSink({});
        SetDebugSink({});
    }
    // Sends and waits for the outcome.
    std::optional<bool> Send(const QStringList& paths) {
        std::optional<bool> sent;
        mail.SendMailWithAttachments(paths, [&sent](bool ok) { sent = ok; });
        WaitUntil([&] { return sent.has_value(); });
        return sent;
    }
    // Files made in the photo folder; xdg-email hands on their paths with links resolved.
    QStringList MakeFiles(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) {
            paths << folder + name;
            MakeFile(paths.last());
        }
        return paths;
    }
    QList<QByteArray> Resolved(const QStringList& paths) const {
        const QByteArray real = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
        QList<QByteArray> bytes;
        for (const QString& path : paths) bytes << real + NativePath(path).mid(NativePath(folder).size());
        return bytes;
    }

    TestHome home;
    QString folder = home.Documents() + QStringLiteral("/Kiroda/Photo/");
    QTemporaryDir programs;
    QWidget window;
    MailAttachment mail{&window};
    QStringList messages;
    QStringList debug;
};

TEST_F(MailAttachmentTest, TheDesktopsMailProgramGetsEveryFileAsAnAttachment) {
    const QStringList paths =
        MakeFiles({QStringLiteral("20070305-090407.jpg"), QStringLiteral("with space.jpg"),
                   QStringLiteral("Grüße 写真 \u00e9.jpg"), PathFromNative("\xff\xfe not UTF-8.jpg"),
                   QStringLiteral("quote\"and'single.jpg"), QStringLiteral("a&b;c|d=e?f%41#g.jpg"),
                   QStringLiteral("$(touch x)`touch y`.jpg")});
    // No desktop detected, and a desktop that hands the message on through GIO.
    for (const QByteArray& desktop : {QByteArray(), QByteArray("GNOME")}) {
        SCOPED_TRACE(desktop.toStdString());
        MailDesktop environment(home, desktop);
        const auto mailer =
            RegisterMailer(programs.path(), QStringLiteral("kiroda-mailer-") +
                                                QString::fromLatin1(desktop.isEmpty() ? "none" : desktop));
        messages.clear();
        EXPECT_EQ(Send(paths), true);
        // GIO starts the program and does not wait for it.
        ASSERT_TRUE(WaitUntil([&] { return mailer->Runs() == 1; }));
        EXPECT_EQ(Attachments(mailer->RawArguments()), Resolved(paths));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    }
    for (const QString& made : {QStringLiteral("x"), QStringLiteral("y")}) EXPECT_FALSE(QFile::exists(folder + made));
}

TEST_F(MailAttachmentTest, EveryOutcomeIsReportedWhenTheToolEnds) {
    MakeFile(folder + QStringLiteral("a.wma"));
    struct Case {
        const char* what;
        bool registered;
        int mailerExit;
        bool mailerCrashes;
        QString file;
        QStringList messages;
        bool sent;
    };
    const QString present = folder + QStringLiteral("a.wma");
    const Case cases[] = {
        // Sent, or the compose window closed without sending.
        {"sent", true, 0, false, present, {}, true},
        {"no mail program", false, 0, false, present, {QStringLiteral("Get dll address fail")}, false},
        {"mail program fails", true, 1, false, present, {QStringLiteral("attach fail")}, false},
        {"mail program dies", true, 0, true, present, {QStringLiteral("attach fail")}, false},
        {"file gone", true, 0, false, folder + QStringLiteral("gone.wma"), {QStringLiteral("attach fail")}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHome caseHome;  // a desktop of its own, with or without a mail program
        MailDesktop environment(caseHome, {});
        std::unique_ptr<RecordingTool> mailer;
        if (c.registered) {
            mailer = RegisterMailer(programs.path(), QStringLiteral("kiroda-mailer-%1").arg(n++));
            mailer->SetExitCode(c.mailerExit);
            if (c.mailerCrashes) mailer->CrashRuns();
        }
        messages.clear();
        EXPECT_EQ(Send({c.file}), c.sent);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(MailAttachmentTest, TheWindowGoesOnWhileTheMailProgramRuns) {
    const QStringList paths = MakeFiles({QStringLiteral("a.wma")});
    MailDesktop environment(home, {});
    const auto mailer = RegisterMailer(programs.path(), QStringLiteral("kiroda-mailer"));
    mailer->HoldRuns();
    std::optional<bool> sent;
    mail.SendMailWithAttachments(paths, [&sent](bool ok) { sent = ok; });
    ASSERT_TRUE(WaitUntil([&] { return mailer->Runs() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sent.has_value());
    mailer->Release();
    ASSERT_TRUE(WaitUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(*sent);
}

TEST_F(MailAttachmentTest, TheCommandOnTheSelection) {
    MailDesktop environment(home, {});
    const auto mailer = RegisterMailer(programs.path(), QStringLiteral("kiroda-mailer"));
    mail.AttachSelectedFilesToMail({});
    EXPECT_EQ(messages, QStringList{QStringLiteral("No items were selected!!")});
    EXPECT_EQ(mailer->Runs(), 0);

    messages.clear();
    mailer->SetExitCode(1);
    mail.AttachSelectedFilesToMail(MakeFiles({QStringLiteral("a.wma")}));
    ASSERT_TRUE(WaitUntil([&] { return !debug.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("attach fail")});
    EXPECT_EQ(debug, QStringList{QStringLiteral("Attach Mail function fail!")});
}

TEST_F(MailAttachmentTest, AnyNumberOfFiles) {
    QStringList names;
    for (int i = 0; i < 600; ++i) names << QStringLiteral("%1.jpg").arg(i);
    const QStringList paths = MakeFiles(names);
    MailDesktop environment(home, {});
    const auto mailer = RegisterMailer(programs.path(), QStringLiteral("kiroda-mailer"));
    EXPECT_EQ(Send(paths), true);
    EXPECT_EQ(Attachments(mailer->RawArguments()), Resolved(paths));
}

// What the tool is handed, seen by a stand-in in its place: each path one argument, its
// own bytes, never read by a shell; and no empty option, which the real tool refuses.
class MailArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
        previousFolder = QDir::currentPath();
        QDir::setCurrent(work.path());
    }
    void TearDown() override {
        QDir::setCurrent(previousFolder);
        SetMessageSink({});
    }
    std::optional<bool> Send(const QStringList& paths) {
        std::optional<bool> sent;
        mail.SendMailWithAttachments(paths, [&sent](bool ok) { sent = ok; });
        WaitUntil([&] { return sent.has_value(); });
        return sent;
    }

    TestHome home;
    QTemporaryDir work;
    QString previousFolder;
    ToolFolder tools;
    RecordingTool xdgEmail{tools.Path(), QStringLiteral("xdg-email")};
    QWidget window;
    MailAttachment mail{&window};
    QStringList messages;
};

TEST_F(MailArgumentsTest, HostileNamesArriveUnchangedAndRunNothing) {
    const QString folder = work.path() + QStringLiteral("/Photo/");
    const QStringList paths{
        folder + QStringLiteral("with space.jpg"),    folder + QStringLiteral("quote\"and'single.jpg"),
        folder + QStringLiteral("a&b;c|d.jpg"),       folder + QStringLiteral("$(touch x)`touch y`.jpg"),
        folder + QStringLiteral("-leading-dash.jpg"), folder + QStringLiteral("Grüße 写真 \u00e9.jpg"),
        folder + QStringLiteral("new\nline.jpg"),     folder + PathFromNative("\xff\xfe not UTF-8.jpg")};
    EXPECT_EQ(Send(paths), true);
    QList<QByteArray> expected{"--utf8"};  // the names' bytes are taken as they are
    for (const QString& path : paths) expected << "--attach" << NativePath(path);
    EXPECT_EQ(xdgEmail.RawArguments(), expected);
    for (const QByteArray& argument : xdgEmail.RawArguments()) EXPECT_FALSE(argument.isEmpty());
    for (const QString& made : {QStringLiteral("x"), QStringLiteral("y")}) {
        EXPECT_FALSE(QFile::exists(work.path() + QLatin1Char('/') + made));
        EXPECT_FALSE(QFile::exists(tools.Path() + QLatin1Char('/') + made));
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MailArgumentsTest, AToolEndedByASignalIsAFailure) {
    xdgEmail.CrashRuns();
    EXPECT_EQ(Send({QStringLiteral("/r/a.wma")}), false);
    EXPECT_EQ(messages, QStringList{QStringLiteral("attach fail")});
}

TEST_F(MailArgumentsTest, NoMailToolAtAll) {
    ScopedEnv bare("PATH", QFile::encodeName(work.path()));
    EXPECT_EQ(Send({QStringLiteral("/r/a.wma")}), false);
    EXPECT_EQ(messages, QStringList{QStringLiteral("cant load dll")});
}

}  // namespace
}  // namespace kiroda::test
