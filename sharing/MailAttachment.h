#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

namespace kiroda {

// Hands files to the desktop's mail client (xdg-email) as attachments of a new message.
// The client runs on its own; its outcome is reported when it ends, so the window goes
// on meanwhile.
class MailAttachment : public QObject {
    Q_OBJECT
public:
    // Messages are shown over parent.
    explicit MailAttachment(QWidget* parent);

    // The "Attach File(s) to Mail" command on the selected recordings' full paths.
    void AttachSelectedFilesToMail(const QStringList& paths);
    // Opens the client's compose window with one attachment per path, in that order.
    // done gets false when a failure was reported to the user; it is called when the
    // client ends, or at once when it cannot be started.
    void SendMailWithAttachments(const QStringList& paths, std::function<void(bool)> done);

private:
    void Report(int exitCode, const std::function<void(bool)>& done);

    QWidget* parentWidget;
};

}  // namespace kiroda
