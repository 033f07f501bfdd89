#include "sharing/MailAttachment.h"

#include "platform/ChildProcess.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

#include <QWidget>

namespace kiroda {
namespace {

// xdg-email's exit code when the desktop has no mail client to hand the message to.
constexpr int NoMailToolFound = 3;

}  // namespace

MailAttachment::MailAttachment(QWidget* parent) : QObject(parent), parentWidget(parent) {}

void MailAttachment::AttachSelectedFilesToMail(const QStringList& paths) {
    if (paths.isEmpty()) {
        ShowMessage(parentWidget, tr("No items were selected!!"));
        return;
    }
    SendMailWithAttachments(paths, [](bool sent) {
        if (!sent) OutputDebugString(QStringLiteral("Attach Mail function fail!"));
    });
}

void MailAttachment::SendMailWithAttachments(const QStringList& paths, std::function<void(bool)> done) {
    // The client fills in nothing but the attachments; xdg-email refuses empty options
    // such as an empty subject. "--utf8" has it take each name's bytes as they are,
    // where it would otherwise run them through the locale's converter and cut a name
    // that is not in the locale's encoding.
    QStringList arguments{QStringLiteral("--utf8")};
    for (const QString& path : paths) arguments << QStringLiteral("--attach") << path;
    auto* client = new ChildProcess(this);
    if (client->Start(QStringLiteral("xdg-email"), arguments) != 0) {
        delete client;
        ShowMessage(parentWidget, tr("cant load dll"));
        done(false);
        return;
    }
    connect(client, &ChildProcess::Finished, this, [this, client, done](int exitCode) {
        client->deleteLater();
        Report(exitCode, done);
    });
}

void MailAttachment::Report(int exitCode, const std::function<void(bool)>& done) {
    // A compose window closed without sending ends the client normally: no error.
    if (exitCode == 0) {
        done(true);
        return;
    }
    ShowMessage(parentWidget, exitCode == NoMailToolFound ? tr("Get dll address fail") : tr("attach fail"));
    done(false);
}

}  // namespace kiroda
