// Attaching files to a new mail message: the mail tool gets exactly the paths, whatever
// they hold, and each of its outcomes reaches the user once it ends.
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/NativePath.h"
#include "sharing/MailAttachment.h"
#include "tests/support/RecordingTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace kiroda::test {
namespace {

// Runs the mail sending against a recording tool named xdg-email and checks three things: the
// arguments the tool received, the messages shown to the user and the result handed to the
// callback. SetUp diverts messages and debug text into two lists and makes an empty temporary
// folder the current one, so a file created by a stray shell command would show up there. Sending
// is asynchronous. Send therefore starts it and waits for the callback, while the tests that hold
// the client or call the selection command wait on conditions of their own.
class MailAttachmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](const Message& m) { messages << m.text; });
        SetDebugSink([this](const QString& t) { debug << t; });
        previousFolder = QDir::currentPath();
        QDir::setCurrent(work.path());
    }
    void TearDown() override {
        // The temporary folder is deleted with the fixture's members after this, so the process
        // has to leave it first.
        QDir::setCurrent(previousFolder);
        // The sinks capture this fixture, and a message sent after its destruction would write
        // into dead lists.
        SetMessageSink({});
        SetDebugSink({});
    }
    // Sends and waits for the outcome.
    std::optional<bool> Send(const QStringList& paths) {
        // Stays empty if no outcome arrives. An empty optional equals neither true nor false, so
        // the caller's comparison then fails either way.
        std::optional<bool> sent;
        mail.SendMailWithAttachments(paths, [&sent](bool ok) { sent = ok; });
        WaitUntil([&] { return sent.has_value(); });
        return sent;
    }

    TestHome home;
    QTemporaryDir work;
    QString previousFolder;
    ToolFolder tools;
    // Members are built in the order they are declared: tools has to exist before its path is
    // taken here, and window before mail gets its address.
    RecordingTool xdgEmail{tools.Path(), QStringLiteral("xdg-email")};
    QWidget window;
    MailAttachment mail{&window};
    QStringList messages;
    QStringList debug;
};

TEST_F(MailAttachmentTest, HostileNamesArriveUnchangedAndRunNothing) {
    const QString folder = work.path() + QStringLiteral("/Photo/");
    const QStringList paths{folder + QStringLiteral("with space.jpg"),
                            folder + QStringLiteral("quote\"and'single.jpg"),
                            folder + QStringLiteral("a&b;c|d.jpg"),
                            folder + QStringLiteral("$(touch x)`touch y`.jpg"),
                            folder + QStringLiteral("-leading-dash.jpg"),
                            folder + QStringLiteral("Grüße 写真 \u00e9.jpg"),
                            folder + QStringLiteral("new\nline.jpg"),
                            folder + PathFromNative("\xff\xfe not UTF-8.jpg")};
    EXPECT_EQ(Send(paths), true);
    // The empty subject must arrive as an argument of its own; dropping it would shift everything
    // after it.
    QList<QByteArray> expected{"--subject", ""};
    for (const QString& path : paths) expected << "--attach" << NativePath(path);
    // Compared as raw bytes, because the last name is not valid UTF-8 and a text comparison could
    // hide a changed byte.
    EXPECT_EQ(xdgEmail.RawArguments(), expected);
    // Had a shell expanded the $(touch x) or the backticks, x or y would now lie in the current
    // folder or beside the tool.
    for (const QString& made : {QStringLiteral("x"), QStringLiteral("y")}) {
        EXPECT_FALSE(QFile::exists(work.path() + QLatin1Char('/') + made));
        EXPECT_FALSE(QFile::exists(tools.Path() + QLatin1Char('/') + made));
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MailAttachmentTest, EveryOutcomeIsReportedWhenTheClientEnds) {
    struct Case {
        int exitCode;
        bool crash;
        QStringList messages;
        bool sent;
    };
    // Codes 2 and 4 give the same message and only 3 has its own. The last row pairs exit code 0
    // with a crash, so a code of 0 alone must not count as success.
    const Case cases[] = {
        {0, false, {}, true},  // sent, or the compose window closed without sending
        {3, false, {QStringLiteral("Get dll address fail")}, false},  // no mail client set up
        {4, false, {QStringLiteral("attach fail")}, false},
        {2, false, {QStringLiteral("attach fail")}, false},
        {0, true, {QStringLiteral("attach fail")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        messages.clear();
        xdgEmail.SetExitCode(c.exitCode);
        // The loop does not switch crashing off again, so the crash row has to stay last.
        if (c.crash) xdgEmail.CrashRuns();
        EXPECT_EQ(Send({QStringLiteral("/r/a.wma")}), c.sent);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(MailAttachmentTest, NoMailToolAtAll) {
    // The search path now holds just an empty folder, so no xdg-email can be found.
    ScopedEnv bare("PATH", QFile::encodeName(work.path()));
    EXPECT_EQ(Send({QStringLiteral("/r/a.wma")}), false);
    EXPECT_EQ(messages, QStringList{QStringLiteral("cant load dll")});
}

TEST_F(MailAttachmentTest, TheWindowGoesOnWhileTheClientRuns) {
    xdgEmail.HoldRuns();
    std::optional<bool> sent;
    mail.SendMailWithAttachments({QStringLiteral("/r/a.wma")}, [&sent](bool ok) { sent = ok; });
    // Without waiting for the start, the check that no outcome has come would pass before the
    // client had even run.
    ASSERT_TRUE(WaitUntil([&] { return xdgEmail.Runs() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sent.has_value());
    xdgEmail.Release();
    ASSERT_TRUE(WaitUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(*sent);
}

TEST_F(MailAttachmentTest, TheCommandOnTheSelection) {
    mail.AttachSelectedFilesToMail({});
    EXPECT_EQ(messages, QStringList{QStringLiteral("No items were selected!!")});
    EXPECT_EQ(xdgEmail.Runs(), 0);

    messages.clear();
    xdgEmail.SetExitCode(4);
    mail.AttachSelectedFilesToMail({QStringLiteral("/r/a.wma")});
    // This command takes no callback, so the debug line serves as the sign that the sending has
    // ended.
    ASSERT_TRUE(WaitUntil([&] { return !debug.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("attach fail")});
    EXPECT_EQ(debug, QStringList{QStringLiteral("Attach Mail function fail!")});
}

TEST_F(MailAttachmentTest, AnyNumberOfFiles) {
    QStringList paths;
    for (int i = 0; i < 600; ++i) paths << QStringLiteral("/r/%1.jpg").arg(i);
    EXPECT_EQ(Send(paths), true);
    const QStringList arguments = xdgEmail.Arguments();
    // Two arguments for the subject and two for each file: 2 + 2 * 600 = 1202.
    ASSERT_EQ(arguments.size(), 2 + 2 * paths.size());
    EXPECT_EQ(arguments.last(), paths.last());
}

}  // namespace
}  // namespace kiroda::test
